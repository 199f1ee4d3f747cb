#include <gtest/gtest.h>

#include <QCoreApplication>

// The facade's signals are delivered through the event loop of this application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
