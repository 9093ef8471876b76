// The rows that reach the viewer's message log while it lives, read back from a log window
// of its own (log calls reach the one window of the process). Rows arrive on the GUI
// thread's event loop, so reading them first runs the posted events.
#pragma once

#include "LogWindow.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

namespace data_layer_tests {

class LogRowCapture {
public:
    LogRowCapture() : window_(std::make_unique<LogWindow>()) {}

    // Oldest first, each as "<level> <source>: <message>", e.g. "Information Camera: Camera opened.".
    QStringList rows() const
    {
        QCoreApplication::sendPostedEvents();
        QStringList texts;
        const auto* model = window_->model();
        // The window shows the newest row first.
        for (int row = model->rowCount() - 1; row >= 0; --row) {
            texts << QStringLiteral("%1 %2: %3")
                         .arg(model->index(row, LogWindow::LevelColumn).data().toString(),
                              model->index(row, LogWindow::SourceColumn).data().toString(),
                              model->index(row, LogWindow::MessageColumn).data().toString());
        }
        return texts;
    }

    void clear()
    {
        QCoreApplication::sendPostedEvents();
        window_->onClearAll();
    }

private:
    std::unique_ptr<LogWindow> window_;
};

}  // namespace data_layer_tests
