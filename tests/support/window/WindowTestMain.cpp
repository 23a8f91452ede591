#include "FloatingPoint.h"
#include "Startup.h"

#include <gtest/gtest.h>

#include <QApplication>

// As the viewer's own entry: the control word first, then the application object in Russian.
int main(int argc, char **argv) {
    dizerivuz::SetStartupControlWord();
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    dizerivuz::InstallRussianInterface(app);
    dizerivuz::KeepNoSettings();
    return RUN_ALL_TESTS();
}
