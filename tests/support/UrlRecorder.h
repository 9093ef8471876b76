// Stands in for the desktop in Qt tests: while it lives, QDesktopServices::openUrl hands
// http, https, file and mailto links to it instead of a browser, file viewer or mail
// program. A local file is read at once, as a browser would read it.
#pragma once

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    struct Opened {
        QUrl url;
        QByteArray fileContent;  // for a file link: the file as it was when opened
        bool fileWasReadable = false;
    };

    UrlRecorder()
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~UrlRecorder() override
    {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    const std::vector<Opened>& opened() const { return opened_; }

public slots:
    void open(const QUrl& url)
    {
        Opened entry{url, QByteArray(), false};
        if (url.isLocalFile()) {
            QFile file(url.toLocalFile());
            entry.fileWasReadable = file.open(QIODevice::ReadOnly);
            entry.fileContent = file.readAll();
        }
        opened_.push_back(entry);
    }

private:
    static QStringList schemes()
    {
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("mailto")};
    }

    std::vector<Opened> opened_;
};
