/*
 * Keeps an opened talk's edits as an undoable history of EditState values, and turns the current
 * state back into a talk to save. Each edit copies the current state, changes its track, frames,
 * set count or sound, and hands it to apply. apply stamps a fresh serial, marks the frame slots
 * the state newly introduced so that BytesOf can price it against the history budget, and pulls
 * the playhead and selection back inside the track. Undo and redo step through the History and
 * clamp the same way. talkToSave starts from a copy of the opened talk and rewrites only what the
 * current state changed.
 */
#include "studio/EditSession.h"

#include <algorithm>
#include <cstring>

#include "talk/TrackEdits.h"

namespace mumblo::studio {

namespace {

// The size of one frame's colours, used both to price a replaced frame and to copy it into the
// talk.
constexpr std::size_t kFrameBytes = sizeof(std::int32_t) * PictureStoreArray::kFrameElements;

// Set-major slot of a 1-based set and frame. For example, set 2 frame 1 is slot kFrameCount.
std::size_t FrameSlot(int set, int frame) {
    return static_cast<std::size_t>((set - 1) * kFrameCount + (frame - 1));
}

}  // namespace

// Prices a state as itself plus its track's capacity, plus one frame for each bit in
// framesIntroduced. Frames shared with the state before it are therefore not counted again.
std::size_t BytesOf(const EditState& state) {
    std::size_t bytes = sizeof(EditState) + state.track.capacity() * sizeof(Sample);
    for (std::size_t slot = 0; slot < state.frames.size(); ++slot) {
        if ((state.framesIntroduced >> slot) & 1u) {
            bytes += kFrameBytes;
        }
    }
    return bytes;
}

// The first state has serial 0, the same as savedSerial_, so modified() is false until the first
// edit. It holds no replaced frames and no sound of its own.
EditSession::EditSession(std::unique_ptr<Talk> talk, std::string path)
    : talk_(std::move(talk)),
      openedTrack_(TrackOfTalk(*talk_)),
      path_(std::move(path)),
      history_(EditState{openedTrack_, {}, talk_->SetCount.toInt(), 0, 0, nullptr},
               kHistoryBudgetBytes, BytesOf) {}

// Ticks outside 1..length() give a default Sample.
Sample EditSession::sampleAt(int tick) const {
    if (tick < 1 || tick > length()) {
        return {};
    }
    return track()[static_cast<std::size_t>(tick - 1)];
}

const std::string& EditSession::soundPath() const {
    const std::shared_ptr<const std::string>& sound = history_.current().sound;
    // A null sound means no take replaced the talk's own sound.
    return sound ? *sound : talk_->SoundPath;
}

const std::int32_t* EditSession::frame(int set, int frame) const {
    const auto& replaced = history_.current().frames[FrameSlot(set, frame)];
    // Points into the shared replaced pixels when there are any, else into the talk's picture
    // store.
    return replaced ? replaced->data() : talk_->PictureStore.frameData(set, frame);
}

std::shared_ptr<const FramePixels> EditSession::replacedFrame(int set, int frame) const {
    return history_.current().frames[FrameSlot(set, frame)];
}

void EditSession::setPlayhead(int tick) {
    // For example, with an empty track any tick gives 1; with 30 ticks, tick 45 gives 30.
    playhead_ = std::clamp(tick, 1, std::max(1, length()));
}

void EditSession::select(int from, int to) {
    if (length() == 0) {
        clearSelection();
        return;
    }
    if (from > to) {
        std::swap(from, to);
    }
    // For example, select(40, 5) on a 30-tick track selects 5 to 30.
    selection_ = TickRange{std::clamp(from, 1, length()), std::clamp(to, 1, length())};
}

void EditSession::selectAll() {
    // The anchor is dropped so that a later Shift+arrow starts from this selection, not from an
    // older anchor.
    anchor_.reset();
    select(1, length());
}

void EditSession::extendSelection(int ticks) {
    if (length() == 0) {
        return;
    }
    if (!anchor_) {
        // The anchor is the selection end away from the playhead. For example, with 10..20
        // selected and the playhead at 10, the anchor is 20; extending by -3 moves the playhead to
        // 7 and selects 7..20.
        anchor_ = selection_ ? (playhead_ == selection_->from ? selection_->to : selection_->from)
                             : playhead_;
    }
    setPlayhead(playhead_ + ticks);
    select(*anchor_, playhead_);
}

std::optional<TickRange> EditSession::selectionOrAll() const {
    if (selection_) {
        return selection_;
    }
    if (length() == 0) {
        return std::nullopt;
    }
    return TickRange{1, length()};
}

void EditSession::apply(EditState state) {
    // A fresh serial makes each applied state differ from the saved one, even if its content
    // matches.
    state.serial = nextSerial_++;
    const EditState& before = history_.current();
    state.framesIntroduced = 0;
    for (std::size_t slot = 0; slot < state.frames.size(); ++slot) {
        // Shared pointers are compared, not pixels, so frames carried over from the state before
        // cost nothing in the budget.
        if (state.frames[slot] && state.frames[slot] != before.frames[slot]) {
            state.framesIntroduced =
                static_cast<std::uint8_t>(state.framesIntroduced | (1u << slot));
        }
    }
    history_.apply(std::move(state));
    clampToTrack();
}

void EditSession::clampToTrack() {
    // After an edit or undo shortens the track, the playhead is clamped. The selection is cut at
    // the new end, or dropped when it starts beyond it.
    setPlayhead(playhead_);
    if (selection_) {
        if (length() == 0 || selection_->from > length()) {
            clearSelection();
        } else {
            selection_->to = std::min(selection_->to, length());
        }
    }
}

namespace {
Failure NothingToEdit() {
    return Failure("the talk has no ticks to edit");
}
}  // namespace

Result<> EditSession::editSelection(
    const std::function<Result<Track>(const Track&, TickRange)>& edit) {
    // Every refusal returns before apply, so a refused edit leaves the history unchanged.
    const std::optional<TickRange> range = selectionOrAll();
    if (!range) {
        return NothingToEdit();
    }
    Result<Track> edited = edit(track(), *range);
    if (!edited.ok()) {
        return edited.why();
    }
    EditState state = history_.current();
    state.track = std::move(edited.value());
    apply(std::move(state));
    return {};
}

Result<> EditSession::markPicture(Picture picture) {
    return editSelection([picture](const Track& track, TickRange range) {
        return SetPicture(track, range.from, range.to, picture);
    });
}

Result<> EditSession::markSet(int set) {
    if (set < 1 || set > kSetCount) {
        return Failure("there is no set " + std::to_string(set));
    }
    // With a set count of 2, markSet(3) is refused. With a set count of 0, set 1 is still allowed.
    if (set > std::max(1, setCount())) {
        return Failure("the talk has no set " + std::to_string(set));
    }
    return editSelection([set](const Track& track, TickRange range) {
        return SetSet(track, range.from, range.to, set);
    });
}

Result<> EditSession::nudge(int ticks) {
    return editSelection([ticks](const Track& track, TickRange range) {
        return Nudge(track, ticks, range.from, range.to);
    });
}

Result<> EditSession::holdAtLeast(int ticks) {
    const std::optional<TickRange> range = selectionOrAll();
    if (!range) {
        return NothingToEdit();
    }
    // The hold works on the range alone, so that runs outside it stay as they are.
    Track part(track().begin() + (range->from - 1), track().begin() + range->to);
    HoldAtLeast(part, ticks);
    EditState state = history_.current();
    std::copy(part.begin(), part.end(), state.track.begin() + (range->from - 1));
    // When the hold changed nothing, no history step is added, so modified() and undo stay as they
    // were.
    if (state.track == track()) {
        return {};
    }
    apply(std::move(state));
    return {};
}

void EditSession::replaceTrack(Track track) {
    // Tracks longer than kMaxTicks are cut to it.
    if (track.size() > static_cast<std::size_t>(kMaxTicks)) {
        track.resize(static_cast<std::size_t>(kMaxTicks));
    }
    EditState state = history_.current();
    state.track = std::move(track);
    apply(std::move(state));
}

void EditSession::replaceSound(std::string path, Track track) {
    if (track.size() > static_cast<std::size_t>(kMaxTicks)) {
        track.resize(static_cast<std::size_t>(kMaxTicks));
    }
    EditState state = history_.current();
    state.track = std::move(track);
    // The path lives behind a shared pointer, so later states that copy this one share it.
    state.sound = std::make_shared<const std::string>(std::move(path));
    apply(std::move(state));
}

Result<> EditSession::spliceFrom(const Track& source, TickRange range) {
    // The range must lie in the current track. Only ticks that `source` reaches are copied: for
    // range 50..80 with a 60-tick source, ticks 50 to 60 change.
    if (range.from < 1 || range.to > length() || range.from > range.to) {
        return Failure("the ticks " + std::to_string(range.from) + " to " +
                       std::to_string(range.to) + " do not lie within the talk");
    }
    EditState state = history_.current();
    const int reach = std::min(range.to, static_cast<int>(source.size()));
    for (int tick = range.from; tick <= reach; ++tick) {
        state.track[static_cast<std::size_t>(tick - 1)] =
            source[static_cast<std::size_t>(tick - 1)];
    }
    apply(std::move(state));
    return {};
}

Result<> EditSession::replaceFrame(int set, int frame, FramePixels pixels) {
    // Checked before any state is copied, so a wrong set, frame or size changes nothing.
    if (set < 1 || set > kSetCount || frame < 1 || frame > kFrameCount ||
        pixels.size() != static_cast<std::size_t>(PictureStoreArray::kFrameElements)) {
        return Failure("no such picture, or not 400 x 400");
    }
    EditState state = history_.current();
    state.frames[FrameSlot(set, frame)] = std::make_shared<const FramePixels>(std::move(pixels));
    // A set captured beyond the last one makes the sets up to it count.
    state.setCount = std::max(state.setCount, set);
    apply(std::move(state));
    return {};
}

bool EditSession::undo() {
    const bool undone = history_.undo();
    // An undo can change the track's length, so the playhead and selection are clamped again.
    clampToTrack();
    return undone;
}

bool EditSession::redo() {
    const bool redone = history_.redo();
    clampToTrack();
    return redone;
}

void EditSession::markSaved(std::string path) {
    path_ = std::move(path);
    // Recording the current serial makes modified() false until the next edit, and false again
    // whenever undo or redo returns to this state.
    savedSerial_ = history_.current().serial;
}

std::unique_ptr<Talk> EditSession::talkToSave() const {
    auto talk = std::make_unique<Talk>(*talk_);
    const EditState& state = history_.current();
    talk->SoundPath = soundPath();
    const Track& now = state.track;
    const int openedLength = static_cast<int>(openedTrack_.size());
    const int newLength = static_cast<int>(now.size());
    // When the length is unchanged, only ticks that differ from the opened track are written, so
    // every other cell keeps its bytes.
    if (newLength != openedLength) {
        // A track of another length is written whole, with empty cells after it.
        PutTrack(now, *talk);
    } else {
        for (int tick = 1; tick <= newLength; ++tick) {
            const auto i = static_cast<std::size_t>(tick - 1);
            if (now[i] == openedTrack_[i]) {
                continue;
            }
            talk->TalkTrack(TrackRow::Frame, tick) = static_cast<std::int16_t>(now[i].picture);
            talk->TalkTrack(TrackRow::Set, tick) = static_cast<std::int16_t>(now[i].set);
        }
    }
    for (int set = 1; set <= kSetCount; ++set) {
        for (int frame = 1; frame <= kFrameCount; ++frame) {
            // Only replaced frames are copied; the others stay as opened.
            if (const auto& replaced = state.frames[FrameSlot(set, frame)]) {
                std::memcpy(talk->PictureStore.frameData(set, frame), replaced->data(),
                            kFrameBytes);
            }
        }
    }
    // The set count is written only when it differs, so the opened field is otherwise left
    // untouched.
    if (state.setCount != talk->SetCount.toInt()) {
        talk->SetCount = static_cast<std::int16_t>(state.setCount);
    }
    return talk;
}

}  // namespace mumblo::studio
