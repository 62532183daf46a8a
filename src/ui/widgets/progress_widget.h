// The status line above a percentage bar, with a success and an error look from the theme.
#pragma once

#include "ui/widgets/elided_label.h"

#include <QWidget>

class QProgressBar;

class ConversionProgressWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConversionProgressWidget(QWidget* parent = nullptr);

    ElidedLabel* status_label = nullptr;
    QProgressBar* progress_bar = nullptr;

    // Whether the bar has the failure look (the theme's "failed" property rule).
    bool bar_shows_failure() const;

public Q_SLOTS:
    // Sets the bar; the text only when `status` is given and not empty. The look stays.
    void set_progress(int value, const QString& status = QString());
    void set_status(const QString& status);
    void set_success(const QString& message = QStringLiteral("Conversion complete!"));
    void set_error(const QString& message = QStringLiteral("Conversion failed"));
    void clear_style();
    void reset();
    void set_busy(bool busy = true);

private:
    void _show_text(const QString& text);
    void _apply_status_style(const QString& object_name);
    void _clear_status_style();
    void _refresh_style();
    void _mark_bar_failed(bool failed);
};
