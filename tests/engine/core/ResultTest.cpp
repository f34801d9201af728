// Results: a value or the reason it is missing, as every failing call in the game returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Result.h"

namespace {

using engine::fail;
using engine::Result;

Result<int> half(int n) {
    if (n % 2 != 0) {
        return fail(std::to_string(n) + " is odd", EINVAL);
    }
    return n / 2;
}

// A reason travels up unchanged through a caller that cannot go on without the value.
Result<std::unique_ptr<int>> quarter(int n) {
    Result<int> h = half(n);
    if (!h) {
        return engine::Unexpected(std::move(h).error());
    }
    Result<int> q = half(*h);
    if (!q) {
        return engine::Unexpected(q.error());
    }
    return std::make_unique<int>(*q);
}

TEST(Result, HoldsTheValueOrTheReason) {
    const Result<int> four = half(8);
    ASSERT_TRUE(four);
    EXPECT_EQ(*four, 4);
    EXPECT_EQ(four.value_or(-1), 4);

    const Result<int> odd = half(7);
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(odd.error().message, "7 is odd");
    EXPECT_EQ(odd.error().code, EINVAL);
    EXPECT_EQ(odd.value_or(-1), -1);

    Result<std::unique_ptr<int>> moved = quarter(12);
    ASSERT_TRUE(moved);
    EXPECT_EQ(**moved, 3);
    const Result<std::unique_ptr<int>> halfway = quarter(6);
    ASSERT_FALSE(halfway);
    EXPECT_EQ(halfway.error().message, "3 is odd");
}

TEST(Result, OfNothingSaysOnlyWhetherItWorked) {
    Result<void> done;
    EXPECT_TRUE(done);
    done = fail("no room", ENOSPC);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().diskFull());
    EXPECT_FALSE(Result<void>(fail("denied", EACCES)).error().diskFull());
}

TEST(ResultDeathTest, ReadingTheWrongSideStopsTheGame) {
    EXPECT_DEATH((void)*half(3), "the value of a failure was read");
    EXPECT_DEATH((void)half(2).error(), "the error of a success was read");
}

}  // namespace
