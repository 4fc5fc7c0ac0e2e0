/*
 * Starts the console: installs the first translation catalogue that matches one of the system's UI
 * languages, then shows the main window and runs the event loop until it ends.
 */
#include "app/translation.h"
#include "console/mainwindow.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTranslator translator;
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    installCatalogue(translator, uiLanguages);

    MainWindow window(nullptr);
    window.show();
    return application.exec();
}
