#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "core/Result.h"

namespace mumblo {

// Kinds by name in test failures.
inline void PrintTo(ErrorKind kind, std::ostream* out) {
    constexpr const char* kNames[] = {"NotFound", "NotRegularFile", "Damaged",
                                      "NoSpace",  "Permission",     "TooLarge",
                                      "Busy",     "Cancelled",      "Other"};
    *out << kNames[static_cast<int>(kind)];
}

}  // namespace mumblo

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
