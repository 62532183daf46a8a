#include "ui/styles/qss_styles.h"
#include "ui/widgets/steady_radio_button.h"

#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

// The themes draw a checked radio indicator with a thicker border than an empty one; a button laid
// out unchecked must still have room for its whole text once it is checked.
TEST(SteadyRadioButton, leaves_room_for_the_checked_look_of_the_theme)
{
    for (const QString& sheet : {get_dark_stylesheet(), get_light_stylesheet()}) {
        QWidget window;
        window.setStyleSheet(sheet);
        auto* checked_plain = new QRadioButton("Both", &window);
        checked_plain->setChecked(true);
        auto* steady = new SteadyRadioButton("Both", &window);
        window.ensurePolished();
        EXPECT_GE(steady->sizeHint().width(), checked_plain->sizeHint().width());
        steady->setChecked(true);
        EXPECT_GE(steady->minimumSizeHint().width(), checked_plain->sizeHint().width());
    }
}
