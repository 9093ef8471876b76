// The message log's table, newest message first under the default sort: level, time,
// source and message of each row, a bounded number of rows, copying to the clipboard and
// clearing through the context menu. Rows arrive through the log calls of ViewerLog.h.
//
// Settings (group "LogWindow"): "maxLogMessages" (the row limit, default 200) and the
// header's state, read when the window is built and written when it is destroyed.
#pragma once

#include "LogMessageModel.h"
#include "VeldoContextHelp.h"
#include "ViewerLog.h"

#include <QDateTime>
#include <QIcon>
#include <QString>

class QAction;
class QKeyEvent;
class QTreeView;

class LogWindow : public VeldoContextHelp {
    Q_OBJECT

public:
    enum Column { LevelColumn = 0, TimeColumn = 1, SourceColumn = 2, MessageColumn = 3 };
    // Where the Level cell keeps its row's message ID.
    static constexpr int MessageIdRole = Qt::UserRole + 111;
    static constexpr int DefaultMaxLogMessages = 200;

    // The title is the dock's business; the window does not show it.
    explicit LogWindow(const QString& title = QString(), QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~LogWindow() override;

    QTreeView* view() const { return view_; }
    LogMessageModel* model() const { return model_; }

public slots:
    void onLogMessage(VeldoViewer::LogLevel logType, QDateTime timestamp, QString source, QString message, int newID,
                      int existingID);
    void onClearAll();
    void onClearSelected();
    void onCopyAll();
    void onCopySelected();

protected:
    // Puts the header line and the rows, tab-separated, on the clipboard; only the selected
    // rows when `selectedOnly`.
    virtual void copyRows(bool selectedOnly);
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QStandardItem*> buildRow(VeldoViewer::LogLevel level, const QDateTime& timestamp, const QString& source,
                                   const QString& message, int id) const;
    void sortUnlessDefault();
    void readSettings();
    void writeSettings();

    QTreeView* view_ = nullptr;
    LogMessageModel* model_ = nullptr;
    QAction* clearAllAction_ = nullptr;
    QAction* clearSelectedAction_ = nullptr;
    QAction* copyAllAction_ = nullptr;
    QAction* copySelectedAction_ = nullptr;
    QIcon informationIcon_;
    QIcon warningIcon_;
    QIcon errorIcon_;
    int maxLogMessages_ = DefaultMaxLogMessages;
};
