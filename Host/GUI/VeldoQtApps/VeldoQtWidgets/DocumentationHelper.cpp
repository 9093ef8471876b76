/*
 * Builds documentation links for features, topics and tools, and opens each one through a
 * temporary local page made by redirectPageHtml, which the desktop opens in its place. A link
 * starts from the offline or the online base, chosen by the process-wide useOnline flag. The first
 * openUrl asks the user and can switch to the online base for the rest of the process, until
 * forgetOnlineChoice resets it. When the page cannot be written or opened, an information box with
 * a support link is shown.
 */
#include "DocumentationHelper.h"

#include "MessageBoxCheckable.h"
#include "RedirectPage.h"

#include <Version.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>

namespace DocumentationHelper {
namespace {

const QString onlineBase = QStringLiteral("https://docs.korvel.com/tovadoc/");
// The installed documentation has no base of its own: offline links stay relative.
const QString offlineBase;
const QString supportContactPage = QStringLiteral("https://www.korvel.com/support/contact");
const QString dialogSettingsKey = QStringLiteral("DocumentationHelper");
// The browser is usually still reading the redirect page when the desktop returns.
const int redirectPageLifetimeMs = 120000;

bool useOnline = false;
const bool askForOnline = true;

QString trHelper(const char* text)
{
    return QCoreApplication::translate("DocumentationHelper", text);
}

QString currentBase()
{
    return useOnline ? onlineBase : offlineBase;
}

QString trackingQuery(const QString& medium)
{
    // Tracking parameters: the library's version string, percent-encoded, as source and the
    // calling tool's medium.
    return QStringLiteral("?utm_campaign=veldo&utm_source=%1&utm_medium=%2")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(Veldo::GetVeldoVersionString()))),
             medium);
}

QString encoded(const QString& text, const QByteArray& keep = QByteArray())
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

struct ToolPage {
    const char* medium;
    const char* page;
};

ToolPage toolPage(int tool)
{
    switch (tool) {
    case ViewerTool:
        return {"veldoviewer", "veldo-viewer/overview"};
    case AddressTool:
        return {"addrtool", "ip-configurator/overview"};
    case UsbTool:
        return {"usbtool", "usb-configurator/overview"};
    // Any other tool number falls back to the start page, with the medium "unknown".
    default:
        return {"unknown", "start"};
    }
}

// Online is the answer Yes, which is stored even without the box ticked, so that later
// processes open the online documentation without asking.
bool userChoosesOnline()
{
    MessageBoxCheckable dialog(dialogSettingsKey);
    dialog.setWindowTitle(trHelper("Korvel Product Documentation"));
    dialog.setText(trHelper(
        "<p>Opening the offline version of the Korvel Product Documentation.</p> <p>An online version, which is "
        "updated regularly, is available as well. This offers the most up-to-date information.</p><p>Do you want "
        "to open the online version instead?</p><p>To change your preferences at a later stage, go to the "
        "<b>Options</b> dialog.</p>"));
    dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    dialog.setDefaultButton(QMessageBox::Yes);
    dialog.setEscapeButton(QMessageBox::No);
    dialog.setIcon(QMessageBox::Information);
    dialog.setRememberedButtons(QMessageBox::Yes | QMessageBox::No);
    // Only Yes is stored; No or closing the box keeps offline for this call, and useOnline stays
    // false, so the next openUrl calls this again.
    if (dialog.exec() != QMessageBox::Yes) {
        return false;
    }
    dialog.saveAnswer(QMessageBox::Yes);
    return true;
}

void showOpeningError()
{
    QMessageBox box(QMessageBox::Information, trHelper("Korvel Product Documentation"),
                    trHelper("<p>Error opening the Korvel Product Documentation.</p><p>Possible causes :<ul><li>no "
                             "internet connection</li><li>no browser installed</li></ul></p><p>Please check your "
                             "system for any problems. If you can't determine the source of the problem, please "
                             "contact the Korvel support:</p>") +
                        QStringLiteral("<a href='%1'>%1</a>").arg(supportContactPage),
                    QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

// The page is removed when its lifetime ends or with the application, whichever is first.
QTemporaryFile* writeRedirectPage(const QString& link)
{
    // QTemporaryFile replaces the six X with a unique part and keeps the rest of the name.
    auto* page = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/Tovadoc_XXXXXX.htm"),
                                    QCoreApplication::instance());
    const QByteArray html = redirectPageHtml(link).toUtf8();
    // The page counts as written only when it opened, took every byte and flushed; on failure it
    // is deleted, and the null return makes openUrl show the error box.
    const bool written = page->open() && page->write(html) == html.size() && page->flush();
    page->close();
    if (!written) {
        qWarning("Cannot write the documentation redirect page %s: %s", qPrintable(page->fileName()),
                 qPrintable(page->errorString()));
        delete page;
        return nullptr;
    }
    QTimer::singleShot(redirectPageLifetimeMs, page, &QObject::deleteLater);
    return page;
}

}  // namespace

QString buildDocumentationUrl(const QString& cameraName, const QString& mapId, const QString& topic)
{
    const QString start = currentBase() + trackingQuery(QStringLiteral("veldoviewer"));
    // Exactly three argument patterns give a link, and any other gives an empty string; for
    // example the topic "a b/c" alone gives the start plus "#t=en/a%20b/c.htm".
    if (cameraName.isEmpty() && mapId.isEmpty() && !topic.isEmpty()) {
        // Topics may name pages in folders.
        return start + QStringLiteral("#t=en/%1.htm").arg(encoded(topic, "/"));
    }
    if (!cameraName.isEmpty() && mapId.isEmpty() && topic.isEmpty()) {
        // Camera only: the documentation filtered to that camera, with its name percent-encoded.
        return start + QStringLiteral("&filter=Camera:%1").arg(encoded(cameraName));
    }
    if (!cameraName.isEmpty() && !mapId.isEmpty() && topic.isEmpty()) {
        // Camera and map id: the same filter plus the map id.
        return start + QStringLiteral("&rhcsh=1&filter=Camera:%1&rhmapid=%2").arg(encoded(cameraName), encoded(mapId));
    }
    return QString();
}

QString buildToolDocumentationUrl(int tool)
{
    const ToolPage page = toolPage(tool);
    return currentBase() + trackingQuery(QString::fromLatin1(page.medium)) +
           QStringLiteral("#t=en/%1.htm").arg(QString::fromLatin1(page.page));
}

bool openFeatureDocumentation(const QString& cameraName, const QString& featureName)
{
    // The feature name goes in as the map id.
    return openUrl(buildDocumentationUrl(cameraName, featureName, QString()));
}

bool openTopicDocumentation(const QString& topic)
{
    return openUrl(buildDocumentationUrl(QString(), QString(), topic));
}

bool openToolDocumentation(int tool)
{
    return openUrl(buildToolDocumentationUrl(tool));
}

bool openUrl(const QString& link)
{
    QString target = link;
    // Asked only while offline; after Yes the flag stays set, so later calls skip the question.
    if (askForOnline && !useOnline && userChoosesOnline()) {
        useOnline = true;
        if (link.startsWith(offlineBase)) {
            target = onlineBase + link.mid(offlineBase.size());
        }
    }
    // The documentation site reads the page path of its fragment with the slash encoded.
    target.replace(QLatin1String("t=en/"), QLatin1String("t=en%2F"));

    // The target goes into the local page rather than straight to the desktop.
    const QTemporaryFile* page = writeRedirectPage(target);
    // A page that could not be written counts as not opened.
    const bool opened = page && QDesktopServices::openUrl(QUrl::fromLocalFile(page->fileName()));
    if (!opened) {
        showOpeningError();
    }
    return opened;
}

void forgetOnlineChoice()
{
    // Only the flag is reset; the answer stored by userChoosesOnline is left as it is.
    useOnline = false;
}

}  // namespace DocumentationHelper
