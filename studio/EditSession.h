#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "core/Talk.h"
#include "talk/History.h"
#include "talk/Timeline.h"
#include "talk/Track.h"

namespace mumblo::studio {

// The bytes of undo history the studio keeps: far more than 1,000 track edits need (about 10 KB
// each), while a picture replaced costs 640 KB of it.
constexpr std::size_t kHistoryBudgetBytes = 16u << 20;

// A range of ticks, both ends included, counted from 1.
struct TickRange {
    int from = 1;
    int to = 1;
    int length() const { return to - from + 1; }
    bool operator==(const TickRange&) const = default;
};

// One frame's 160,000 colours (0x00BBGGRR), rows then columns.
using FramePixels = std::vector<std::int32_t>;

// One state of the edited talk, as the history keeps it: the track, and the frames replaced since
// the talk was opened (none for a frame as opened). Frames are shared between states.
struct EditState {
    Track track;
    std::array<std::shared_ptr<const FramePixels>, kSetCount * kFrameCount> frames;
    int setCount = 0;
    std::uint64_t serial = 0;  // tells states apart: each edit makes a new one
    // Frames that this state replaced (not shared with the state before it): what it costs.
    std::uint8_t framesIntroduced = 0;
    // The sound in place of the opened talk's (a take from the microphone); none: the talk's own.
    std::shared_ptr<const std::string> sound;
};

std::size_t BytesOf(const EditState& state);

// An opened talk under edit: its history of states, the selection and the playhead. Plain: it
// shows nothing and asks nothing. Every edit is one step of the history, so it can be undone and
// redone; a refused edit changes nothing.
class EditSession {
public:
    // `talk` as opened (or made); it becomes the saved state.
    explicit EditSession(std::unique_ptr<Talk> talk, std::string path = {});

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    const Talk& opened() const { return *talk_; }
    // The sound of the state now: the opened talk's, or the one a take put in its place.
    const std::string& soundPath() const;

    const Track& track() const { return history_.current().track; }
    int length() const { return static_cast<int>(track().size()); }
    int setCount() const { return history_.current().setCount; }
    // What tick `tick` shows (1 to length()); set 1 closed outside the track.
    Sample sampleAt(int tick) const;
    // The colours of (set 1..4, frame 1..2) as edited now.
    const std::int32_t* frame(int set, int frame) const;
    // The replaced pictures behind frame(): null for a frame as opened. Holding it keeps those
    // colours (and so the address frame() gives) alive.
    std::shared_ptr<const FramePixels> replacedFrame(int set, int frame) const;

    // The playhead: a tick from 1 to max(1, length()).
    int playhead() const { return playhead_; }
    void setPlayhead(int tick);
    // The selection, when any; always within the track.
    const std::optional<TickRange>& selection() const { return selection_; }
    void select(int from, int to);  // clamped to the track, ends in either order
    void selectAll();
    void clearSelection() {
        selection_.reset();
        anchor_.reset();
    }
    // Shift+arrow: moves the playhead by `ticks` and stretches the selection from where it began
    // (the playhead when there was none) to it.
    void extendSelection(int ticks);
    // The selection, or the whole track when nothing is selected; none for an empty track.
    std::optional<TickRange> selectionOrAll() const;

    // Edits of the selection (or of the whole track without one).
    Result<> markPicture(Picture picture);
    Result<> markSet(int set);
    Result<> nudge(int ticks);
    Result<> holdAtLeast(int ticks);
    // A new track in place of the current one (a whole draft, retimed cues, a punch-in's result).
    void replaceTrack(Track track);
    // The ticks of the range taken from `source` (a draft of the whole sound); ticks `source` does
    // not reach keep what they show.
    Result<> spliceFrom(const Track& source, TickRange range);
    // A new sound (a wave file that must stay while the history can come back to this state) with
    // its track, as one edit: undoing it gives back the sound and the track before.
    void replaceSound(std::string path, Track track);
    // Replaces one frame's pictures (400 x 400 colours).
    Result<> replaceFrame(int set, int frame, FramePixels pixels);

    bool undo();
    bool redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    std::size_t historyBytes() const { return history_.bytes(); }

    // Whether the state now differs from the one last saved (or opened).
    bool modified() const { return history_.current().serial != savedSerial_; }
    // The state now has been saved under `path`.
    void markSaved(std::string path);
    // The state now is saved nowhere (a talk just made): modified() until it is.
    void markUnsaved() { savedSerial_ = kNoState; }

    // The talk to save: the talk as opened, with every cell that shows differently now rewritten,
    // so that cells of ticks an edit did not change keep their bytes (an edit undone writes back
    // the file as it was). Frames replaced are copied in; the sound is soundPath().
    std::unique_ptr<Talk> talkToSave() const;

private:
    void apply(EditState state);
    // Applies `edit` to the selection (all ticks when nothing is selected) as one step of history.
    Result<> editSelection(const std::function<Result<Track>(const Track&, TickRange)>& edit);
    void clampToTrack();

    std::unique_ptr<Talk> talk_;
    Track openedTrack_;  // the opened talk's track as the timeline shows it
    std::string path_;
    History<EditState> history_;
    std::uint64_t nextSerial_ = 1;
    static constexpr std::uint64_t kNoState = ~std::uint64_t{0};
    std::uint64_t savedSerial_ = 0;
    int playhead_ = 1;
    std::optional<TickRange> selection_;
    std::optional<int> anchor_;  // where a Shift+arrow selection began
};

}  // namespace mumblo::studio
