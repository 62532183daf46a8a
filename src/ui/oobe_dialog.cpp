/*
 * Builds, styles and sizes the welcome dialog, then records the usage-data choice when the user
 * starts. Small helpers create widgets without a parent, and the layouts they are added to give
 * them one, which then owns them. Helpers and style sheet are tied together by object names alone:
 * a name changed in one place must be changed in the other or the rule stops matching. The
 * constructor needs its order, widgets first, then style, then size, because the size is measured
 * from the styled layout. interface_scale() feeds the fonts, icons and window size alike, so they
 * grow together.
 */
#include "ui/oobe_dialog.h"

#include "core/config/deployment_settings.h"
#include "ui/interface_font.h"
#include "ui/styles/qss_styles.h"
#include "ui/widgets/vector_icon_label.h"
#include "core/utils/helpers.h"
#include "ui/window_fit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain pointers to string literals, which live as long as the program, so nothing here is owned
// or freed.
struct Feature {
    const char* icon;  // a vector image of the resources, drawn in the accent colour
    const char* name;
    const char* description;
};

// Drawn from our own images rather than emoji, which many systems have no font for.
const Feature kFeatures[] = {
    {"resources/icons/feature-export.svg", "Dual Export", "Convert to DOCX, PDF, or both simultaneously"},
    {"resources/icons/feature-watch.svg", "Watch Mode", "Auto-convert files the moment you save"},
    {"resources/icons/feature-cover-toc.svg", "Cover & TOC", "Professional cover pages and table of contents"},
    {"resources/icons/feature-batch.svg", "Batch Convert", "Convert dozens of files at once"},
};

// About the size the emoji had at the icon rule's 18 px.
constexpr QSize kFeatureIconSize(22, 22);

// The style sheet's oobe_divider rule removes the frame's border and limits it to a 1px strip of
// background colour.
QFrame* divider()
{
    auto* line = new QFrame();
    line->setObjectName(QStringLiteral("oobe_divider"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

QLabel* centred_label(const QString& text, const QString& object_name)
{
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Used for both the feature list and the usage-data section, so a change to the
// oobe_features_title rule shows in both.
QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("oobe_features_title"));
    return label;
}

// Names and descriptions are plain text inside rich text: "Cover & TOC" must show its "&".
QString feature_html(const Feature& feature)
{
    // The three values go in with one arg() call, which replaces the markers in a single pass; a
    // per-cent sign and digit inside a description would stay as text.
    return QStringLiteral("<b>%1</b> %2 %3")
        .arg(QString::fromUtf8(feature.name).toHtmlEscaped(), QString(QChar(0x2014)),
             QString::fromUtf8(feature.description).toHtmlEscaped());
}

QWidget* top_section()
{
    auto* top = new QWidget();
    top->setObjectName(QStringLiteral("oobe_top"));
    auto* layout = new QVBoxLayout(top);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);
    layout->setContentsMargins(40, 30, 40, 20);

    const QString logo_path = get_resource_path(QStringLiteral("resources/icons/logo.png"));
    // Without the image the section simply starts with the title, leaving no empty gap.
    if (QFileInfo::exists(logo_path)) {
        auto* logo = new QLabel();
        logo->setAlignment(Qt::AlignCenter);
        // At the screen's resolution, so a scale factor does not blur it.
        const qreal ratio = logo->devicePixelRatioF();
        // Counted in device pixels: a scaled side of 80 at a screen ratio of 1.5 gives 120, and
        // setting the same ratio on the pixmap shows it 80 wide again.
        const int side = qRound(scaled(80, interface_scale()) * ratio);
        QPixmap shown = QPixmap(logo_path).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(ratio);
        logo->setPixmap(shown);
        layout->addWidget(logo);
    }
    layout->addWidget(centred_label(QStringLiteral("Welcome to Velmor MD Converter"), QStringLiteral("oobe_title")));
    layout->addWidget(centred_label(QStringLiteral("Convert your Markdown files to beautifully formatted\n"
                                                   "Word and PDF documents with one click."),
                                    QStringLiteral("oobe_subtitle")));
    return top;
}

QWidget* features_section()
{
    auto* section = new QWidget();
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(40, 20, 40, 10);
    layout->setSpacing(10);
    layout->addWidget(heading(QStringLiteral("What you can do:")));

    for (const Feature& feature : kFeatures) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        const double scale = interface_scale();
        // The icon's size follows the interface scale, 22 px becoming 33 at scale 1.5.
        auto* icon = new VectorIconLabel(get_resource_path(QLatin1String(feature.icon)), kFeatureIconSize * scale);
        icon->setObjectName(QStringLiteral("oobe_icon"));
        // The picture has no text of its own, so a screen reader is given the feature's name.
        icon->setAccessibleName(QString::fromUtf8(feature.name));
        // One width for the icons, a little more than the drawing needs, makes the texts beside
        // them start in the same column.
        icon->setFixedWidth(scaled(28, scale));
        row->addWidget(icon);
        auto* text = new QLabel(feature_html(feature));
        text->setObjectName(QStringLiteral("oobe_feature_text"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        // The stretch of 1 hands the remaining width to the text, which wraps inside it.
        row->addWidget(text, 1);
        // Joining the section's layout also makes the section the parent of the row's widgets.
        layout->addLayout(row);
    }
    return section;
}

} // namespace

// The address is escaped so that a quote or ampersand in it stays inside the href attribute. Both
// values are passed in one arg() call: with chained calls, an encoded slash in the address, "%2F",
// would have its "%2" taken for the second marker.
QString privacy_link_html(const QString& url)
{
    const QString words = QStringLiteral("View our Privacy Policy");
    if (url.isEmpty())
        return words;
    return QStringLiteral("<a href=\"%1\" style=\"color: #4a9eff;\">%2</a>").arg(url.toHtmlEscaped(), words);
}

// The markers %1 to %7 are font sizes and grow with `scale`; borders, padding, the check box's
// 18px indicator and the button's minimum width are fixed. Marker %5 serves both the feature text
// and the check box, and %8 is the check image. The check box and button have a 2px border even
// without focus, so gaining focus only recolours it and the layout does not shift.
QString oobe_stylesheet(double scale)
{
    // Pixel sizes grow with a larger interface font, as the main window's do.
    const auto px = [scale](int pixels) { return QString::number(scaled(pixels, scale)) + QStringLiteral("px"); };
    const QString check = _get_absolute_icons_path(QString()) + QStringLiteral("/check.png");
    return QStringLiteral(
               "QDialog { background-color: #0a0a0a; }\n"
               "QWidget#oobe_top { background-color: #0a0a0a; }\n"
               "QLabel#oobe_title { color: #e8e8e8; font-size: %1; font-weight: bold; "
               "font-family: 'League Spartan', 'Segoe UI', sans-serif; }\n"
               "QLabel#oobe_subtitle { color: #888888; font-size: %2; font-family: 'Segoe UI', sans-serif; }\n"
               "QFrame#oobe_divider { border: none; background-color: #2a2a2a; max-height: 1px; }\n"
               "QLabel#oobe_features_title { color: #39a751; font-size: %3; font-weight: bold; "
               "font-family: 'Segoe UI', sans-serif; }\n"
               "QLabel#oobe_icon { font-size: %4; background: transparent; }\n"
               "QLabel#oobe_feature_text { color: #cccccc; font-size: %5; font-family: 'Segoe UI', sans-serif; "
               "background: transparent; }\n"
               "QCheckBox#oobe_checkbox { color: #cccccc; font-size: %5; font-family: 'Segoe UI', sans-serif; "
               "spacing: 8px; border: 2px solid transparent; border-radius: 6px; padding: 2px; }\n"
               "QCheckBox#oobe_checkbox:focus { border-color: #ffffff; }\n"
               "QCheckBox#oobe_checkbox::indicator { width: 18px; height: 18px; border-radius: 3px; "
               "border: 2px solid #39a751; background-color: #1a1a1a; }\n"
               "QCheckBox#oobe_checkbox::indicator:checked { background-color: #39a751; border-color: #39a751; "
               "image: url(%8); padding: 2px; }\n"
               "QLabel#oobe_link { font-size: %6; background: transparent; }\n"
               "QPushButton#oobe_start_btn { background-color: #39a751; color: white; border: 2px solid #39a751; "
               "border-radius: 6px; "
               "font-size: %7; font-weight: bold; font-family: 'League Spartan', 'Segoe UI', sans-serif; "
               "padding: 10px 38px; min-width: 200px; }\n"
               "QPushButton#oobe_start_btn:hover { background-color: #4bc966; border-color: #4bc966; }\n"
               "QPushButton#oobe_start_btn:pressed { background-color: #2d8f3d; border-color: #2d8f3d; }\n"
               "QPushButton#oobe_start_btn:focus { border-color: #ffffff; }\n")
        .arg(px(20), px(13), px(14), px(18), px(12), px(11), px(15), check);
}

OOBEDialog::OOBEDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Velmor MD Converter"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    _setup_ui();
    _apply_style();
    // Its designed size, grown where the fonts of this system need more, within the screen.
    ensurePolished();
    const double scale = interface_scale();
    // expandedTo() takes the larger value in each direction and boundedTo() the smaller, so the
    // screen has the last word. With scale 1, a layout minimum of 610 x 500 and room for 1000 x
    // 500, 580 x 520 becomes 610 x 520 and then 610 x 500.
    setFixedSize(QSize(scaled(580, scale), scaled(520, scale))
                     .expandedTo(layout()->totalMinimumSize())
                     .boundedTo(window_room(this)));
}

// Must run before the constructor asks layout() for its minimum size and before _on_start() can
// read the check box.
void OOBEDialog::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    // No outer margins, so the top section's background and the dividers reach the window's edges;
    // the sections bring their own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(top_section());
    layout->addWidget(divider());
    layout->addWidget(features_section());
    layout->addWidget(divider());

    auto* privacy = new QWidget();
    auto* privacy_layout = new QVBoxLayout(privacy);
    privacy_layout->setContentsMargins(40, 15, 40, 10);
    privacy_layout->setSpacing(10);
    privacy_layout->addWidget(heading(QStringLiteral("Help us improve")));
    telemetry_checkbox = new QCheckBox(QStringLiteral("Send anonymous usage data and crash reports to help\n"
                                                      "us improve the app. No personal data is collected."));
    telemetry_checkbox->setObjectName(QStringLiteral("oobe_checkbox"));
    // Starts ticked, in step with telemetry_accepted's initial value.
    telemetry_checkbox->setChecked(true);
    privacy_layout->addWidget(telemetry_checkbox);
    auto* link = new QLabel(privacy_link_html(DeploymentSettings::current().privacy_policy_page));
    link->setObjectName(QStringLiteral("oobe_link"));
    link->setTextFormat(Qt::RichText);
    // The label opens the link itself, so no signal needs connecting.
    link->setOpenExternalLinks(true);
    privacy_layout->addWidget(link);
    layout->addWidget(privacy);

    // Spare height collects here, which keeps the button at the bottom.
    layout->addStretch(1);

    auto* buttons = new QWidget();
    auto* button_layout = new QHBoxLayout(buttons);
    button_layout->setContentsMargins(40, 10, 40, 25);
    // Equal stretches on both sides centre the button.
    button_layout->addStretch();
    start_btn = new QPushButton(QStringLiteral("  Get Started  "));
    start_btn->setObjectName(QStringLiteral("oobe_start_btn"));
    start_btn->setCursor(Qt::PointingHandCursor);
    connect(start_btn, &QPushButton::clicked, this, &OOBEDialog::_on_start);
    button_layout->addWidget(start_btn);
    button_layout->addStretch();
    layout->addWidget(buttons);
}

void OOBEDialog::_apply_style()
{
    setStyleSheet(oobe_stylesheet(interface_scale()));
}

void OOBEDialog::_on_start()
{
    // Stored before accept() ends the dialog, so the choice is ready when exec() returns to the
    // caller. Closing the dialog another way does not run this and leaves the field unchanged.
    telemetry_accepted = telemetry_checkbox->isChecked();
    accept();
}
