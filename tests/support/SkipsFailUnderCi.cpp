#include "support/SkipsFailUnderCi.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

class SkipFailsTest : public ::testing::EmptyTestEventListener
{
    // Called before the printer's OnTestEnd, so the test is reported as failed.
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (test.result()->Skipped()) {
            ADD_FAILURE() << "The test skipped under CI, which starts every service it needs";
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
