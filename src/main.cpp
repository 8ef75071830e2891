#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

#include "main_window.h"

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

    // The window speaks Russian whatever the user's locale, and so must Qt's own texts in it, such
    // as the fields' context menus. They come from Debian's qt6-translations-l10n; without it they
    // stay English.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    TfmMain fmMain;
    fmMain.show();
    return application.exec();
}
