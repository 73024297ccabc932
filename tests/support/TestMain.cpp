#include <gtest/gtest.h>

#include <cstdlib>

// A test program's main. Programs that test code over Qt run inside the application object their
// code needs (MUMBLO_TEST_APP: 1 a core application, 2 a GUI application, 3 a widgets application),
// as the real program does; the plain C++ libraries are tested without one.
#if MUMBLO_TEST_APP == 1
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif MUMBLO_TEST_APP == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#elif MUMBLO_TEST_APP == 3
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    // Headless unless told otherwise: Qt's offscreen platform, SDL's dummy sound driver.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
#if MUMBLO_TEST_APP
    TestApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
