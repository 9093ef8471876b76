#include "LogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The local time as "yyyy-MM-dd hh:mm:ss.zzz". Taken from the C library, whose local-time
// conversion is safe from any thread: QDateTime's first local-time conversions, made by
// several threads at once, can come back invalid, which left lines without a time.
QString localTimestamp()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return QString::asprintf("%s.%03ld", text, now.tv_nsec / 1000000);
}

// The program's first argument. The file is opened before the application object exists,
// so that Qt's warnings while it is made are written; until then the C library has it.
QString firstArgument()
{
    if (QCoreApplication::instance() != nullptr) {
        const QStringList arguments = QCoreApplication::arguments();
        return arguments.isEmpty() ? QString() : arguments.first();
    }
    return QString::fromLocal8Bit(program_invocation_name);
}

QString logFileName()
{
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty()) {
        application = QFileInfo(firstArgument()).baseName();
    }
    return QDir::tempPath() + QDir::separator() + QCoreApplication::organizationName() + application +
           QStringLiteral(".log");
}

// Opens `path` for writing, emptied, or gives -1. Another user can plant a link, a pipe or a
// file of theirs under the name in the shared temporary folder: the file is emptied only
// after it proved to be the user's own regular file with this one name.
int openPrivateFile(const QString& path)
{
    // O_NONBLOCK: opening a planted pipe for writing would otherwise wait for a reader.
    const int descriptor =
        ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status {};
    const bool own = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                     status.st_nlink == 1;
    const int flags = own ? ::fcntl(descriptor, F_GETFL) : -1;
    if (!own || ::ftruncate(descriptor, 0) != 0 || ::fchmod(descriptor, 0600) != 0 || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool writeAll(int descriptor, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

LogFile& LogFile::instance()
{
    static LogFile logFile;
    return logFile;
}

LogFile::LogFile() : fileName_(logFileName()), descriptor_(openPrivateFile(fileName_)) {}

LogFile::~LogFile()
{
    // Messages of later exit-time handlers go to the previous handler rather than to a
    // destroyed object.
    const QtMessageHandler previous = previousHandler_.load();
    const QtMessageHandler current = qInstallMessageHandler(previous);
    if (current != &LogFile::messageHandler) {
        qInstallMessageHandler(current);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

void LogFile::install()
{
    const QtMessageHandler replaced = qInstallMessageHandler(&LogFile::messageHandler);
    // A second install must not make the handler its own predecessor.
    if (replaced != &LogFile::messageHandler) {
        previousHandler_.store(replaced);
    }
}

void LogFile::uninstall()
{
    qInstallMessageHandler(previousHandler_.load());
}

bool LogFile::isWriting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return descriptor_ >= 0;
}

void LogFile::write(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.isEmpty()) {
        return;
    }
    // The message goes in by the second arg(), so a "%1" in it stays as it is.
    const QString line = QStringLiteral("%1 %2").arg(localTimestamp()).arg(message);
    QByteArray bytes = line.toLocal8Bit();
    if (context.category != nullptr) {
        bytes += " [";
        bytes += context.category;
        bytes += ']';
    }
    bytes += '\n';
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After a failed write the file may hold a partial line; nothing more is added.
        if (descriptor_ >= 0 && !writeAll(descriptor_, bytes)) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    if (const QtMessageHandler previous = previousHandler_.load()) {
        previous(type, context, line);
    }
}

void LogFile::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    instance().write(type, context, message);
}
