// Test entry without an application object: the tests create (and destroy) their own.
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A dialog no test answers is cancelled at once instead of waiting for a person.
    qputenv("VELMOR_TEST_UNATTENDED", "1");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
