// A small program that builds the viewer's main window wherever it is copied to and prints
// its menus, as "MENU|<title>|<entry>;<entry>;..." with "-" for a separator: which Tools and
// Help entries exist depends on what is installed beside the program.
#include "DataLayer.h"
#include "MainWindow.h"
#include "PresentationLayer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (!DataLayer::init() || !PresentationLayer::init()) {
        return 1;
    }
    {
        MainWindow window;
        QTextStream out(stdout);
        for (QAction* menuAction : window.menuBar()->actions()) {
            QStringList entries;
            if (QMenu* menu = menuAction->menu()) {
                for (QAction* action : menu->actions()) {
                    entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
                }
            }
            out << "MENU|" << menuAction->text() << '|' << entries.join(';') << '\n';
        }
    }
    PresentationLayer::cleanUp();
    DataLayer::cleanUp();
    return 0;
}
