/*
 * Asks the style for the button's size once as checked and once as unchecked and keeps the larger
 * width and height, so toggling it does not change the hint.
 */
#include "ui/widgets/steady_radio_button.h"

#include <QStyle>
#include <QStyleOptionButton>

SteadyRadioButton::SteadyRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

QSize SteadyRadioButton::sizeHint() const
{
    QSize hint = QRadioButton::sizeHint();
    QStyleOptionButton option;
    initStyleOption(&option);
    // The text's size as QRadioButton measures it.
    const QSize contents = style()->itemTextRect(fontMetrics(), QRect(), Qt::TextShowMnemonic, false, text()).size();
    for (const QStyle::StateFlag state : {QStyle::State_On, QStyle::State_Off}) {
        // initStyleOption() has set the flag of the present state, so both are cleared before one
        // is chosen.
        option.state &= ~(QStyle::State_On | QStyle::State_Off);
        option.state |= state;
        hint = hint.expandedTo(style()->sizeFromContents(QStyle::CT_RadioButton, &option, contents, this));
    }
    return hint;
}

QSize SteadyRadioButton::minimumSizeHint() const
{
    return sizeHint();
}
