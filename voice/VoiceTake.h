#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/Talk.h"
#include "draft/LiveMouth.h"
#include "draft/MouthDraft.h"
#include "talk/Track.h"

namespace mumblo::voice {

constexpr int kCountdownSeconds = 3;

// One take from a microphone: keeps the samples (at most one minute), decides the live mouth tick
// by tick from the samples' own clock (tick t is decided once the sound up to t*50 ms + lookahead
// has come), and applies the keys: Z held forces the mouth open, 1..sets choose the set from the
// next tick decided.
class VoiceTake {
public:
    // `rate` in Hz (at least 1000); `sets` the talk's picture sets, 1 to 4.
    VoiceTake(int rate, int sets, draft::DraftSettings settings = {});
    ~VoiceTake();
    VoiceTake(VoiceTake&&) noexcept;
    VoiceTake& operator=(VoiceTake&&) noexcept;

    void push(std::span<const std::int16_t> samples);  // beyond the minute: dropped, full() true
    void forceOpen(bool held);
    void chooseSet(int set);  // ignored outside 1..sets
    int ticks() const;        // ticks decided so far, 0..1200
    bool full() const;
    Sample shown() const;  // the latest decided tick's sample ({First,1} before any)
    // What to show now, sooner than shown() (by about a tick and the lookahead): the mouth as the
    // draft of the sound heard so far has it at the newest sound (LiveMouth::openNow), open while Z
    // is held, in the set chosen last. It may differ from the tick decided later.
    Sample shownNow() const;
    double levelDb() const;
    int rate() const;
    const std::vector<std::int16_t>& sound() const;  // the samples kept
    // As performed live: ticks() samples; then, so that the track covers the kept sound, the tick
    // whose sound ended too soon to be decided (less than the lookahead came after it) in the set
    // chosen last, the mouth closed (open while Z is held).
    Track liveTrack() const;
    // The offline draft of the whole kept sound, each tick's set as performed, Z-forced ticks open.
    // The ticks past those performed take the set chosen last and Z as held last.
    Track draftTrack() const;
    // Ticks that the kept sound covers: ceil(duration / 50 ms), at most 1200.
    int soundTicks() const;

private:
    int rate_;
    int sets_;
    draft::DraftSettings settings_;
    std::unique_ptr<draft::LiveMouth> live_;
    std::vector<std::int16_t> sound_;
    bool full_ = false;
    bool held_ = false;
    int set_ = 1;
    Track liveTrack_;
    std::vector<bool> forced_;    // per decided tick: Z was held
    std::vector<float> scratch_;  // push()'s samples as -1..1
};

enum class TrackChoice { Draft, Live };

// Writes the take's sound as a 16-bit mono WAV file at `wavPath` (atomically: a temporary then a
// rename).
Result<> WriteTakeWave(const VoiceTake& take, const std::string& wavPath);

// Saves a talk at `mblPath`: `pictures` with `sets` sets, the chosen track, and the take's sound as
// the .mbs companion, by the same atomic writer and checks as the window's save. Refuses an empty
// take.
Result<> SaveTakeAsTalk(const VoiceTake& take, TrackChoice choice, const Talk& pictures,
                        const std::string& mblPath);

}  // namespace mumblo::voice
