#include "ui/widgets/progress_widget.h"

#include "ui/widgets/elided_label.h"

#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

ConversionProgressWidget::ConversionProgressWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // A long line (a failure's reason with its path) must not widen the content: it is shortened,
    // and its tooltip shows it whole.
    status_label = new ElidedLabel();
    status_label->setAlignment(Qt::AlignLeft);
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
    _mark_bar_failed(false);
}

void ConversionProgressWidget::set_error(const QString& message)
{
    _show_text(QStringLiteral("✗ ") + message);
    _apply_status_style(QStringLiteral("status_error"));
    // However far the bar got, it no longer shows the accent of a run that went well.
    _mark_bar_failed(true);
}

void ConversionProgressWidget::clear_style()
{
    _show_text(QStringLiteral("Ready"));
    _clear_status_style();
    _mark_bar_failed(false);
}

void ConversionProgressWidget::reset()
{
    progress_bar->setValue(0);
    _show_text(QStringLiteral("Ready"));
    _clear_status_style();
    _mark_bar_failed(false);
}

bool ConversionProgressWidget::bar_shows_failure() const
{
    return progress_bar->property("failed").toBool();
}

void ConversionProgressWidget::_mark_bar_failed(bool failed)
{
    if (bar_shows_failure() == failed)
        return;
    progress_bar->setProperty("failed", failed);
    // Property selectors, like object names, apply at polish time.
    progress_bar->style()->unpolish(progress_bar);
    progress_bar->style()->polish(progress_bar);
    progress_bar->update();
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
