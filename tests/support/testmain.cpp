#include <QApplication>
#include <gtest/gtest.h>

#include "droprights.h"

int main(int argc, char **argv)
{
    tocksmith::test::DropRightToSetClock();
    // Tests never need a display, and never find the developer's one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
