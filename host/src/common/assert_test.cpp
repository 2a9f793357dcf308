// Built as if for release: the invariant checks must not depend on NDEBUG.
#ifndef NDEBUG
#define NDEBUG
#endif

#include "common/assert.h"

#include <gtest/gtest.h>

#include <QString>
#include <csignal>

namespace zelta {
namespace {

class ZeltaAssert : public testing::Test {
protected:
    // The test program runs a QApplication with its own threads; a fresh
    // process per death test keeps the child from inheriting them mid-work.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ZeltaAssert, BrokenInvariantAbortsNamingWhyWhereAndWhat) {
    const QString scheme = QStringLiteral("https");
    EXPECT_EXIT(ZELTA_ASSERT(scheme == QLatin1String("zelta"), "pages come from our own scheme"),
                testing::KilledBySignal(SIGABRT),
                "assertion failed at .*assert_test\\.cpp:[0-9]+: pages come from our own scheme "
                "\\(scheme == QLatin1String\\(\"zelta\"\\)\\)");
}

TEST_F(ZeltaAssert, HoldingInvariantIsCheckedOnceAndGoesOn) {
    int checks = 0;
    ZELTA_ASSERT(++checks == 1, "the first check sees one");
    EXPECT_EQ(checks, 1);
}

}  // namespace
}  // namespace zelta
