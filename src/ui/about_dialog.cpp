/*
 * Builds the fixed-size modal window that shows the logo, version, description and company, with a
 * row of buttons under them. The constructor sets the size and calls _setup_ui(), which lays the
 * widgets out from top to bottom and connects the buttons to _open_website(), _open_logs() and
 * accept(). The sizes of the window, logo, small text and buttons go through scaled() with
 * interface_scale(), so they change together.
 */
#include "ui/about_dialog.h"

#include "core/app/app_info.h"
#include "core/config/deployment_settings.h"
#include "core/logging/app_log.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"
#include "ui/interface_font.h"
#include "ui/window_fit.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The button has no parent here; it gets the dialog as parent, and so an owner, when its row joins
// the dialog's layout. The object name is shared by the row's buttons and does not tell them
// apart.
QPushButton* row_button(const QString& text, int width)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("secondary_button"));
    button->setFixedWidth(scaled(width, interface_scale()));
    return button;
}

// A small grey line's style, its size grown with the interface font.
QString grey_text_style(int pixels)
{
    return QStringLiteral("font-size: %1px; color: #888888;").arg(scaled(pixels, interface_scale()));
}

} // namespace

QString about_company_line()
{
    return QStringLiteral("\u00A9 2026 %1").arg(ORGANIZATION_NAME);
}

AboutDialog::AboutDialog(QWidget* parent, const QString& theme_text) : QDialog(parent), theme(theme_text)
{
    setWindowTitle(QStringLiteral("About Velmor MD Converter"));
    const int side = scaled(420, interface_scale());
    // Width and height are bounded separately: a side of 840 in a room of 1200 by 700 gives 840 by
    // 700.
    setFixedSize(QSize(side, side).boundedTo(window_room(this)));
    setModal(true);
    _setup_ui();
}

void AboutDialog::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(30, 30, 30, 30);

    // Only the exact text dark picks logo.png; other values, an empty one included, get logob.png.
    // A logo that cannot be loaded is left out and the rest is still shown.
    const QPixmap logo(get_resource_path(theme == QLatin1String("dark") ? QStringLiteral("resources/icons/logo.png")
                                                                        : QStringLiteral("resources/icons/logob.png")));
    if (!logo.isNull()) {
        auto* logo_label = new QLabel();
        // At the screen's resolution, so a scale factor does not blur it.
        const qreal ratio = devicePixelRatioF();
        // A height of 60 at a ratio of 1.5 gives a pixmap 90 pixels high, which the ratio set on
        // it shows as 60 again.
        QPixmap shown = logo.scaledToHeight(qRound(scaled(60, interface_scale()) * ratio), Qt::SmoothTransformation);
        shown.setDevicePixelRatio(ratio);
        logo_label->setPixmap(shown);
        logo_label->setAlignment(Qt::AlignCenter);
        layout->addWidget(logo_label);
    }
    layout->addSpacing(6);

    auto* version = new QLabel(QStringLiteral("Version %1").arg(QLatin1String(APP_VERSION)));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(grey_text_style(13));
    layout->addWidget(version);

    auto* description = new QLabel(QStringLiteral("A professional Markdown to Word and PDF converter.\n"
                                                  "Fast, offline, and beautifully formatted."));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    layout->addWidget(description);

    layout->addSpacing(12);

    auto* company = new QLabel(about_company_line());
    company->setAlignment(Qt::AlignCenter);
    company->setStyleSheet(grey_text_style(11));
    layout->addWidget(company);

    // Takes up the spare height, which keeps the buttons at the bottom.
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    QPushButton* website = row_button(QStringLiteral("Website"), 90);
    connect(website, &QPushButton::clicked, this, &AboutDialog::_open_website);
    buttons->addWidget(website);
    QPushButton* logs = row_button(QStringLiteral("Logs"), 70);
    connect(logs, &QPushButton::clicked, this, &AboutDialog::_open_logs);
    buttons->addWidget(logs);
    QPushButton* close = row_button(QStringLiteral("Close"), 70);
    connect(close, &QPushButton::clicked, this, &AboutDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void AboutDialog::_open_website()
{
    // Looked up at the click, not when the dialog is built; an empty page opens nothing.
    const QString page = DeploymentSettings::current().product_page;
    if (!page.isEmpty())
        QDesktopServices::openUrl(QUrl(page));
}

void AboutDialog::_open_logs()
{
    const QString folder = Logger::instance().get_log_dir();
    const DesktopPlatform platform = current_platform();
    if (platform == DesktopPlatform::Windows) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    // Platforms other than Windows and MacOS come to xdg-open, with the folder as the one
    // argument.
    run_launcher_detached({platform == DesktopPlatform::MacOS ? QStringLiteral("open") : QStringLiteral("xdg-open"),
                           {folder}});
}
