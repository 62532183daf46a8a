// Qt's offscreen platform with a screen of a chosen size: the platform reads its screens from a
// configuration file named in QT_QPA_PLATFORM.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// Writes `config_file` and returns the QT_QPA_PLATFORM value that gives one screen of `size`
// pixels (before any scale factor).
QByteArray offscreen_platform_with_screen(const QString& config_file, QSize size);

// While it lives, QT_QPA_PLATFORM "offscreen" (when that is what it says) means a screen of
// `size`; create it before the application object.
class OffscreenScreen {
public:
    explicit OffscreenScreen(QSize size);

private:
    QTemporaryDir dir_;
};

} // namespace testing_support
