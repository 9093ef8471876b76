// Runs the viewer's log file in a process of its own, as the viewer's main installs it
// (names first, then the log file, then the application object), for the log-file tests:
// the file is per process and emptied at each start.
//
//   log-file-probe [--app=NAME] lines             a fixed set of messages (see LogFileTest)
//   log-file-probe [--app=NAME] say TEXT          one debug message
//   log-file-probe [--app=NAME] threads N M       N threads log M lines each
//
// The application name is set to NAME unless --app is missing. Before the log file, a
// handler that stands for the one it replaces is installed: it prints each message it gets
// as "PREVIOUS|<type>|<category>|<text>" (in "threads" only the count, at the end). Last
// line: "FILE|<log file name>|<1 when the file is written, else 0>".
#include "LogFile.h"

#include <QCoreApplication>
#include <QMessageLogger>
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> countOnly{false};
std::atomic<long> previousCount{0};
std::mutex outputMutex;

void previousHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    previousCount.fetch_add(1);
    if (countOnly.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(outputMutex);
    std::printf("PREVIOUS|%d|%s|%s\n", static_cast<int>(type), context.category ? context.category : "(none)",
                message.toUtf8().constData());
}

void writeLines()
{
    QMessageLogger(__FILE__, __LINE__, "writeLines").debug("first message");
    QMessageLogger(__FILE__, __LINE__, "writeLines", nullptr).debug("without category");
    QMessageLogger(__FILE__, __LINE__, "writeLines").warning("%s", "literal %1 and %2");
    QMessageLogger(__FILE__, __LINE__, "writeLines").debug("%s", "");  // empty: neither written nor passed on
    QMessageLogger(__FILE__, __LINE__, "writeLines", "viewer.camera").critical("critical line");
}

void writeFromThreads(int threads, int lines)
{
    countOnly = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines] {
            for (int i = 0; i < lines; ++i) {
                QMessageLogger(__FILE__, __LINE__, "writeFromThreads").debug("thread %d line %d", t, i);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::printf("PREVIOUS-COUNT|%ld\n", previousCount.load());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName("Korvel");
    int next = 1;
    if (next < argc && std::strncmp(argv[next], "--app=", 6) == 0) {
        QCoreApplication::setApplicationName(QString::fromUtf8(argv[next] + 6));
        ++next;
    }
    if (next >= argc) {
        std::fprintf(stderr, "usage: log-file-probe [--app=NAME] lines | say TEXT | threads N M\n");
        return 2;
    }
    qInstallMessageHandler(&previousHandler);
    LogFile& logFile = LogFile::instance();
    logFile.install();
    QCoreApplication application(argc, argv);

    const std::string scenario = argv[next];
    if (scenario == "lines") {
        writeLines();
    } else if (scenario == "say" && next + 1 < argc) {
        QMessageLogger(__FILE__, __LINE__, "main").debug("%s", argv[next + 1]);
    } else if (scenario == "threads" && next + 2 < argc) {
        writeFromThreads(std::atoi(argv[next + 1]), std::atoi(argv[next + 2]));
    } else {
        std::fprintf(stderr, "log-file-probe: unknown scenario\n");
        return 2;
    }
    std::printf("FILE|%s|%d\n", logFile.fileName().toUtf8().constData(), logFile.isWriting() ? 1 : 0);
    return 0;
}
