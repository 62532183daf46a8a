// A radio button whose size hint covers its checked and unchecked looks, so a style sheet that draws
// the checked indicator larger never clips the text of a button that was laid out unchecked.
#pragma once

#include <QRadioButton>

class SteadyRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit SteadyRadioButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
