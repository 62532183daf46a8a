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

    status_label = new QLabel(QStringLiteral("Ready"));
    status_label->setAlignment(Qt::AlignLeft);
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
        status_label->setText(status);
}

void ConversionProgressWidget::set_status(const QString& status)
{
    status_label->setText(status);
}

void ConversionProgressWidget::set_success(const QString& message)
{
    progress_bar->setValue(100);
    status_label->setText(QStringLiteral("✓ ") + message);
    _apply_status_style(QStringLiteral("status_success"));
}

void ConversionProgressWidget::set_error(const QString& message)
{
    status_label->setText(QStringLiteral("✗ ") + message);
    _apply_status_style(QStringLiteral("status_error"));
}

void ConversionProgressWidget::clear_style()
{
    status_label->setText(QStringLiteral("Ready"));
    _clear_status_style();
}

void ConversionProgressWidget::reset()
{
    progress_bar->setValue(0);
    status_label->setText(QStringLiteral("Ready"));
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
