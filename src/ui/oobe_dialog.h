// The welcome dialog of the first start: what the program does, and consent to usage data.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

class OOBEDialog : public QDialog {
    Q_OBJECT
public:
    // Shown before the main window exists, so it carries its own dark look whatever the theme.
    explicit OOBEDialog(QWidget* parent = nullptr);

    // The check box's state at "Get Started"; true until then.
    bool telemetry_accepted = true;
    QCheckBox* telemetry_checkbox = nullptr;
    QPushButton* start_btn = nullptr;

public Q_SLOTS:
    void _on_start();

private:
    void _setup_ui();
    void _apply_style();
};

// The welcome dialog's own style sheet, its pixel sizes grown by `scale` (interface_scale()).
QString oobe_stylesheet(double scale = 1.0);

// Rich text of the privacy-policy label: a link to `url`, or the bare words when there is none.
QString privacy_link_html(const QString& url);
