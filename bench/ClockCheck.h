#pragma once

namespace mumblo::bench {

// Drives the real sampler and the real playback with the real 50 ms Qt timers for 200 ticks each
// and prints the mean, 99th percentile and worst deviation of the ticks and the drift at the end.
void RunClockCheck();

}  // namespace mumblo::bench
