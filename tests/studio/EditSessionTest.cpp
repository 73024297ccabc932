/*
 * Checks the studio's edit session against a talk built by the test builder. Each test wraps a
 * Talk in an EditSession and drives it only through the session's public calls: selecting ticks,
 * marking pictures and sets, nudging, replacing the track or a picture, and undoing and redoing.
 * It then compares the track text, the encoded file bytes or the stored pixels. The modified flag
 * is checked against the point last marked saved, so undo and redo can move a session into or out
 * of the saved state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "studio/EditSession.h"
#include "talk/TalkFile.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TalkBuilder.h"
#include "tests/support/TrackText.h"

namespace mumblo::studio {
namespace {

// A talk of `spans` as a Talk of its own (the builder makes the window's whole state).
std::unique_ptr<Talk> MakeTalk(const std::vector<test::TrackSpan>& spans, int captured) {
    // Going through a const Talk& copies only the Talk part of what the builder returns, so the
    // session owns a plain Talk of its own.
    return std::make_unique<Talk>(static_cast<const Talk&>(*test::MakeTalk(spans, captured)));
}
using test::PicturesOf;
using test::SetsOf;
using test::Succeeded;

std::vector<std::uint8_t> Encoded(const Talk& talk) {
    // The buffer is made the full file size before encoding, so two encodings always have equal
    // length and can be compared byte by byte.
    std::vector<std::uint8_t> bytes(talkfile::kFileSize);
    talkfile::EncodeTalk(talk, bytes);
    return bytes;
}

std::unique_ptr<Talk> TwentyTicks() {
    // Two spans of ten ticks make twenty ticks in all, with two sets captured. The tests below
    // count on exactly twenty.
    std::unique_ptr<Talk> talk = MakeTalk({{10, 1, 1}, {10, 2, 2}}, 2);
    // A cell naming no picture keeps the one before it: shown closed, written empty.
    talk->TalkTrack(TrackRow::Frame, 4) = SmallValue::empty();
    return talk;
}

TEST(EditSession, SavesOnlyTheCellsAnEditChangedAndUndoGivesBackTheBytes) {
    std::unique_ptr<Talk> opened = TwentyTicks();
    const std::vector<std::uint8_t> original = Encoded(*opened);
    EditSession session(std::move(opened), "talk.mbl");
    EXPECT_FALSE(session.modified());

    session.select(3, 6);
    ASSERT_TRUE(Succeeded(session.markPicture(Picture::Second)));
    EXPECT_TRUE(session.modified());
    const std::vector<std::uint8_t> marked = Encoded(*session.talkToSave());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (original[i] != marked[i]) {
            // Turns each differing byte into its 1-based record number. Bytes 0 to kRecordSize-1
            // fall in record 1.
            changed.push_back(i / talkfile::kRecordSize + 1);
        }
    }
    // The loop visits bytes in order, so all the numbers for one record sit next to each other,
    // and std::unique leaves each record once.
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // The frame cells of ticks 3 to 6 (records 2t + 1), nothing else.
    EXPECT_EQ(changed, (std::vector<std::size_t>{7, 9, 11, 13}));

    // Undoing the only edit returns to the state the session opened with, which counts as
    // unmodified and encodes to the same bytes.
    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(session.modified());
    EXPECT_EQ(Encoded(*session.talkToSave()), original);
    ASSERT_TRUE(session.redo());
    EXPECT_TRUE(session.modified());
    // After markSaved, the saved point is the redone state, so stepping back from it with undo
    // makes the session modified again.
    session.markSaved("talk.mbl");
    EXPECT_FALSE(session.modified());
    ASSERT_TRUE(session.undo());
    EXPECT_TRUE(session.modified()) << "the state saved is the marked one";
}

TEST(EditSession, EditsTheSelectionOrEverythingAndRefusesWithoutAStep) {
    EditSession session(TwentyTicks());
    ASSERT_TRUE(Succeeded(session.markSet(2)));  // nothing selected: every tick
    EXPECT_EQ(SetsOf(session.track()), std::string(20, '2'));

    // select(18, 3) covers ticks 3 to 18. Ticks 19 and 20 keep their open picture, as the expected
    // text shows.
    session.select(18, 3);  // ends in either order
    ASSERT_TRUE(Succeeded(session.markPicture(Picture::First)));
    EXPECT_EQ(PicturesOf(session.track()), std::string(18, '.') + "oo");

    const Result<> refused = session.markSet(3);  // the talk has two sets
    EXPECT_FALSE(refused.ok());
    // The two undos take back markPicture and then markSet. If the refused markSet(3) had pushed a
    // step, canUndo would still be true.
    ASSERT_TRUE(session.undo());
    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(session.canUndo()) << "the refused edit made no step";

    session.clearSelection();
    // With no selection the nudge moves the whole track. Ten closed then ten open, shifted one
    // tick later, gives eleven closed and nine open.
    ASSERT_TRUE(Succeeded(session.nudge(1)));
    EXPECT_EQ(PicturesOf(session.track()), std::string(11, '.') + std::string(9, 'o'));
}

TEST(EditSession, ShiftArrowsStretchTheSelectionFromWhereItBegan) {
    EditSession session(TwentyTicks());
    struct Step {
        int ticks;
        TickRange expected;
        int playhead;
    };
    // Setting the playhead fixes the anchor that every later extendSelection stretches from.
    session.setPlayhead(10);
    const Step steps[] = {
        {+1, {10, 11}, 11}, {+1, {10, 12}, 12}, {-3, {9, 10}, 9}, {-20, {1, 10}, 1}};
    for (const Step& step : steps) {
        session.extendSelection(step.ticks);
        ASSERT_TRUE(session.selection());
        EXPECT_EQ(*session.selection(), step.expected) << "after " << step.ticks;
        EXPECT_EQ(session.playhead(), step.playhead);
    }
    session.selectAll();
    EXPECT_EQ(*session.selection(), (TickRange{1, 20}));

    // A shorter track (an undoable replacement) pulls the playhead and selection in with it.
    session.setPlayhead(20);
    // A four-tick track clamps both the selection (1..20 becomes 1..4) and the playhead (20
    // becomes 4).
    session.replaceTrack(test::TrackOf("...."));
    EXPECT_EQ(*session.selection(), (TickRange{1, 4}));
    EXPECT_EQ(session.playhead(), 4);
}

TEST(EditSession, AThousandEditsStayUndoableWithinTheBudget) {
    // A single span as long as the longest track, so each of the edits below can select 100 ticks
    // anywhere in it.
    EditSession session(MakeTalk({{kMaxTicks, 1, 1}}, 1));
    for (int edit = 0; edit < 1000; ++edit) {
        session.select(edit + 1, edit + 100);
        ASSERT_TRUE(session.markPicture(edit % 2 ? Picture::First : Picture::Second).ok());
    }
    // 20 << 20 is 20,971,520 bytes, the budget the whole history of a thousand edits must stay
    // within.
    EXPECT_LE(session.historyBytes(), std::size_t{20} << 20);
    int undone = 0;
    while (session.undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, 1000);
    // Undoing all thousand edits gives back the all-closed track, so no step was dropped to stay
    // within the budget.
    EXPECT_EQ(PicturesOf(session.track()), std::string(kMaxTicks, '.'));
}

TEST(EditSession, AReplacedPictureIsSavedAndUndone) {
    EditSession session(MakeTalk({{4, 1, 1}}, 1));
    const std::int32_t before = session.frame(2, 1)[0];
    // 160000 pixels is one full 400 by 400 frame. Writing set 2 into a one-set talk raises the set
    // count to 2.
    ASSERT_TRUE(Succeeded(session.replaceFrame(2, 1, FramePixels(160000, 0x123456))));
    EXPECT_EQ(session.frame(2, 1)[0], 0x123456);
    EXPECT_EQ(session.setCount(), 2);
    const std::unique_ptr<Talk> saved = session.talkToSave();
    EXPECT_EQ(saved->PictureStore(2, 1, 400, 400), 0x123456);
    EXPECT_EQ(saved->SetCount.toInt(), 2);
    // A ten-pixel frame is not a full frame, so the session refuses it.
    EXPECT_FALSE(session.replaceFrame(1, 1, FramePixels(10)).ok());
    // One undo restores both the old pixel and the set count of one.
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(session.frame(2, 1)[0], before);
    EXPECT_EQ(session.setCount(), 1);
}

}  // namespace
}  // namespace mumblo::studio
