// Built as if for release: the invariant checks must not depend on NDEBUG.
#ifndef NDEBUG
#define NDEBUG
#endif

#include "zelta/assert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace zelta {
namespace {

class ZeltaAssert : public testing::Test {
protected:
    // The suite's other tests leave threads behind; a fresh process per death
    // test keeps the child from inheriting them mid-work.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ZeltaAssert, BrokenInvariantAbortsNamingWhyWhereAndWhat) {
    const std::vector<int> routes{1, 2};
    EXPECT_EXIT(ZELTA_ASSERT(routes.size() == 3, "every route is registered once"),
                testing::KilledBySignal(SIGABRT),
                "assertion failed at .*assert_test\\.cpp:[0-9]+: every route is registered once "
                "\\(routes\\.size\\(\\) == 3\\)");
}

TEST_F(ZeltaAssert, HoldingInvariantIsCheckedOnceAndGoesOn) {
    int checks = 0;
    ZELTA_ASSERT(++checks == 1, "the first check sees one");
    EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace zelta
