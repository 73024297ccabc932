/*
 * Runs the cue commands of mumblo-talk inside the test process and checks what they do to talk
 * files on disk. RunTool builds the same command line the tool parses and turns parse errors and
 * command failures into an exit status and a message. The fixture writes talks into a temporary
 * folder with writeTalk. playedTrack reads them back through a TalkPlayer wired to fakes, so each
 * test can compare the track the window would actually show. The tests cover writing cues and
 * reading them back, retiming, nudging, aligning against a companion sound and drafting, plus
 * refusals that must leave the talk's bytes exactly as they were.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandFailure.h"
#include "cli/Commands.h"
#include "talk/TalkFile.h"
#include "talk/TalkPlayer.h"
#include "talk/Track.h"
#include "tests/support/FakeTicker.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListedFakes.h"
#include "tests/support/RecordingSoundPlayer.h"
#include "tests/support/ScriptedMessageBoxes.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TrackText.h"

namespace mumblo {
namespace {

using test::PicturesOf;
using test::SetsOf;
using test::TempFolder;
using test::TrackOf;

// The result of one run; message stays empty when the command succeeds.
struct Outcome {
    int status = 0;       // as mumblo-talk exits: 0 done, 1 failed, 2 bad usage
    std::string message;  // the failure's line
};

// Runs the cue commands of mumblo-talk in this process.
Outcome RunTool(std::vector<std::string> args) {
    CLI::App app{"", cli::kProgramName};
    // Exactly one subcommand is required, so every args list must start with a command name.
    app.require_subcommand(1);
    cli::AddCueCommands(app);
    cli::AddMakeCommands(app);
    // CLI11 takes argv[0] as the program name, so the name goes in front of the caller's
    // arguments.
    args.insert(args.begin(), cli::kProgramName);
    // argv points into the strings owned by args, which lives until parse returns; data() gives
    // the non-const char* that parse expects.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // Commands run during parse, so their CommandFailure surfaces here with its own status, 1 or 2
    // in the refusal cases. Plain parse errors always map to the usage status.
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        return {cli::kExitUsage, e.what()};
    } catch (const cli::CommandFailure& e) {
        return {e.status(), e.what()};
    }
    return {cli::kExitSuccess, ""};
}

// Each test gets a fresh TempFolder, so file names such as talk.mbl can be reused across tests.
class CueCommandsTest : public ::testing::Test {
protected:
    // Writes a talk with two captured sets, a marked pixel and `track`; returns its path.
    std::string writeTalk(const std::string& name, const Track& track) {
        auto talk = std::make_unique<AppState>();
        // Two sets and one marked picture-store value give playedTrack something besides the track
        // to check, proving that commands which rewrite the track keep the rest of the talk.
        talk->SetCount = 2;
        talk->PictureStore(2, 2, 7, 9) = 0x00123456;
        PutTrack(track, *talk);
        // This is EXPECT rather than ASSERT because the helper must still return the path; a write
        // failure shows up as a test failure instead.
        EXPECT_TRUE(test::Succeeded(WriteTalkFile(*talk, folder.file(name))));
        return folder.file(name);
    }

    // The track of a talk file, checked to open and play in the window as it reads: every tick
    // shows its sample, and the talk ends at its length.
    Track playedTrack(const std::string& name) {
        auto state = std::make_unique<AppState>();
        test::RecordingSoundPlayer sound;
        test::ListedScreens screens{*state};
        test::ListedFrames frames;
        test::FakeTicker stepper;
        TalkPlayer player{*state, sound, screens, frames, stepper};
        // Clicking the file entry is how the window opens a talk; index 0 with the folder and name
        // selects this file.
        EXPECT_TRUE(player.click({0, folder.path(), name}).ok()) << name;
        EXPECT_EQ(state->SetCount, 2);
        EXPECT_EQ(state->PictureStore(2, 2, 7, 9), 0x00123456);
        const Track track = TrackOfTalk(*state);
        // The loop steps at most one tick per sample and stops early if playback ends. If playback
        // ends too soon, the frame list comes out short and the comparison below fails. If it runs
        // too long, the screen is still PlayTalk and the check below fails.
        for (std::size_t tick = 0; tick < track.size() && state->ScreenMode == Screen::PlayTalk;
             ++tick) {
            player.tick();
        }
        EXPECT_EQ(state->ScreenMode, Screen::MainMenu) << name;
        std::vector<std::string> expected;
        // Each presented frame is recorded as the set number, a dot, and the picture's enum value,
        // so the expected list is built the same way from the track.
        for (const Sample& sample : track) {
            expected.push_back(std::to_string(sample.set) + "." +
                               std::to_string(static_cast<int>(sample.picture)));
        }
        EXPECT_EQ(frames.presented, expected) << name;
        return track;
    }

    TempFolder folder;
};

TEST_F(CueCommandsTest, CuesWrittenAndReadBackGiveTheSameTalk) {
    // Twenty ticks with open and closed runs of several lengths and all four sets, so a round trip
    // would show any lost or moved change.
    const Track lively = TrackOf(".oo.o...ooo.o..oooo.", "11112222333344441111");
    struct Case {
        std::vector<std::string> cuesArgs;  // after TALK
        std::string file;
        std::vector<std::string> retimeArgs;  // after TALK CUES
    };
    // The cases cover TSV chosen by flag, JSON chosen by the .json name, and switch data at 20
    // fps, both by extension and by flag on a file with no extension. Custom shape names MBP and E
    // are written, and retime reads them back with the standard map. At 20 fps one frame is one 50
    // ms tick, so even switch data must round-trip exactly.
    const Case cases[] = {
        {{"--format", "tsv"}, "mouth.tsv", {}},
        {{}, "mouth.json", {}},
        {{"--fps", "20"}, "mouth.dat", {"--fps", "20"}},
        {{"--format", "dat", "--fps", "20", "--closed-shape", "MBP", "--open-shape", "E"},
         "mouth-cues",
         {"--fps", "20"}},
    };
    // The source is written once; the still talk is rewritten for every case, so one case's retime
    // cannot feed the next.
    const std::string source = writeTalk("source.mbl", lively);
    for (const Case& c : cases) {
        std::vector<std::string> cuesArgs = {"cues", source, "-o", folder.file(c.file)};
        cuesArgs.insert(cuesArgs.end(), c.cuesArgs.begin(), c.cuesArgs.end());
        ASSERT_EQ(RunTool(cuesArgs).status, 0) << c.file;

        // A still talk with the same sets takes the mouth of the cues.
        const std::string still =
            writeTalk("still.mbl", TrackOf(std::string(lively.size(), '.'), SetsOf(lively)));
        std::vector<std::string> retimeArgs = {"retime", still, folder.file(c.file)};
        retimeArgs.insert(retimeArgs.end(), c.retimeArgs.begin(), c.retimeArgs.end());
        const Outcome retimed = RunTool(retimeArgs);
        ASSERT_EQ(retimed.status, 0) << c.file << ": " << retimed.message;
        EXPECT_EQ(playedTrack("still.mbl"), lively) << c.file;
    }
    // The companion is the window's business: these commands never write one.
    for (const std::string& name : folder.names()) {
        EXPECT_FALSE(name.ends_with(".mbs")) << name;
    }
}

TEST_F(CueCommandsTest, RetimeOptionsShapeTheTrack) {
    // These cues open a B shape for the second 50 ms tick and end at 0.20 s, which gives four
    // ticks, one more than the three-tick talk.
    TempFolder::write(folder.file("b.tsv"),
                      {'0', '\t', 'X',  '\n', '0',  '.', '0', '5', '\t', 'B',  '\n', '0', '.',
                       '1', '0',  '\t', 'X',  '\n', '0', '.', '2', '0',  '\t', 'X',  '\n'});
    const std::string map = "# my shapes\nSmile open\n";
    TempFolder::write(folder.file("shapes.map"), {map.begin(), map.end()});
    const std::string smiles = "0 Smile\n0.15 rest\n0.20 Smile\n0.25 rest\n";
    TempFolder::write(folder.file("smiles.tsv"), {smiles.begin(), smiles.end()});
    struct Case {
        std::vector<std::string> args;  // after TALK
        std::string pictures, sets;
    };
    // The cases check several options. B counts as open unless --b closed is given. --set puts
    // every tick on that set, while without it the old sets stay and the added tick reads 2. With
    // --min-hold-ticks 2 the lone open tick is held for two ticks, here starting one tick earlier.
    // The map makes Smile open and rest closed, giving three open, one closed and one open tick
    // over 0.25 s. With --min-hold-ticks 3 both one-tick runs are absorbed.
    const Case cases[] = {
        {{folder.file("b.tsv")}, ".o..", "1222"},
        {{folder.file("b.tsv"), "--b", "closed"}, "....", "1222"},
        {{folder.file("b.tsv"), "--set", "2"}, ".o..", "2222"},
        {{folder.file("b.tsv"), "--min-hold-ticks", "2"}, "oo..", "1222"},
        {{folder.file("smiles.tsv"), "--map", folder.file("shapes.map")}, "ooo.o", "12222"},
        {{folder.file("smiles.tsv"), "--map", folder.file("shapes.map"), "--min-hold-ticks", "3"},
         "ooooo",
         "12222"},
    };
    for (const Case& c : cases) {
        const std::string talk = writeTalk("talk.mbl", TrackOf("...", "12"));
        std::vector<std::string> args = {"retime", talk};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = RunTool(args);
        ASSERT_EQ(outcome.status, 0) << outcome.message;
        const Track track = playedTrack("talk.mbl");
        EXPECT_EQ(PicturesOf(track), c.pictures) << args.back();
        EXPECT_EQ(SetsOf(track), c.sets) << args.back();
    }
}

TEST_F(CueCommandsTest, NudgeMovesTheMouth) {
    struct Case {
        std::vector<std::string> args;
        std::string pictures, sets;
    };
    // Pictures and sets move together. With --ms 100, that is two 50 ms ticks later, the first
    // sample fills the opening. With --ms -60 the mouth moves one tick earlier and the last sample
    // fills the end. With --from and --to only that stretch moves, and ticks outside it stay as
    // they were. With only --from, tick 1 keeps its place while everything after it shifts.
    const Case cases[] = {
        {{"--ms", "100"}, "....oo..", "11123412"},
        {{"--ms", "-60"}, ".oo..o..", "23412344"},
        {{"--ticks", "1", "--from", "3", "--to", "6"}, "...oo.o.", "12334134"},
        {{"--ticks", "-1", "--from", "2"}, ".oo..o..", "13412344"},
    };
    for (const Case& c : cases) {
        const std::string talk = writeTalk("talk.mbl", TrackOf("..oo..o.", "12341234"));
        std::vector<std::string> args = {"nudge", talk};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = RunTool(args);
        ASSERT_EQ(outcome.status, 0) << outcome.message;
        const Track track = playedTrack("talk.mbl");
        EXPECT_EQ(PicturesOf(track), c.pictures) << c.args[1];
        EXPECT_EQ(SetsOf(track), c.sets) << c.args[1];
    }
}

// Every case first rewrites the same closed-mouth talk and snapshots its bytes, then checks the
// status, the start of the failure line, and that the file is byte-for-byte unchanged.
TEST_F(CueCommandsTest, RefusalsChangeNothing) {
    auto put = [&](const std::string& name, const std::string& text) {
        TempFolder::write(folder.file(name), {text.begin(), text.end()});
        return folder.file(name);
    };
    const std::string badShape = put("bad.tsv", "0.00\tX\n0.10\tQ\n0.20\tX\n");
    const std::string backwards =
        put("back.json", R"({"mouthCues":[{"start":0.2,"end":0.3,"value":"X"},)"
                         R"({"start":0.1,"end":0.2,"value":"C"}]})");
    const std::string dat = put("cues.dat", "MohoSwitch1\n1 rest\n3 AI\n5 rest\n");
    const std::string badMap = put("bad.map", "Smile maybe\n");
    const std::string damaged = put("damaged.mbl", "not a talk");
    // A directory with a cue-like name must be refused as not a plain file rather than read.
    std::filesystem::create_directory(folder.file("folder.tsv"));
    const std::string huge = put("huge.tsv", "0.00\tX\n");
    // One byte past 16 MiB, enough to be refused by size without the test writing that much data.
    std::filesystem::resize_file(huge, 16 * 1024 * 1024 + 1);  // a hole: nothing is written

    struct Case {
        std::vector<std::string> args;  // after the command and TALK
        const char* command;
        int status;
        std::string message;  // how the failure line starts
    };
    const std::string talk = folder.file("talk.mbl");
    // Status 1 is for bad or missing content and status 2 is for usage. Usage errors include
    // switch data without --fps, a set number the talk rejects, conflicting or missing nudge
    // options, and an open shape written as two words. The nudge range 5 to 9 fails because it
    // runs past the eight-tick talk. The align case fails because every tick is closed.
    const Case cases[] = {
        {{badShape}, "retime", 1, badShape + ": line 2: unknown shape \"Q\""},
        {{backwards}, "retime", 1, backwards + ": cue 2: time goes backwards"},
        {{dat}, "retime", 2, dat + ": switch data needs --fps"},
        {{folder.file("none.tsv")}, "retime", 1, folder.file("none.tsv") + ": no such file"},
        {{folder.file("folder.tsv")}, "retime", 1, folder.file("folder.tsv") + ": not a plain"},
        {{huge}, "retime", 1, huge + ": too large for a cue file"},
        {{dat, "--fps", "24", "--map", badMap}, "retime", 1, badMap + ": line 1: expected"},
        {{dat, "--fps", "24", "--set", "5"}, "retime", 2, "--set"},
        {{"--ms", "100", "--ticks", "2"}, "nudge", 2, "--ms"},
        {{}, "nudge", 2, "--ms or --ticks"},
        {{"--ticks", "1", "--from", "5", "--to", "9"}, "nudge", 1, talk + ": the range 5 to 9"},
        {{"--open-shape", "wide open"}, "cues", 2, "--open-shape"},
        {{}, "align", 1, talk + ": cannot tell the delay: the mouth never opens"},
    };
    for (const Case& c : cases) {
        writeTalk("talk.mbl", TrackOf("........", "12341234"));
        const std::vector<std::uint8_t> before = TempFolder::read(talk);
        std::vector<std::string> args = {c.command, talk};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = RunTool(args);
        EXPECT_EQ(outcome.status, c.status) << c.command << " " << c.message;
        EXPECT_TRUE(outcome.message.starts_with(c.message))
            << "expected: " << c.message << "\ngot: " << outcome.message;
        EXPECT_TRUE(TempFolder::read(talk) == before) << c.message;
    }
    // A talk that is not a talk file must be reported as damaged and left untouched, not replaced
    // by a retimed one.
    const Outcome damagedTalk = RunTool({"retime", damaged, dat, "--fps", "24"});
    EXPECT_EQ(damagedTalk.status, 1);
    EXPECT_NE(damagedTalk.message.find("damaged"), std::string::npos) << damagedTalk.message;
    EXPECT_EQ(TempFolder::read(damaged),
              std::vector<std::uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'l', 'k'}));
}

// A 16 kHz wave of `ms` milliseconds with a 1 kHz tone, in the speech band, from each start to
// 150 ms after it: one syllable each.
std::string SyllableWave(int ms, const std::vector<int>& startsMs) {
    constexpr int kRate = 16000;
    std::string data;
    // Samples are counted as ms * 16 at 16 kHz; each sample's time is kept in milliseconds.
    for (int i = 0; i < ms * kRate / 1000; ++i) {
        const double at = i * 1000.0 / kRate;
        double value = 0;
        for (const int start : startsMs) {
            if (at >= start && at < start + 150) {
                // With at in milliseconds, sin(2π·at) completes one cycle per millisecond, which
                // is the 1 kHz tone. Overlapping syllables would all write the same value.
                value = 0.5 * std::sin(2 * 3.14159265358979 * at);
            }
        }
        // Half amplitude peaks near ±16383, stored as signed 16-bit little-endian PCM.
        test::PutLe(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
    }
    return test::WaveFile(kRate, 1, 16, data);
}

TEST_F(CueCommandsTest, AlignMeasuresTheDelayAgainstTheSound) {
    // Syllables at 0.5, 1.0, 1.4, 2.0, 2.6 and 3.1 s: the ticks starting there are 11, 21, 29,
    // 41, 53 and 63. The recording opens 3 ticks after each and holds 3 ticks.
    const std::string wave = SyllableWave(3500, {500, 1000, 1400, 2000, 2600, 3100});
    auto recording = [](int late) {
        std::string pictures(70, '.');
        for (const int tick : {11, 21, 29, 41, 53, 63}) {
            // Ticks in the list are 1-based, so index tick - 1 + late starts the three open ticks
            // late ticks after the syllable. A negative late opens before it.
            pictures.replace(static_cast<std::size_t>(tick - 1 + late), 3, "ooo");
        }
        return TrackOf(pictures);
    };
    struct Case {
        int late;
        std::vector<std::string> options;
        std::string printed;  // how stdout starts
    };
    // 150 ms is three 50 ms ticks, and -100 ms is two. The plain output always prints a sign and
    // the tick count, and the JSON output prints the same values. --apply must shift the track
    // back by the delay, so the played track matches the one without delay.
    const Case cases[] = {
        {3, {}, "delay: +150 ms (3 ticks), confidence "},
        {-2, {}, "delay: -100 ms (-2 ticks), confidence "},
        {3, {"--json"}, "{\"delay_ms\": 150, \"delay_ticks\": 3, \"confidence\": "},
        {3, {"--apply"}, "delay: +150 ms (3 ticks), confidence "},
        {-1, {"--apply", "--json"}, "{\"delay_ms\": -50, \"delay_ticks\": -1,"},
    };
    for (const Case& c : cases) {
        const std::string talk = writeTalk("talk.mbl", recording(c.late));
        // The sound sits beside the talk as talk.mbs, which is where align looks for it.
        TempFolder::write(folder.file("talk.mbs"), {wave.begin(), wave.end()});
        std::vector<std::string> args = {"align", talk};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Stdout is captured around the run only, so the test sees exactly what the command
        // printed.
        testing::internal::CaptureStdout();
        const Outcome outcome = RunTool(args);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(outcome.status, 0) << outcome.message;
        EXPECT_TRUE(printed.starts_with(c.printed)) << c.late << ": " << printed;
        const bool applied =
            std::find(c.options.begin(), c.options.end(), "--apply") != c.options.end();
        EXPECT_EQ(playedTrack("talk.mbl"), recording(applied ? 0 : c.late)) << c.late;
    }

    struct Refusal {
        std::string companion;  // none when empty
        std::string message;    // after "cannot tell the delay: "
    };
    // A wave with no starts has only zero samples: readable sound that holds no syllables.
    const std::string silence = SyllableWave(3500, {});
    const Refusal refusals[] = {
        {"", "there is no sound"},
        {silence, "its sound holds no syllables"},
        {"not a wave",
         "the sound \"" + folder.file("talk.mbs") + "\" cannot be read: not a wave file"},
    };
    for (const Refusal& r : refusals) {
        const std::string talk = writeTalk("talk.mbl", recording(3));
        // The companion is removed first, so the no-sound case really has none, and each later
        // case writes its own.
        std::filesystem::remove(folder.file("talk.mbs"));
        if (!r.companion.empty()) {
            TempFolder::write(folder.file("talk.mbs"), {r.companion.begin(), r.companion.end()});
        }
        const std::vector<std::uint8_t> before = TempFolder::read(talk);
        // --apply is passed in every refusal, so an unchanged talk proves that nothing is applied
        // when the delay cannot be told.
        const Outcome outcome = RunTool({"align", talk, "--apply"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.message.starts_with(talk + ": cannot tell the delay: " + r.message))
            << outcome.message;
        EXPECT_TRUE(TempFolder::read(talk) == before) << r.message;
    }
}

TEST_F(CueCommandsTest, DraftHoldsRunsAtLeastTheMinimum) {
    // Syllables of 3 ticks, 5 to 12 ticks apart.
    const std::string wave = SyllableWave(3500, {500, 1000, 1400, 2000, 2600, 3100});
    // A hold of 0 leaves the draft as measured. Syllables last 150 ms, three ticks, so some run is
    // shorter than 4. Holds of 4 and 6 must lift every run to at least that length.
    for (const int hold : {0, 4, 6}) {
        const std::string talk = writeTalk("talk.mbl", TrackOf(std::string(70, '.')));
        TempFolder::write(folder.file("talk.mbs"), {wave.begin(), wave.end()});
        const Outcome outcome = RunTool({"draft", talk, "--min-hold-ticks", std::to_string(hold)});
        ASSERT_EQ(outcome.status, 0) << outcome.message;
        const std::vector<mumblo::Run> runs = RunsOf(playedTrack("talk.mbl"), false);
        // More than four runs ensures the draft actually followed the syllables, so the minimum is
        // taken over real runs.
        ASSERT_GT(runs.size(), 4u) << hold;
        // kMaxTicks is the start value because no run can be longer than a whole track.
        int shortest = kMaxTicks;
        for (const mumblo::Run& run : runs) {
            shortest = std::min(shortest, run.length());
        }
        if (hold == 0) {
            EXPECT_LT(shortest, 4);
        } else {
            EXPECT_GE(shortest, hold);
        }
    }
}

}  // namespace
}  // namespace mumblo
