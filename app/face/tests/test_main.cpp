// The driver runs its HTTP exchanges in local event loops and decodes images through Qt's plug-ins;
// both need an application object, which no widget test needs here.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
