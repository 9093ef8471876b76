/*
 * Keeps the message log's rows in a four-column item model shown by a sortable tree view, one row
 * per message, with the message ID stored on the Level cell. onLogMessage either rewrites the row
 * whose ID matches existingID or inserts a new row at the top. It then re-sorts only when the
 * header's sort is not the default time-descending one, and trims rows from the bottom down to the
 * limit. Construction reads the row limit and the header state from QSettings, then registers the
 * window so log calls can reach it. Destruction writes both back and then unregisters the window.
 */
#include "LogWindow.h"

#include "HeaderState.h"
#include "LogWindowRegistration.h"
#include "MessageIcon.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSettings>
#include <QTreeView>
#include <QVBoxLayout>

#include <ctime>

namespace {

const QString kSettingsGroup = QStringLiteral("LogWindow");
const QString kMaxLogMessagesKey = QStringLiteral("maxLogMessages");
constexpr int kHeaderStateVersion = 1;
constexpr int kIconSize = 19;
// Icon kinds handed to messageIcon, which draws each icon at kIconSize by kIconSize pixels.
constexpr int kInformationKind = 2;
constexpr int kWarningKind = 4;
constexpr int kErrorKind = 5;

struct LevelTexts {
    QString text;       // the Level column
    QString shortText;  // the accessible description
};

// Info and Notice share one text, so the log shows them alike; a value outside the enumerated
// levels falls past the switch to NONE.
LevelTexts levelTexts(VeldoViewer::LogLevel level)
{
    switch (level) {
    case VeldoViewer::Debug:
        return {LogWindow::tr("Debug"), LogWindow::tr("Debug")};
    case VeldoViewer::Info:
    case VeldoViewer::Notice:
        return {LogWindow::tr("Information"), LogWindow::tr("Info")};
    case VeldoViewer::Warning:
        return {LogWindow::tr("Warning"), LogWindow::tr("Warning")};
    case VeldoViewer::Error:
        return {LogWindow::tr("Error"), LogWindow::tr("Error")};
    case VeldoViewer::Critical:
        return {LogWindow::tr("Critical"), LogWindow::tr("Critical")};
    }
    return {LogWindow::tr("NONE"), LogWindow::tr("NONE")};
}

// Every cell is read-only, so the view offers no editing of logged text.
QStandardItem* readOnlyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

}  // namespace

// The title parameter is ignored; the dock that holds the window shows its own title.
LogWindow::LogWindow(const QString& /*title*/, QWidget* parent, Qt::WindowFlags flags)
    : VeldoContextHelp(parent, flags)
{
    view_ = new QTreeView(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);

    // Zero rows and four columns, in the order of the Column enum.
    model_ = new LogMessageModel(0, 4, this);
    model_->setHorizontalHeaderLabels({tr("Level"), tr("Time"), tr("Source"), tr("Message")});
    view_->setModel(model_);
    // Sorting through the header calls the model's sort, so the model's row order is the displayed
    // order; copying and trimming walk the model rows.
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setAllColumnsShowFocus(true);
    view_->setItemsExpandable(false);
    view_->setRootIsDecorated(false);
    setMinimumHeight(100);

    clearAllAction_ = new QAction(tr("Clear Message Log"), view_);
    clearSelectedAction_ = new QAction(tr("Clear Selected"), view_);
    copyAllAction_ = new QAction(tr("Copy All"), view_);
    copySelectedAction_ = new QAction(tr("Copy"), view_);
    auto* separator = new QAction(view_);
    separator->setSeparator(true);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    view_->addActions({copySelectedAction_, copyAllAction_, separator, clearAllAction_});
    connect(copySelectedAction_, &QAction::triggered, this, &LogWindow::onCopySelected);
    connect(copyAllAction_, &QAction::triggered, this, &LogWindow::onCopyAll);
    connect(clearAllAction_, &QAction::triggered, this, &LogWindow::onClearAll);

    // The three icons are made once here and shared by every row's Level cell.
    informationIcon_ = QIcon(messageIcon(kInformationKind, kIconSize, kIconSize));
    warningIcon_ = QIcon(messageIcon(kWarningKind, kIconSize, kIconSize));
    errorIcon_ = QIcon(messageIcon(kErrorKind, kIconSize, kIconSize));

    // Settings are read before registration, so the row limit holds from the first message on.
    readSettings();

    // The types of onLogMessage, for queued calls of it, before another thread can reach the
    // window.
    qRegisterMetaType<long>("time_t");
    // time_t is registered under its own name but as long; the static_assert stops the build where
    // the two differ in size.
    static_assert(sizeof(time_t) == sizeof(long), "time_t travels as long");
    qRegisterMetaType<VeldoViewer::LogLevel>("VeldoViewer::LogLevel");
    // Registration comes last, once the model, icons and limit are ready for a queued
    // onLogMessage.
    VeldoViewer::registerLogWindow(this);
}

LogWindow::~LogWindow()
{
    // Settings are written first, while the view and its header still exist, and only then is the
    // window unregistered.
    writeSettings();
    VeldoViewer::unregisterLogWindow(this);
}

void LogWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    // A missing key gives 200; a stored limit of 0 or below makes onLogMessage drop every row.
    maxLogMessages_ = settings.value(kMaxLogMessagesKey, DefaultMaxLogMessages).toInt();
    // When no header state is restored, the first three columns get fixed widths and the time sort
    // is set to descending; the Message column keeps its default width.
    if (!restoreHeaderState(&settings, kHeaderStateVersion, view_->header())) {
        view_->setColumnWidth(LevelColumn, 100);
        view_->setColumnWidth(TimeColumn, 150);
        view_->setColumnWidth(SourceColumn, 250);
        view_->header()->setSortIndicator(TimeColumn, Qt::DescendingOrder);
    }
    settings.endGroup();
}

void LogWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    saveHeaderState(&settings, kHeaderStateVersion, view_->header());
    settings.setValue(kMaxLogMessagesKey, maxLogMessages_);
    settings.endGroup();
}

QList<QStandardItem*> LogWindow::buildRow(VeldoViewer::LogLevel level, const QDateTime& timestamp,
                                          const QString& source, const QString& message, int id) const
{
    // Debug has its own text but shares the information icon with Info and Notice; Error and
    // Critical share the error icon.
    const LevelTexts texts = levelTexts(level);
    QStandardItem* levelItem = readOnlyItem(texts.text);
    switch (level) {
    case VeldoViewer::Debug:
    case VeldoViewer::Info:
    case VeldoViewer::Notice:
        levelItem->setIcon(informationIcon_);
        break;
    case VeldoViewer::Warning:
        levelItem->setIcon(warningIcon_);
        break;
    case VeldoViewer::Error:
    case VeldoViewer::Critical:
        levelItem->setIcon(errorIcon_);
        break;
    }
    levelItem->setData(texts.shortText, Qt::AccessibleDescriptionRole);
    levelItem->setSizeHint(QSize(kIconSize, kIconSize));
    // The ID rides on the Level cell under MessageIdRole; onLogMessage finds a row to replace by
    // reading it back.
    levelItem->setData(id, MessageIdRole);

    QString text = message;
    // Only the CRLF pair becomes one space; a lone newline stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // The timestamp is converted to local time and shown with milliseconds.
    return {levelItem, readOnlyItem(timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))),
            readOnlyItem(source), readOnlyItem(text)};
}

void LogWindow::onLogMessage(VeldoViewer::LogLevel logType, QDateTime timestamp, QString source, QString message,
                             int newID, int existingID)
{
    // A nonzero existingID asks to rewrite that message's row in place: its cells are replaced and
    // the row keeps existingID, so newID goes unused on this path. If no row carries existingID,
    // the message is inserted as a new row under newID.
    if (existingID != 0) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (model_->item(row, LevelColumn)->data(MessageIdRole).toInt() != existingID) {
                continue;
            }
            const QList<QStandardItem*> items = buildRow(logType, timestamp, source, message, existingID);
            for (int column = 0; column < items.size(); ++column) {
                model_->setItem(row, column, items[column]);
            }
            sortUnlessDefault();
            return;
        }
    }
    // New rows go to the top, which under the default newest-first sort is already their place, so
    // sortUnlessDefault can skip sorting.
    model_->insertRow(0, buildRow(logType, timestamp, source, message, newID));
    sortUnlessDefault();
    // Under the default sort the last row is the oldest message.
    while (model_->rowCount() > 0 && model_->rowCount() > maxLogMessages_) {
        // Example: with a limit of 200, inserting a 201st row removes the single bottom row. The
        // rowCount() > 0 test ends the loop when the limit is zero or negative.
        model_->removeRow(model_->rowCount() - 1);
    }
}

// Re-sorts the whole model by the header's current column and order, except under Time descending,
// where rows inserted at the top already sit in order.
void LogWindow::sortUnlessDefault()
{
    const QHeaderView* header = view_->header();
    const int column = header->sortIndicatorSection();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    if (column != TimeColumn || order != Qt::DescendingOrder) {
        model_->sort(column, order);
    }
}

void LogWindow::onClearAll()
{
    model_->removeRows(0, model_->rowCount());
}

void LogWindow::onClearSelected()
{
    // Each pass re-reads the selection, because removing a row shifts the rows below and drops
    // that row's selected indexes; the loop ends once nothing is selected.
    for (QModelIndexList selected = view_->selectionModel()->selectedIndexes(); !selected.isEmpty();
         selected = view_->selectionModel()->selectedIndexes()) {
        model_->removeRow(selected.first().row());
    }
}

void LogWindow::onCopyAll()
{
    copyRows(false);
}

void LogWindow::onCopySelected()
{
    copyRows(true);
}

void LogWindow::copyRows(bool selectedOnly)
{
    // The header line names the first column Type, although the view calls it Level.
    QString text = tr("Type\tTime\tSource\tMessage\n");
    const QItemSelectionModel* selection = view_->selectionModel();
    // Rows follow the model's order, which is the displayed order after any sort.
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (selectedOnly && !selection->isSelected(model_->index(row, LevelColumn))) {
            continue;
        }
        QStringList cells;
        for (int column = 0; column < model_->columnCount(); ++column) {
            // Takes the display text of every column, so the Level cell contributes its text, not
            // its icon or ID.
            cells << model_->index(row, column).data(Qt::DisplayRole).toString();
        }
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void LogWindow::keyPressEvent(QKeyEvent* event)
{
    // The platform's Copy shortcut copies only the selected rows; every other key goes to the base
    // class.
    if (event->matches(QKeySequence::Copy)) {
        copyRows(true);
        return;
    }
    VeldoContextHelp::keyPressEvent(event);
}
