#pragma once

#include <QTimer>

#include "app/Ticker.h"

namespace mumblo {

// Ticks from a Qt timer (whose timeout the owner connects to the handler). Precise timing: a
// tick never comes before its time.
class QtTicker : public Ticker {
public:
    explicit QtTicker(QTimer& timer) : timer_(timer) { timer_.setTimerType(Qt::PreciseTimer); }

    void every(int intervalMs) override {
        timer_.setSingleShot(false);
        timer_.start(intervalMs);
    }
    void once(int delayMs) override {
        timer_.setSingleShot(true);
        timer_.start(delayMs);
    }
    void stop() override { timer_.stop(); }

private:
    QTimer& timer_;
};

}  // namespace mumblo
