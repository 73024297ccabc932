#pragma once

#include <cstdint>
#include <iosfwd>

namespace mumblo {

// A value that is either empty or a 16-bit signed integer. Compared with a number or with another
// SmallValue, an empty value counts as 0: it equals 0 and no other number, so an empty cell equals
// neither frame 1 nor 2. isEmpty() alone tells an empty value from one holding 0.
class SmallValue {
public:
    constexpr SmallValue() = default;
    constexpr SmallValue(std::int16_t value) : value_(value), empty_(false) {}

    static constexpr SmallValue empty() { return SmallValue(); }

    constexpr bool isEmpty() const { return empty_; }
    // The 16-bit integer it holds; 0 when empty.
    constexpr std::int16_t toInt() const { return value_; }

    // The next integer; an empty value counts as 0, so it becomes 1.
    SmallValue& operator++() {
        *this = SmallValue(static_cast<std::int16_t>(value_ + 1));
        return *this;
    }

    friend constexpr bool operator==(SmallValue a, int number) { return a.value_ == number; }
    friend constexpr bool operator==(SmallValue a, SmallValue b) { return a.value_ == b.value_; }

private:
    std::int16_t value_ = 0;  // always 0 while empty
    bool empty_ = true;
};

// "empty" or the number, so that a failed comparison reads as values.
std::ostream& operator<<(std::ostream& out, SmallValue value);

}  // namespace mumblo
