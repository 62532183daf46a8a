// Test entry for widget tests: a QApplication on the offscreen platform, with a screen of a usual
// desktop's size (Qt's offscreen screen is 800 x 600 unless told otherwise).
#include "support/offscreen_screen.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A dialog no test answers is cancelled at once instead of waiting for a person.
    qputenv("VELMOR_TEST_UNATTENDED", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const testing_support::OffscreenScreen screen(QSize(1920, 1080));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
