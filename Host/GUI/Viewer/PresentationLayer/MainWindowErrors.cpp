// The main window's boxes of the errors queued for the user.
#include "MainWindow.h"

#include "ViewerLog.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStringList>

#include <map>

namespace {

VeldoViewer::LogLevel logLevelOf(AsyncErrorQueue::ErrorSeverity severity)
{
    static const std::map<int, VeldoViewer::LogLevel> levels = {
        {AsyncErrorQueue::Critical, VeldoViewer::Critical}, {AsyncErrorQueue::Error, VeldoViewer::Error},
        {AsyncErrorQueue::Warning, VeldoViewer::Warning},   {AsyncErrorQueue::Info, VeldoViewer::Info},
        {AsyncErrorQueue::Notice, VeldoViewer::Notice},     {AsyncErrorQueue::Debug, VeldoViewer::Debug}};
    const auto level = levels.find(severity);
    return level != levels.end() ? level->second : VeldoViewer::Info;
}

QMessageBox::Icon iconOf(AsyncErrorQueue::ErrorSeverity severity)
{
    switch (severity) {
    case AsyncErrorQueue::Critical:
    case AsyncErrorQueue::Error:
        return QMessageBox::Critical;
    case AsyncErrorQueue::Warning:
        return QMessageBox::Warning;
    case AsyncErrorQueue::Info:
    case AsyncErrorQueue::Notice:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The log row: the message, then in parentheses what the details add to it. Details often
// repeat lines the message holds (a list a box shows under its headline and whole behind
// Show Details); the row has no Show Details, so it gives each line once.
QString logRowOf(const QString& message, const QString& details)
{
    const QStringList messageLines = message.split(QLatin1Char('\n'));
    QStringList added;
    for (const QString& line : details.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !messageLines.contains(line)) {
            added << line;
        }
    }
    return added.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, added.join(QLatin1Char('\n')));
}

}  // namespace

void MainWindow::onDisplayError(AsyncErrorQueue::ErrorSeverity severity, QString message, QString details,
                                QWidget* parent, QString source)
{
    // The row is written at once, also when the box has to wait for another one; it names
    // where the error comes from, as every other row of the log does.
    postLogMessage(logLevelOf(severity), source, logRowOf(message, details));
    errorBoxes.show(ErrorBoxQueue::Entry{severity, message, details, parent, 1},
                    [this](const ErrorBoxQueue::Entry& entry) { showErrorBox(entry); });
}

void MainWindow::showErrorBox(const ErrorBoxQueue::Entry& entry)
{
    // Owned by its parent: when that goes while the box is open, the box goes with it.
    QPointer<QMessageBox> box = new QMessageBox(entry.parent ? entry.parent.data() : centralWidget());
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setIcon(iconOf(entry.severity));
    box->setWindowTitle(windowTitle());
    // The headline, and under it what the message says beyond it: the box shows both, so
    // that what matters is seen without opening the details.
    const int paragraph = entry.message.indexOf(QLatin1String("\n\n"));
    box->setText(paragraph < 0 ? entry.message : entry.message.left(paragraph));
    QStringList below;
    if (paragraph >= 0) {
        below << entry.message.mid(paragraph + 2);
    }
    if (!entry.details.trimmed().isEmpty()) {
        box->setDetailedText(entry.details);
    }
    if (entry.count > 1) {
        below << tr("This message was reported %1 times.").arg(entry.count);
    }
    if (!below.isEmpty()) {
        box->setInformativeText(below.join(QLatin1String("\n\n")));
    }
    box->setStandardButtons(QMessageBox::Close);
    box->setDefaultButton(QMessageBox::Close);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    box->exec();
    if (box) {
        box->deleteLater();
    }
}
