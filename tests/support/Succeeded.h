#pragma once

#include <gtest/gtest.h>

#include "core/Result.h"

namespace mumblo::test {

// For EXPECT_TRUE(Succeeded(...)): a failure shows the result's message.
template <class T>
::testing::AssertionResult Succeeded(const Result<T>& result) {
    if (result.ok()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "failed: " << result.error();
}

}  // namespace mumblo::test
