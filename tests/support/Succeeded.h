// A Result as a test assertion: ASSERT_TRUE(succeeded(host.capture(shot))) fails with the
// reason the call gave.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Result.h"

namespace testing_support {

template <class T, class E>
::testing::AssertionResult succeeded(const engine::Result<T, E>& result) {
    if (result) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << result.error();
}

}  // namespace testing_support
