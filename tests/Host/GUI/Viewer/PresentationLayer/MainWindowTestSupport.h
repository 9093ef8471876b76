// A main window for tests: the program's names set (so the settings land in the test's own
// INI file), the icons registered, and no camera. The selector's first scan finds no camera,
// and the report of opening none is dropped before it reaches a box.
#pragma once

#include "AsyncErrorQueue.h"
#include "LogWindow.h"
#include "MainWindow.h"
#include "PresentationLayer.h"
#include "ViewerIdentity.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"

#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QStandardItemModel>
#include <QStringList>

#include <memory>

namespace main_window_tests {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QLatin1String(ViewerIdentity::organizationName));
        QCoreApplication::setApplicationName(QLatin1String(ViewerIdentity::applicationName));
        MainWindow::restartWindowNumbers();
        PresentationLayer::init();
    }

    void TearDown() override
    {
        window.reset();
        PresentationLayer::cleanUp();
    }

    MainWindow& open()
    {
        window = std::make_unique<MainWindow>();
        window->setWindowTitle(QLatin1String(ViewerIdentity::mainWindowTitle));
        AsyncErrorQueue::instance()->clear();
        return *window;
    }

    // Closes the window as the user does (which stores its settings) and destroys it.
    void closeWindow()
    {
        window->close();
        window.reset();
    }

    QMdiArea* mdi() const { return qobject_cast<QMdiArea*>(window->centralWidget()); }

    QStringList titles() const
    {
        QStringList result;
        for (QMdiSubWindow* sub : mdi()->subWindowList()) {
            result << sub->windowTitle();
        }
        return result;
    }

    // The messages of the log rows, once `expected` has appeared among them.
    bool logShows(const QString& expected) const
    {
        auto* log = window->findChild<LogWindow*>();
        return log && testing_support::processEventsUntil(
                          [&] {
                              const QStandardItemModel* model = log->model();
                              for (int row = 0; row < model->rowCount(); ++row) {
                                  if (model->item(row, LogWindow::MessageColumn)->text() == expected) {
                                      return true;
                                  }
                              }
                              return false;
                          },
                          std::chrono::seconds(5));
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace main_window_tests
