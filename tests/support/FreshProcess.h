// Checks of what a process does the first time, kept true however often a test program
// runs them (a whole run, --gtest_repeat): the checks run in a fresh process of the same
// program, which a threadsafe death test starts by executing the program again.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace testing_support {

// In the fresh process GoogleTest reports nothing itself and only the exit status and the
// standard error reach the running case: the failures go to the standard error, and the
// status tells whether there were any.
[[noreturn]] inline void exitWithTheCaseFailures()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed()) {
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                         part.message());
        }
    }
    std::fflush(stderr);
    std::_Exit(result->Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
}

}  // namespace testing_support

// Runs the checks (a function or lambda, its assertions as usual) in a fresh process of
// this program and fails the case with their messages when any of them failed. Variadic, so
// that a lambda's commas need no parentheses.
#define EXPECT_IN_A_FRESH_PROCESS(...)                                                          \
    do {                                                                                        \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                         \
        const auto freshProcessChecks = (__VA_ARGS__);                                          \
        EXPECT_EXIT(                                                                            \
            {                                                                                   \
                freshProcessChecks();                                                           \
                ::testing_support::exitWithTheCaseFailures();                                   \
            },                                                                                  \
            ::testing::ExitedWithCode(EXIT_SUCCESS), "");                                       \
    } while (0)
