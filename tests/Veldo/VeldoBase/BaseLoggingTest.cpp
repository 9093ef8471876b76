// Base logging over named loggers: slots found without regard to case, the slot limit,
// levels mapped to priorities, and everything silent while logging is off. Each case runs in
// a process of its own, so the process-wide state starts fresh.
#include "BaseLogging.h"
#include "support/FreshProcess.h"

#include <GenICam/CLog.h>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/Priority.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <memory>
#include <string>

namespace {

// A name asked for while logging is off gets -1 and takes no slot. Veldo.Test then takes one slot
// and the loop takes kMaxLoggers - 1 more, which fills every slot. After that a new name gets -1,
// but names already registered are still found in any case.
TEST(BaseLogging, SlotsAreFoundWithoutRegardToCaseAndLimitedTo500) {
    EXPECT_IN_A_FRESH_PROCESS([] {
        EXPECT_EQ(Veldo::GetLoggerIndex("veldo.off"), -1) << "nothing registers while logging is off";
        Veldo::SetBaseLoggingEnabled(true);
        const int index = Veldo::GetLoggerIndex("Veldo.Test");
        ASSERT_GE(index, 0);
        EXPECT_EQ(Veldo::GetLoggerIndex("veldo.test"), index);
        EXPECT_EQ(Veldo::GetLoggerIndex(""), -1);
        EXPECT_EQ(Veldo::GetLoggerIndex(nullptr), -1);
        for (int i = 1; i < Veldo::kMaxLoggers; ++i)
            EXPECT_GE(Veldo::GetLoggerIndex(("l" + std::to_string(i)).c_str()), 0) << i;
        EXPECT_EQ(Veldo::GetLoggerIndex("one.too.many"), -1);
        EXPECT_EQ(Veldo::GetLoggerIndex("VELDO.TEST"), index) << "registered names are still found";
    });
}

TEST(BaseLogging, MessagesReachTheLoggerAtTheLevelsPriority) {
    EXPECT_IN_A_FRESH_PROCESS([] {
        Veldo::SetBaseLoggingEnabled(true);
        const int index = Veldo::GetLoggerIndex("veldo.capture");
        ASSERT_GE(index, 0);
        // The same named category is fetched so that messages logged through the slot land in this
        // appender's queue. release hands the appender to the category while capture keeps a
        // reference for reading, and NOTSET lets every priority through.
        log4cpp::Category* logger = GenICam::CLog::GetLogger("veldo.capture");
        auto appender = std::make_unique<log4cpp::StringQueueAppender>("capture");
        log4cpp::StringQueueAppender& capture = *appender;
        logger->addAppender(appender.release());
        logger->setPriority(log4cpp::Priority::NOTSET);
        struct Case {
            int level;
            int priority;
        };
        // Single-bit levels from 16 to 512 map to priorities 700 down to 200 in steps of 100. A
        // mixed level such as 48 (16 + 32) gets 800, log4cpp's NOTSET value.
        for (const Case& c : {Case{16, 700}, Case{32, 600}, Case{64, 500}, Case{128, 400}, Case{256, 300},
                              Case{512, 200}, Case{48, 800}}) {
            EXPECT_EQ(Veldo::BaseLogPriority(c.level), c.priority) << c.level;
        }
        EXPECT_TRUE(Veldo::LogMessage(index, Veldo::BaseLogWarning, "camera %s lost", "X1"));
        ASSERT_EQ(capture.queueSize(), 1u);
        EXPECT_NE(capture.popMessage().find("camera X1 lost"), std::string::npos);
        // These are refused: a negative index, a null format, and slot 499, which no name has
        // taken in this process.
        EXPECT_FALSE(Veldo::LogMessage(-1, Veldo::BaseLogWarning, "x"));
        EXPECT_FALSE(Veldo::LogMessage(index, Veldo::BaseLogWarning, nullptr));
        EXPECT_FALSE(Veldo::LogMessage(499, Veldo::BaseLogWarning, "free slot"));

        // While logging is off a message returns false and reaches nothing. Once logging is on
        // again the same index works, and since the first message was popped, the queue holds only
        // "on again".
        Veldo::SetBaseLoggingEnabled(false);
        EXPECT_FALSE(Veldo::LogMessage(index, Veldo::BaseLogWarning, "off"));
        Veldo::SetBaseLoggingEnabled(true);
        EXPECT_TRUE(Veldo::LogMessage(index, Veldo::BaseLogWarning, "on again"));
        EXPECT_EQ(capture.queueSize(), 1u);
    });
}

TEST(BaseLogging, TheBaseLoggerLookedUpWhileOffStaysUnavailable) {
    EXPECT_IN_A_FRESH_PROCESS([] {
        // The base logger's index is looked up once. The -1 found while logging is off is kept
        // after it is turned on, so messages sent to it are dropped.
        EXPECT_EQ(Veldo::GetBaseLoggerIndex(), -1);
        Veldo::SetBaseLoggingEnabled(true);
        EXPECT_EQ(Veldo::GetBaseLoggerIndex(), -1) << "the first answer is kept";
        EXPECT_FALSE(Veldo::LogMessage(Veldo::GetBaseLoggerIndex(), Veldo::BaseLogError, "dropped"));
    });
}

}  // namespace
