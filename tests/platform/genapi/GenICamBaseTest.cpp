// Strings, exceptions, locks and loggers of the GenICam base layer.
#include <GenICam/CLog.h>
#include <GenICam/GCException.h>
#include <GenICam/GCString.h>
#include <GenICam/GCSynch.h>
#include <GenICam/GCUtilities.h>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

namespace {

using namespace GenICam;

static_assert(!std::is_base_of<std::exception, GenericException>::value,
              "GenICam exceptions are caught before standard ones and must not be standard ones");
// An AccessException is therefore caught by any LogicalErrorException handler.
static_assert(std::is_base_of<LogicalErrorException, AccessException>::value, "");

TEST(GcString, OrdersAndComparesBytewiseAndCaseSensitively) {
    std::map<gcstring, int> ordered{{"b", 2}, {"B", 1}, {"a", 3}};
    std::string keys;
    for (const auto& entry : ordered)
        keys += entry.first.c_str();
    // std::map orders by byte value, so 'B' (0x42) comes before 'a' and 'b'.
    EXPECT_EQ(keys, "Bab");
    EXPECT_TRUE(gcstring("abc") == "abc");
    EXPECT_FALSE(gcstring("abc") == "ABC");
    EXPECT_EQ((gcstring("ab") + "cd").size(), 4u);
    // A null pointer builds an empty string.
    EXPECT_TRUE(gcstring(nullptr).empty());
}

TEST(GcException, CarriesDescriptionTypeAndSourceLocation) {
    unsigned line = 0;
    try {
        // The line is taken one line above the throw, so the two lines must stay adjacent for the
        // check to hold.
        line = __LINE__ + 1;
        GENICAM_THROW(InvalidArgumentException, "Value %d of '%s' refused.", 7, "Width");
    } catch (const GenericException& e) {
        EXPECT_STREQ(e.GetDescription(), "Value 7 of 'Width' refused.");
        EXPECT_EQ(e.GetSourceLine(), line);
        EXPECT_NE(std::string(e.GetSourceFileName()).find("GenICamBaseTest.cpp"), std::string::npos);
        const std::string what = e.what();
        EXPECT_NE(what.find("Value 7 of 'Width' refused."), std::string::npos);
        EXPECT_NE(what.find("InvalidArgumentException"), std::string::npos);
        // what() must carry the description, the exception type name and the source line.
        EXPECT_NE(what.find(std::to_string(line)), std::string::npos);
        return;
    }
    FAIL() << "nothing thrown";
}

TEST(GcException, DescriptionsAreCutAt255CharactersAndArgumentsStayData) {
    const std::string longName(400, 'n');
    try {
        // The 400-character argument is cut to 255 characters in the description.
        GENICAM_THROW(RuntimeException, "%s", longName.c_str());
    } catch (const RuntimeException& e) {
        EXPECT_EQ(std::string(e.GetDescription()).size(), 255u);
    }
    try {
        // Conversion specifiers inside an argument are copied as text, not expanded.
        GENICAM_THROW(RuntimeException, "name: %s", "%s%n%x");
    } catch (const RuntimeException& e) {
        EXPECT_STREQ(e.GetDescription(), "name: %s%n%x");
    }
    GenericException plain("built directly");
    EXPECT_STREQ(plain.GetDescription(), "built directly");
}

TEST(GcUtilities, EnvironmentVariablesAreReadOrReportedMissing) {
    setenv("NIVRA_GENAPI_TEST_VAR", "value 1", 1);
    unsetenv("NIVRA_GENAPI_TEST_MISSING");
    gcstring value = "untouched";
    // A missing variable returns false and leaves the output untouched.
    EXPECT_FALSE(GetValueOfEnvironmentVariable("NIVRA_GENAPI_TEST_MISSING", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(GetValueOfEnvironmentVariable("NIVRA_GENAPI_TEST_VAR", value));
    EXPECT_EQ(value, "value 1");
}

TEST(GcLock, IsRecursiveAndExcludesOtherThreads) {
    CLock lock;
    AutoLock outer(lock);
    {
        // The lock is recursive, so the thread that holds it can take it again without blocking.
        AutoLock inner(lock);  // the same thread again
    }
    bool otherGotIt = true;
    // TryLock from another thread must fail while outer still holds the lock.
    std::thread([&] { otherGotIt = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
}

TEST(GcLog, LoggersAreNamedCategoriesThatWriteThroughLog4cpp) {
    CLog::Initialize();
    log4cpp::Category* logger = CLog::GetLogger("VeldoViewer.Misc");
    ASSERT_NE(logger, nullptr);
    // Asking again with the same name returns the same category pointer.
    EXPECT_EQ(logger, CLog::GetLogger("VeldoViewer.Misc"));
    auto appender = std::make_unique<log4cpp::StringQueueAppender>("capture");
    log4cpp::StringQueueAppender& capture = *appender;
    // The logger is given the appender by pointer; the test reads it through the reference kept
    // above.
    logger->addAppender(appender.release());
    // DEBUG priority lets the DEBUG message through to the appender.
    logger->setPriority(log4cpp::Priority::DEBUG);
    logger->log(log4cpp::Priority::DEBUG, "opened %s", "camera 1");
    ASSERT_EQ(capture.queueSize(), 1u);
    EXPECT_NE(capture.popMessage().find("opened camera 1"), std::string::npos);
    // An empty logger name is refused with RuntimeException.
    EXPECT_THROW(CLog::GetLogger(""), RuntimeException);
    EXPECT_TRUE(CLog::IsInitialized());
    CLog::ShutDown();
    EXPECT_FALSE(CLog::IsInitialized());
}

}  // namespace
