// Watching the processes a test's code starts. Adopting orphans makes a program started
// through a process in between a child of the test, so the test can see how it ended.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childprocesses {

inline bool adoptOrphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

// Orphans go to the system's reaper again, as in a process that never adopted any.
inline bool stopAdoptingOrphans()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 0) == 0;
}

inline bool adoptsOrphans()
{
    int adopts = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &adopts) == 0 && adopts != 0;
}

struct Child {
    pid_t pid;
    char state;  // as /proc shows it: 'Z' for a zombie
};

// This process's children as /proc lists them, zombies included.
inline std::vector<Child> children()
{
    std::vector<Child> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;  // ended meanwhile
        }
        // "pid (comm) state ppid ...", where comm may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() >= 2 && fields[1].toInt() == ::getpid()) {
            found.push_back(Child{pid, fields[0].isEmpty() ? '?' : fields[0][0]});
        }
    }
    return found;
}

struct Ended {
    pid_t pid = -1;  // -1: no child ended within the time
    int status = 0;
};

inline Ended waitForAnyChild(std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        Ended ended;
        ended.pid = ::waitpid(-1, &ended.status, WNOHANG);
        if (ended.pid > 0) {
            return ended;
        }
        if (ended.pid < 0 && errno != EINTR) {
            return Ended{};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return Ended{};
}

// True when the process has no child left, running or ended.
inline bool hasNoChildren()
{
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Waits until every child has ended and is reaped; false when one is left at the deadline.
inline bool reapAllChildren(std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!hasNoChildren()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || waitForAnyChild(left).pid < 0) {
            return hasNoChildren();
        }
    }
    return true;
}

// An executable shell script with the given body.
inline bool writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("#!/bin/sh\n" + body) < 0) {
        return false;
    }
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                               QFile::ExeGroup);
}

}  // namespace childprocesses
