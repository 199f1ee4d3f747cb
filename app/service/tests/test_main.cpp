#include <gtest/gtest.h>

#include <QCoreApplication>

// D-Bus replies and the stand-in systemd's timers need an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
