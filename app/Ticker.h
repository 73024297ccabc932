#pragma once

namespace mumblo {

// A source of ticks on the window's thread, between handlers, never inside a running one. The
// handler it calls is wired once; this only says when. Implemented over a Qt timer by
// platform/QtTicker.
class Ticker {
public:
    virtual ~Ticker() = default;
    // Ticks every `intervalMs` from now on; intervals that pass while a handler runs yield one
    // tick when the thread is free.
    virtual void every(int intervalMs) = 0;
    // Ticks once, `delayMs` from now (not earlier), then no more until told again.
    virtual void once(int delayMs) = 0;
    // No more ticks.
    virtual void stop() = 0;
};

}  // namespace mumblo
