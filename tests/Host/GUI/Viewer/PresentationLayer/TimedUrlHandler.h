// Catches the http links the code under test opens, with the time each one was opened,
// counted from the handler's creation: for links that must wait for something first.
#pragma once

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QObject>
#include <QUrl>

#include <utility>
#include <vector>

class TimedUrlHandler : public QObject {
    Q_OBJECT

public:
    TimedUrlHandler()
    {
        clock_.start();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~TimedUrlHandler() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    TimedUrlHandler(const TimedUrlHandler&) = delete;
    TimedUrlHandler& operator=(const TimedUrlHandler&) = delete;

    // Each link with its milliseconds.
    const std::vector<std::pair<QUrl, qint64>>& opened() const { return opened_; }

public slots:
    void open(const QUrl& url) { opened_.emplace_back(url, clock_.elapsed()); }

private:
    QElapsedTimer clock_;
    std::vector<std::pair<QUrl, qint64>> opened_;
};
