#pragma once

#include <algorithm>
#include <cmath>

#include "core/Talk.h"

namespace mumblo::studio {

// Where ticks lie across a strip of pixels: tick t (from 1) covers x from left(t) up to
// left(t + 1), with `first` the tick at x = 0 and `pixelsPerTick` wide each.
struct TickScale {
    double pixelsPerTick = 4.0;
    int first = 1;

    double left(int tick) const { return (tick - first) * pixelsPerTick; }
    // The tick under pixel column `x`, within 1 to `length` (1 when empty).
    int tickAt(double x, int length) const {
        const int tick = first + static_cast<int>(std::floor(x / pixelsPerTick));
        return std::clamp(tick, 1, std::max(1, length));
    }
    // Milliseconds of sound at pixel column `x`.
    double msAt(double x) const { return ((first - 1) + x / pixelsPerTick) * kTickMs; }
    // The ticks a strip `width` pixels wide shows.
    int ticksShown(double width) const {
        return static_cast<int>(std::ceil(width / pixelsPerTick));
    }
    // Scrolls, keeping `tick` in view within `width` pixels; the first tick stays from 1.
    void reveal(int tick, double width) {
        const int shown = std::max(1, ticksShown(width) - 1);
        if (tick < first) {
            first = tick;
        } else if (tick >= first + shown) {
            first = tick - shown + 1;
        }
        first = std::max(1, first);
    }
};

}  // namespace mumblo::studio
