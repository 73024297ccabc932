#pragma once

#include <string>
#include <vector>

#include "app/Ticker.h"

namespace mumblo::test {

// Remembers how it was told to tick: "every 50", "once 17", "stop"; `ms` and `active` hold the
// last order.
class FakeTicker : public Ticker {
public:
    void every(int intervalMs) override { record("every", intervalMs, true); }
    void once(int delayMs) override { record("once", delayMs, true); }
    void stop() override { record("stop", 0, false); }

    std::string last() const { return orders.empty() ? "" : orders.back(); }

    std::vector<std::string> orders;
    bool active = false;
    int ms = 0;

private:
    void record(const char* what, int ms, bool on) {
        orders.push_back(on ? std::string(what) + " " + std::to_string(ms) : what);
        active = on;
        this->ms = ms;
    }
};

}  // namespace mumblo::test
