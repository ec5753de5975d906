#include "support/SkipsFailUnderCi.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {
namespace {

// A skip that stands under CI: the test, and the reason it gives.
struct MeantSkip {
    std::string_view suite;
    std::string_view test;
    std::string_view reason;
};

// CI runs as an ordinary user, who cannot act as another user.
constexpr MeantSkip meantSkips[] = {
    {"OtherUsersSocketTest", "LeavesTheLaunchRunningAsTheInstance", "only root can play another user"},
    {"PrivateFolderTest", "AFolderOfAnotherUserIsNotUsedAndTheLaunchRunsAnyway",
        "only root can give a folder to another user"},
};

// "Instance/Suite" and "Test/3" of a parameterized test name the suite and the test.
std::string_view withoutInstance(std::string_view suite)
{
    const auto slash = suite.find('/');
    return slash == std::string_view::npos ? suite : suite.substr(slash + 1);
}

std::string_view withoutParameter(std::string_view test)
{
    return test.substr(0, test.find('/'));
}

// Why the test skipped, as it said.
std::string skipReason(const ::testing::TestResult& result)
{
    for (int index = 0; index < result.total_part_count(); ++index) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(index);
        if (part.skipped()) {
            return part.message();
        }
    }
    return {};
}

bool isMeant(const ::testing::TestInfo& test, const std::string& reason)
{
    for (const MeantSkip& meant : meantSkips) {
        if (withoutInstance(test.test_suite_name()) == meant.suite && withoutParameter(test.name()) == meant.test
            && reason == meant.reason) {
            return true;
        }
    }
    return false;
}

class SkipFailsTest : public ::testing::EmptyTestEventListener
{
    // Called before the printer's OnTestEnd, so the test is reported as failed.
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Skipped()) {
            return;
        }
        const std::string reason = skipReason(*test.result());
        if (!isMeant(test, reason)) {
            ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                          << " skipped under CI, which installs and starts everything the tests need: " << reason;
        }
    }
};

}  // namespace

void failSkippedTestsUnderCi()
{
    if (qgetenv("CI") == "true") {
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsTest);
    }
}

}  // namespace testing_support
