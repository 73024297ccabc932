#pragma once

namespace mumblo::bench {

// Drives the real sampler and the real playback with the real Qt timers while a real sound plays,
// 1200 samples each (two minutes), and prints how late each sample was taken or shown against its
// moment of the sound: mean, 99th percentile, worst, and the drift fitted over the minute.
void RunClockCheck();

}  // namespace mumblo::bench
