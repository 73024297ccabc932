/*
 * Checks History<Track>, sizing each track by its samples. One test drives undo, redo and apply
 * from a table of steps, comparing the returned flag and the current pictures after each one. The
 * other fills a budget of ten full-length tracks with a hundred edits, then counts how far undo
 * reaches and which edit is the oldest left, and checks that one state bigger than the whole
 * budget is still kept.
 */
#include "talk/History.h"

#include <gtest/gtest.h>

#include <string>

#include "talk/Track.h"
#include "tests/support/TrackText.h"

namespace mumblo {
namespace {

using test::PicturesOf;
using test::TrackOf;

// A track's size is its sample count times sizeof(Sample), so the budget below can be given in
// whole tracks.
std::size_t BytesOf(const Track& track) {
    return track.size() * sizeof(Sample);
}

TEST(History, UndoAndRedoWalkTheEditsAndANewEditDropsWhatCouldBeRedone) {
    History<Track> history(TrackOf("...."), 1 << 20, BytesOf);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo());
    history.apply(TrackOf("o..."));
    history.apply(TrackOf("oo.."));
    history.apply(TrackOf("ooo."));
    // Each step: the action ('u' undo, 'r' redo, 'a' apply "...o"), whether it did something,
    // and the state after it.
    struct Step {
        char action;
        bool done;
        std::string state;
    };
    // The history starts as ...., o..., oo.., ooo.; the apply comes after undoing back to o..., so
    // it drops oo.. and ooo., the redo after it fails, and the last undo and redo move between
    // o... and ...o.
    const Step steps[] = {
        {'u', true, "oo.."},  {'u', true, "o..."},  {'r', true, "oo.."}, {'u', true, "o..."},
        {'u', true, "...."},  {'u', false, "...."}, {'r', true, "o..."}, {'a', true, "...o"},
        {'r', false, "...o"}, {'u', true, "o..."},  {'r', true, "...o"},
    };
    for (const Step& step : steps) {
        bool done = true;
        if (step.action == 'u') {
            done = history.undo();
        } else if (step.action == 'r') {
            done = history.redo();
        } else {
            history.apply(TrackOf("...o"));
        }
        EXPECT_EQ(done, step.done) << step.action << " to " << step.state;
        EXPECT_EQ(PicturesOf(history.current()), step.state) << step.action;
    }
}

TEST(History, MemoryStaysWithinTheBudgetByForgettingTheOldestStates) {
    const Track minute(kMaxTicks);
    const std::size_t budget = 10 * BytesOf(minute);
    History<Track> history(minute, budget, BytesOf);
    for (int edit = 1; edit <= 100; ++edit) {
        Track edited = minute;
        edited[static_cast<std::size_t>(edit)].picture = Picture::Second;
        history.apply(edited);
        EXPECT_LE(history.bytes(), budget);
    }
    int undone = 0;
    while (history.undo()) {
        ++undone;
    }
    // Every edited track has the same size, so ten states fit: edits 91 to 100, nine undos apart.
    EXPECT_EQ(undone, 9);
    // The oldest state kept is edit 91's.
    EXPECT_EQ(history.current()[91].picture, Picture::Second);
    // A single state larger than the budget is still kept.
    History<Track> small(minute, 1, BytesOf);
    small.apply(minute);
    EXPECT_FALSE(small.canUndo());
    EXPECT_EQ(small.current().size(), minute.size());
}

}  // namespace
}  // namespace mumblo
