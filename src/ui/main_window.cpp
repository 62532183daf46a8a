#include "ui/main_window.h"

#include "core/app_info.h"
#include "core/config_manager.h"
#include "ui/application.h"
#include "ui/interface_font.h"
#include "ui/styles/qss_styles.h"
#include "utils/helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSizePolicy>
#include <QVBoxLayout>

MainWindow::MainWindow(ConfigManager& config_manager, QWidget* parent)
    : QMainWindow(parent), config(config_manager)
{
    _setup_window();
    _setup_ui();
    _apply_theme();
}

MainWindow::~MainWindow() = default;

void MainWindow::_setup_window()
{
    setWindowTitle(APP_NAME);
    setMinimumSize(850, 680);
    resize(1050, 860);
    const QString icon = get_resource_path(QStringLiteral("resources/icons/favicon.ico"));
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
}

void MainWindow::_setup_ui()
{
    auto* central = new QWidget(this);
    auto* main_layout = new QVBoxLayout(central);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    main_layout->addWidget(_create_header());

    scroll_area = new QScrollArea(central);
    scroll_area->setObjectName(QStringLiteral("main_scroll_area"));
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("scroll_content"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(20, 16, 20, 16);
    content_layout->setSpacing(12);

    auto* top_row = new QHBoxLayout();
    top_row->setSpacing(12);
    file_selection_group = _create_file_selection_group();
    conversion_options_group = _create_conversion_options_group();
    for (QGroupBox* group : {file_selection_group, conversion_options_group}) {
        group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        top_row->addWidget(group, 1);
    }
    content_layout->addLayout(top_row);

    output_options_group = _create_output_options_group();
    content_layout->addWidget(output_options_group);
    content_layout->addWidget(_create_action_buttons());
    content_layout->addWidget(_create_progress_section());
    content_layout->addStretch();

    scroll_area->setWidget(content);
    main_layout->addWidget(scroll_area, 1);
    main_layout->addWidget(_create_footer());
    setCentralWidget(central);
}

QFrame* MainWindow::_create_header()
{
    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("header_frame"));
    header->setFixedHeight(70);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 20, 0);

    header_logo_label = new QLabel();
    layout->addWidget(header_logo_label);
    layout->addStretch();

    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    auto* subtitle = new QLabel(QStringLiteral("Markdown to Word/PDF Converter"));
    subtitle->setObjectName(QStringLiteral("header_subtitle"));
    subtitle->setAlignment(Qt::AlignRight);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    return header;
}

QFrame* MainWindow::_create_footer()
{
    auto* footer = new QFrame();
    footer->setObjectName(QStringLiteral("footer_frame"));
    footer->setFixedHeight(36);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(20, 4, 20, 4);
    auto* label = new QLabel(QStringLiteral("%1 %2 · Markdown in, branded Word and PDF out")
                                 .arg(APP_NAME, QLatin1String(APP_VERSION)));
    label->setObjectName(QStringLiteral("footer_label"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return footer;
}

QGroupBox* MainWindow::_create_file_selection_group()
{
    return new QGroupBox(QStringLiteral("File Selection"));
}

QGroupBox* MainWindow::_create_conversion_options_group()
{
    return new QGroupBox(QStringLiteral("Conversion Options"));
}

QGroupBox* MainWindow::_create_output_options_group()
{
    return new QGroupBox(QStringLiteral("Output Options"));
}

QWidget* MainWindow::_create_action_buttons()
{
    return new QWidget();
}

QWidget* MainWindow::_create_progress_section()
{
    return new QWidget();
}

void MainWindow::_apply_theme()
{
    const QString theme = config.get_string(QStringLiteral("appearance.theme"), QStringLiteral("dark"));
    // A hand-typed colour that is no colour would void the whole sheet; the default stands in.
    const QString primary =
        usable_primary_color(config.get_string(QStringLiteral("branding.primary_color"), DEFAULT_PRIMARY_COLOR));
    const QString icons = get_resource_path(QStringLiteral("resources/icons"));
    const bool dark = is_dark_theme(theme);
    setStyleSheet(dark ? get_dark_stylesheet(primary, DEFAULT_DARK_BG_COLOR, icons)
                       : get_light_stylesheet(primary, icons));

    QFont font = QApplication::font();
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);

    const QString logo = get_resource_path(dark ? QStringLiteral("resources/icons/logo.png")
                                                : QStringLiteral("resources/icons/logob.png"));
    const QPixmap pixmap(logo);
    if (!pixmap.isNull()) {
        header_logo_label->setPixmap(pixmap.scaledToHeight(45, Qt::SmoothTransformation));
    } else {
        header_logo_label->setPixmap(QPixmap());
        header_logo_label->setText(QStringLiteral("Velmor Code"));
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A settings file that cannot be written is logged; the window still closes.
    run_guarded([this] { config.save_config(); });
    QMainWindow::closeEvent(event);
}
