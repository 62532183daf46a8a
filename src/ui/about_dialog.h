// The about box: logo, version, description, and the product page and log folder.
#pragma once

#include <QDialog>
#include <QString>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // `theme` picks the logo only: "dark" the one for dark backgrounds, any other text the other.
    explicit AboutDialog(QWidget* parent = nullptr, const QString& theme = QStringLiteral("dark"));

    const QString theme;

public Q_SLOTS:
    // Shows the log folder in the desktop's file manager without waiting for it. Throws
    // std::runtime_error when the file manager cannot be started.
    void _open_logs();
    // Opens the product page in the web browser (nothing when no page is configured).
    void _open_website();

private:
    void _setup_ui();
};

// The company line under the description.
QString about_company_line();
