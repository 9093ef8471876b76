// What the file writers tell the user while a test runs: rows of the message log, entries
// of the error queue and lines of Qt's message log. Needs a QApplication (QT offscreen).
#pragma once

#include "AsyncErrorQueue.h"
#include "LogWindow.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <vector>

namespace writer_tests {

struct LogRow {
    QString level;  // as the log window shows it: "Information", "Error", ...
    QString source;
    QString message;
};

struct QueueEntry {
    AsyncErrorQueue::ErrorSeverity severity;
    QString message;
    QString details;
};

class WriterReports {
public:
    WriterReports()
        : window_(std::make_unique<LogWindow>()), queueSpy_(AsyncErrorQueue::instance(), &AsyncErrorQueue::displayError)
    {
        AsyncErrorQueue::instance()->clear();
    }
    WriterReports(const WriterReports&) = delete;
    WriterReports& operator=(const WriterReports&) = delete;

    // The message log's rows, oldest first.
    std::vector<LogRow> logRows()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<std::pair<int, LogRow>> rows;
        const QAbstractItemModel* model = window_->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const int id = model->index(row, LogWindow::LevelColumn).data(LogWindow::MessageIdRole).toInt();
            rows.push_back({id,
                            {model->index(row, LogWindow::LevelColumn).data().toString(),
                             model->index(row, LogWindow::SourceColumn).data().toString(),
                             model->index(row, LogWindow::MessageColumn).data().toString()}});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<LogRow> ordered;
        for (auto& row : rows) {
            ordered.push_back(std::move(row.second));
        }
        return ordered;
    }

    QStringList logMessages()
    {
        QStringList messages;
        for (const LogRow& row : logRows()) {
            messages << row.message;
        }
        return messages;
    }

    // The error queue's entries in the order they were posted.
    std::vector<QueueEntry> queueEntries()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<QueueEntry> entries;
        for (const QList<QVariant>& arguments : queueSpy_) {
            entries.push_back({arguments.at(0).value<AsyncErrorQueue::ErrorSeverity>(), arguments.at(1).toString(),
                               arguments.at(2).toString()});
        }
        // Entries that wait together are delivered newest first.
        std::reverse(entries.begin(), entries.end());
        return entries;
    }

    // Critical lines written to Qt's message log (" Critical: \"...\" Source: File IO");
    // Qt's own warnings are left out.
    std::vector<testing_support::CapturedMessage> criticalLines() const
    {
        std::vector<testing_support::CapturedMessage> lines;
        for (const testing_support::CapturedMessage& message : capture_.messages()) {
            if (message.type == QtCriticalMsg) {
                lines.push_back(message);
            }
        }
        return lines;
    }

private:
    std::unique_ptr<LogWindow> window_;
    QSignalSpy queueSpy_;
    testing_support::QtMessageCapture capture_;
};

}  // namespace writer_tests
