/*
 * Sets up log4cpp's root category under a reference count: the first Initialize installs a console
 * appender and the last ShutDown removes the appenders. GetLogger hands out named categories and
 * takes no lock.
 */
#include "GenICam/CLog.h"

#include "GenICam/GCException.h"

#include <log4cpp/Category.hh>
#include <log4cpp/OstreamAppender.hh>
#include <log4cpp/PatternLayout.hh>

#include <iostream>
#include <memory>
#include <mutex>

namespace GenICam {
namespace {

std::mutex& InitLock() {
    // A function-local static is constructed on first use, so the lock exists even when called
    // during other static initialisation.
    static std::mutex lock;
    return lock;
}
int initCount = 0;

}  // namespace

void CLog::Initialize() {
    std::lock_guard<std::mutex> guard(InitLock());
    if (initCount++ > 0)
        return;
    log4cpp::Category& root = log4cpp::Category::getRoot();
    // When the root already has appenders, none are added, but the priority below is still set on
    // the first call.
    if (root.getAllAppenders().empty()) {
        // log4cpp takes ownership of what it is handed.
        auto appender = std::make_unique<log4cpp::OstreamAppender>("console", &std::clog);
        auto layout = std::make_unique<log4cpp::PatternLayout>();
        layout->setConversionPattern("%d{%H:%M:%S.%l} %p %c: %m%n");
        appender->setLayout(layout.release());
        root.addAppender(appender.release());
    }
    root.setPriority(log4cpp::Priority::WARN);
}

void CLog::ShutDown() {
    std::lock_guard<std::mutex> guard(InitLock());
    // A ShutDown with no Initialize left is ignored; only the last one removes the appenders,
    // including any not installed here.
    if (initCount == 0 || --initCount > 0)
        return;
    log4cpp::Category::getRoot().removeAllAppenders();
}

bool CLog::IsInitialized() {
    std::lock_guard<std::mutex> guard(InitLock());
    return initCount > 0;
}

log4cpp::Category* CLog::GetLogger(const gcstring& name) {
    if (name.empty())
        GENICAM_THROW(RuntimeException, "A logger needs a name.");
    return &log4cpp::Category::getInstance(name.str());
}

}  // namespace GenICam
