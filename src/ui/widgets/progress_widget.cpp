#include "ui/widgets/progress_widget.h"

#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

ConversionProgressWidget::ConversionProgressWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    status_label = new QLabel();
    status_label->setAlignment(Qt::AlignLeft);
    // A long line (a failure's reason with its path) must not widen the content: it is cut at the
    // edge, and its tooltip shows it whole.
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _show_text(QStringLiteral("Ready"));
    layout->addWidget(status_label);

    progress_bar = new QProgressBar();
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(true);
    progress_bar->setFormat(QStringLiteral("%p%"));
    layout->addWidget(progress_bar);
}

void ConversionProgressWidget::set_progress(int value, const QString& status)
{
    progress_bar->setValue(value);
    if (!status.isEmpty())
        _show_text(status);
}

void ConversionProgressWidget::set_status(const QString& status)
{
    _show_text(status);
}

void ConversionProgressWidget::set_success(const QString& message)
{
    progress_bar->setValue(100);
    _show_text(QStringLiteral("✓ ") + message);
    _apply_status_style(QStringLiteral("status_success"));
}

void ConversionProgressWidget::set_error(const QString& message)
{
    _show_text(QStringLiteral("✗ ") + message);
    _apply_status_style(QStringLiteral("status_error"));
}

void ConversionProgressWidget::clear_style()
{
    _show_text(QStringLiteral("Ready"));
    _clear_status_style();
}

void ConversionProgressWidget::reset()
{
    progress_bar->setValue(0);
    _show_text(QStringLiteral("Ready"));
    _clear_status_style();
}

void ConversionProgressWidget::set_busy(bool busy)
{
    progress_bar->setMaximum(busy ? 0 : 100);
}

void ConversionProgressWidget::_apply_status_style(const QString& object_name)
{
    status_label->setObjectName(object_name);
    _refresh_style();
}

void ConversionProgressWidget::_clear_status_style()
{
    status_label->setObjectName(QString());
    status_label->setStyleSheet(QString());
    _refresh_style();
}

void ConversionProgressWidget::_refresh_style()
{
    // Object-name selectors apply at polish time, so a renamed label must be polished again.
    status_label->style()->unpolish(status_label);
    status_label->style()->polish(status_label);
    status_label->update();
}

void ConversionProgressWidget::_show_text(const QString& text)
{
    status_label->setText(text);
    status_label->setToolTip(text);
}
