// main() of the GoogleTest executables: a QApplication (offscreen in ctest) so that tests may
// use Qt's widgets, fonts and event loop.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
