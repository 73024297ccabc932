#pragma once

namespace mumblo::bench {

// The whole making and playing road, scripted, in this process: capture four sets, accept a
// sound, record, save, open and play. Prints the peak resident memory (VmHWM) afterwards.
int RunMemoryRoad();

}  // namespace mumblo::bench
