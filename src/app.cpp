#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

#include "main.h"

int main(int argc, char* argv[])
{
    // Without a display Qt aborts with a screenful of plugin errors; one line says more.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "crc16poly needs a graphical display and none is set (DISPLAY is empty); "
                             "to run it on a virtual one: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle(QApplication::applicationFilePath()));
    QGuiApplication::setDesktopFileName(QStringLiteral("crc16poly"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/crc16poly.svg")));

    TfmMain fmMain;
    fmMain.show();
    return application.exec();
}
