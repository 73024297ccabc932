/*
 * Tests the cue file layer. WriteCues turns a track into TSV, JSON or switch-data text. ReadCues
 * parses text into a CueList. PicturesOfCues maps each cue's shape name to one of the two pictures
 * through a ShapeMap and reports whether it cut the list. Retime lays those pictures onto a track.
 * The tests check exact output, round trips, drift at other frame rates, sampling at tick middles,
 * the one-minute cut, error lines, format detection and shape map files.
 */
#include <gtest/gtest.h>

#include <random>

#include "cues/CueFiles.h"
#include "talk/TrackEdits.h"
#include "tests/support/Succeeded.h"
#include "tests/support/TrackText.h"

namespace mumblo::cues {
namespace {

using test::PicturesOf;
using test::TrackOf;

// Reads back what WriteCues wrote and retimes `track` with it.
Track ReadBack(const Track& track, const std::string& text, CueFormat format, int fps) {
    // Reads with the standard map and passes the original track to Retime, so the sets come from
    // the track and only the pictures come from the text.
    Result<CueList> list = ReadCues(text, format, fps);
    EXPECT_TRUE(list.ok()) << list.error();
    Result<Pictures> pictures = PicturesOfCues(list.value(), ShapeMap::Standard());
    EXPECT_TRUE(pictures.ok()) << pictures.error();
    return Retime(track, pictures.value().pictures, std::nullopt);
}

// A track of random runs from `shortest` to `longest` ticks, with set changes, over `length`.
Track RandomTrack(int length, int shortest, int longest, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> runLength(shortest, longest);
    std::uniform_int_distribution<int> set(1, 4);
    Track track;
    // Seed parity picks the first picture. Pictures then alternate, so neighbouring runs never
    // share a picture, although they may share a set.
    Picture picture = seed % 2 ? Picture::Second : Picture::First;
    while (static_cast<int>(track.size()) < length) {
        const Sample sample{picture, set(random)};
        // The last run is cut short so the track ends at exactly length ticks.
        for (int n = runLength(random); n > 0 && static_cast<int>(track.size()) < length; --n) {
            track.push_back(sample);
        }
        picture = picture == Picture::First ? Picture::Second : Picture::First;
    }
    return track;
}

TEST(CueFiles, WritesEachFormatExactly) {
    const Track track = TrackOf("..oo.o", "111221");
    struct Case {
        CueFormat format;
        int fps;
        std::string expected;
    };
    // Ticks are 50 ms. The TSV output has one cue per picture change plus a closing X at the end
    // time. JSON also splits cues at set changes, as 0.10 to 0.20 becomes two C cues for sets 1
    // and 2, and it escapes the quotes in the sound name. Switch frames are 1-based, so at 20 fps
    // tick t is frame t. At 30 fps, tick 6 gives 1 + 5·30 div 20 = 8, and the 0.30 s end gives 1 +
    // 9 = 10.
    const Case cases[] = {
        {CueFormat::Tsv, 24, "0.00\tX\n0.10\tC\n0.20\tX\n0.25\tC\n0.30\tX\n"},
        {CueFormat::Json, 24,
         "{\n"
         "  \"metadata\": {\"soundFile\": \"hi \\\"there\\\".mbs\", \"duration\": 0.30},\n"
         "  \"mouthCues\": [\n"
         "    {\"start\": 0.00, \"end\": 0.10, \"value\": \"X\", \"set\": 1},\n"
         "    {\"start\": 0.10, \"end\": 0.15, \"value\": \"C\", \"set\": 1},\n"
         "    {\"start\": 0.15, \"end\": 0.20, \"value\": \"C\", \"set\": 2},\n"
         "    {\"start\": 0.20, \"end\": 0.25, \"value\": \"X\", \"set\": 2},\n"
         "    {\"start\": 0.25, \"end\": 0.30, \"value\": \"C\", \"set\": 1}\n"
         "  ]\n"
         "}\n"},
        {CueFormat::Dat, 20, "MohoSwitch1\n1 rest\n3 AI\n5 rest\n6 AI\n7 rest\n"},
        // 1 + (t - 1) * 24 div 20 for t = 1, 3, 5, 6; the end (7.2 frames in) rounds to 7.
        {CueFormat::Dat, 24, "MohoSwitch1\n1 rest\n3 AI\n5 rest\n7 AI\n8 rest\n"},
        {CueFormat::Dat, 30, "MohoSwitch1\n1 rest\n4 AI\n7 rest\n8 AI\n10 rest\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteCues(track, {c.format, "", "", c.fps, "hi \"there\".mbs"}), c.expected);
    }
    // Custom closed and open names replace X and C in every cue.
    EXPECT_EQ(WriteCues(track, {CueFormat::Tsv, "A", "E", 24, ""}),
              "0.00\tA\n0.10\tE\n0.20\tA\n0.25\tE\n0.30\tA\n");
    // An empty track still gets one closed cue at time zero, and it reads back as zero ticks.
    EXPECT_EQ(WriteCues(Track{}, {CueFormat::Tsv, "", "", 24, ""}), "0.00\tX\n");
}

TEST(CueFiles, ExactFormatsGiveBackTheSameTrack) {
    const Track tracks[] = {
        Track{},
        TrackOf("o"),
        TrackOf("."),
        TrackOf(".o.o.oo..", "123412341"),
        RandomTrack(kMaxTicks, 1, 5, 1),
        RandomTrack(kMaxTicks, 1, 3, 2),
        RandomTrack(437, 1, 8, 3),
    };
    // TSV and JSON carry seconds, so 24 fps must not matter to them. Switch data is exact only at
    // 20 fps, where one frame is one tick.
    const std::pair<CueFormat, int> formats[] = {
        {CueFormat::Tsv, 24}, {CueFormat::Json, 24}, {CueFormat::Dat, 20}};
    for (const auto& [format, fps] : formats) {
        for (const Track& track : tracks) {
            const std::string text = WriteCues(track, {format, "", "", fps, "talk.mbs"});
            EXPECT_EQ(ReadBack(track, text, format, fps), track) << text;
        }
    }
}

TEST(CueFiles, FrameRatesOtherThanTwentyMoveChangesByAtMostOneTick) {
    for (const int fps : {24, 25, 30, 60}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            // Each seed gives a different length. Runs of at least two ticks ensure a one-tick
            // drift cannot make a run vanish, so the runs can be compared one to one.
            const Track track = RandomTrack(kMaxTicks - static_cast<int>(seed), 2, 6, seed);
            const std::string text = WriteCues(track, {CueFormat::Dat, "", "", fps, ""});
            const Track back = ReadBack(track, text, CueFormat::Dat, fps);
            ASSERT_EQ(back.size(), track.size()) << fps;
            const std::vector<mumblo::Run> runs = RunsOf(track, false);
            const std::vector<mumblo::Run> backRuns = RunsOf(back, false);
            ASSERT_EQ(backRuns.size(), runs.size()) << fps;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_LE(std::abs(backRuns[i].from - runs[i].from), 1) << fps << " run " << i;
                EXPECT_EQ(backRuns[i].sample.picture, runs[i].sample.picture);
            }
        }
    }
}

TEST(CueFiles, TheMiddleOfEachTickDecidesItsPicture) {
    struct Case {
        const char* what;
        CueFormat format;
        std::string text;
        std::string pictures;
    };
    // Case 1: middles at 25, 75, 125 and 175 ms fall on X, C, C and X. Case 2: a change at exactly
    // 75 ms takes that tick. Length: 0.124 s is 2.48 ticks, which rounds to 2, and 0.125 s is 2.5,
    // which rounds to 3. Switch frames 3 and 6 at 24 fps start at 83 ms and 208 ms, which gives
    // closed, closed, open, open and an end of 4.17 ticks, rounded to 4.
    const Case cases[] = {
        // Middles at 25, 75, 125 and 175 ms.
        {"changes between ticks", CueFormat::Tsv, "0.00\tX\n0.06\tC\n0.14\tX\n0.20\tX\n", ".oo."},
        {"a change on a middle counts", CueFormat::Tsv, "0.00 X\n0.075 C\n0.20 X\n", ".ooo"},
        {"closed before the first cue", CueFormat::Tsv, "0.10\tC\n0.20\tX\n", "..oo"},
        {"length rounds down", CueFormat::Tsv, "0\tC\n0.124\tX\n", "oo"},
        {"length rounds half up", CueFormat::Tsv, "0\tC\n0.125\tX\n", "oo."},
        {"CR LF lines and blank lines", CueFormat::Tsv, "\r\n0.00\tC\r\n\r\n0.10\tX\r\n", "oo"},
        {"json gaps are closed", CueFormat::Json,
         R"({"mouthCues":[{"start":0,"end":0.05,"value":"C"},
                          {"start":0.1,"end":0.15,"value":"\u0043"}]})",
         "o.o"},
        {"json ignores other members", CueFormat::Json,
         R"({"metadata":{"duration":9},"mouthCues":[{"start":0,"end":1e-1,"value":"D","x":[]}]})",
         "oo"},
        {"dat frames at 24 fps", CueFormat::Dat, "MohoSwitch1\n1 rest\n3 E\n6 rest\n", "..oo"},
    };
    for (const Case& c : cases) {
        Result<CueList> list = ReadCues(c.text, c.format, 24);
        ASSERT_TRUE(list.ok()) << c.what << ": " << list.error();
        Result<Pictures> pictures = PicturesOfCues(list.value(), ShapeMap::Standard());
        ASSERT_TRUE(pictures.ok()) << c.what << ": " << pictures.error();
        // An empty track shows the cue text alone decides how long the track is.
        const Track track = Retime({}, pictures.value().pictures, std::nullopt);
        EXPECT_EQ(PicturesOf(track), c.pictures) << c.what;
        EXPECT_FALSE(pictures.value().cut) << c.what;
    }
}

TEST(CueFiles, CuesBeyondAMinuteAreCut) {
    // TSV needs no frame rate, so nullopt is accepted here.
    Result<CueList> list = ReadCues("0.00\tC\n59.00\tX\n61.00\tX\n", CueFormat::Tsv, std::nullopt);
    ASSERT_TRUE(list.ok());
    Result<Pictures> pictures = PicturesOfCues(list.value(), ShapeMap::Standard());
    ASSERT_TRUE(pictures.ok());
    EXPECT_TRUE(pictures.value().cut);
    // The end at 61 s is cut to kMaxTicks ticks. The change at 59 s is 59 / 0.05 = 1180, so tick
    // 1179 is the last open one.
    ASSERT_EQ(pictures.value().pictures.size(), static_cast<std::size_t>(kMaxTicks));
    EXPECT_EQ(pictures.value().pictures[1179], Picture::Second);
    EXPECT_EQ(pictures.value().pictures[1180], Picture::First);
}

TEST(CueFiles, RefusesBadFilesNamingTheLineOrCue) {
    struct Case {
        CueFormat format;
        std::string text;
        std::string message;
    };
    // The TSV cases name a line, counting blank lines, and quote the first field that is not a
    // time. JSON content errors name a cue, while JSON syntax errors name a line. Switch data
    // needs the header on its first line and whole frame numbers from 1 up. Empty text and a
    // header alone both report no cues.
    const Case cases[] = {
        {CueFormat::Tsv, "0.00\tX\n0.10\tQ\n0.20\tX\n", "line 2: unknown shape \"Q\""},
        {CueFormat::Tsv, "0.00\tX\n0.30\tC\n0.20\tX\n", "line 3: time goes backwards"},
        {CueFormat::Tsv, "\n\n0.00\tX\n0.1x\tC\n", "line 4: \"0.1x\" is not a time in seconds"},
        {CueFormat::Tsv, "-1.00\tX\n", "line 1: \"-1.00\" is not a time in seconds"},
        {CueFormat::Tsv, "0.00\tX\textra\n", "line 1: expected a time in seconds and a shape"},
        {CueFormat::Tsv, "Hello, world\n", "line 1: \"Hello,\" is not a time in seconds"},
        {CueFormat::Tsv, "", "line 1: no cues"},
        {CueFormat::Json,
         R"({"mouthCues":[{"start":0,"end":0.1,"value":"X"},{"start":0.1,"end":0.2,"value":"Q"}]})",
         "cue 2: unknown shape \"Q\""},
        {CueFormat::Json,
         R"({"mouthCues":[{"start":0.2,"end":0.3,"value":"X"},{"start":0.1,"end":0.2,"value":"C"}]})",
         "cue 2: time goes backwards"},
        {CueFormat::Json, R"({"mouthCues":[{"start":0.2,"end":0.1,"value":"X"}]})",
         "cue 1: ends before it starts"},
        {CueFormat::Json, R"({"mouthCues":[{"start":0,"end":0.1,"value":1}]})",
         "cue 1: expected \"start\" and \"end\" in seconds and a \"value\""},
        {CueFormat::Json, R"({"mouthCues":[{"start":-1,"end":0.1,"value":"X"}]})",
         "cue 1: times must be 0 or more seconds"},
        {CueFormat::Json, "{\n\"mouthCues\": [\n  {\"start\": 0,}", "line 3: expected a member"},
        {CueFormat::Json, R"({"cues":[]})", "no \"mouthCues\" list"},
        {CueFormat::Json, "[] []", "line 1: text after the end of the JSON value"},
        {CueFormat::Dat, "1 rest\n", "line 1: switch data starts with \"MohoSwitch1\""},
        {CueFormat::Dat, "MohoSwitch1\n1 rest\n5 AI\n3 rest\n", "line 4: frame goes backwards"},
        {CueFormat::Dat, "MohoSwitch1\n1 rest\n2.5 AI\n", "line 3: expected a frame number"},
        {CueFormat::Dat, "MohoSwitch1\n0 rest\n", "line 2: expected a frame number"},
        {CueFormat::Dat, "MohoSwitch1\n1 rest\n2 Zz\n", "line 3: unknown shape \"Zz\""},
        {CueFormat::Dat, "MohoSwitch1\n", "line 1: no cues"},
    };
    // A text of more values than any cue list holds is refused before it takes memory in
    // proportion (here 150,000 empty strings).
    std::string manyValues = "[";
    // 150,001 empty strings in one array, far more values than a cue list can hold.
    for (int i = 0; i < 150'000; ++i) {
        manyValues += "\"\",";
    }
    manyValues += "\"\"]";
    const std::string manyValuesMessage = "line 1: more values than any cue list holds";
    // The huge case joins the fixed cases here so it is checked by the same loop.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({CueFormat::Json, manyValues, manyValuesMessage});
    for (const Case& c : all) {
        Result<CueList> list = ReadCues(c.text, c.format, 24);
        // Some errors, such as an unknown shape, come from PicturesOfCues rather than ReadCues, so
        // the error is taken from whichever stage failed first.
        std::string error = list.ok() ? "" : list.error();
        if (list.ok()) {
            Result<Pictures> pictures = PicturesOfCues(list.value(), ShapeMap::Standard());
            error = pictures.ok() ? "" : pictures.error();
        }
        EXPECT_TRUE(error.starts_with(c.message)) << c.text << "\ngave: " << error;
    }
    // Switch data cannot be read without a frame rate, even when it is otherwise well formed.
    EXPECT_FALSE(ReadCues("MohoSwitch1\n1 rest\n", CueFormat::Dat, std::nullopt).ok());
}

TEST(CueFiles, FormatByExtensionThenContent) {
    struct Case {
        const char* path;
        const char* text;
        CueFormat format;
    };
    // A known extension wins over the content, and the match ignores case, so .TXT is read as TSV.
    // Otherwise the content decides: a brace after whitespace means JSON and the switch header
    // means switch data. An extension on a directory does not count, and an unknown extension
    // falls back to the content.
    const Case cases[] = {
        {"a.tsv", "{", CueFormat::Tsv},
        {"a.TXT", "MohoSwitch1", CueFormat::Tsv},
        {"a.json", "", CueFormat::Json},
        {"a.dat", "", CueFormat::Dat},
        {"cues", " \n{\"mouthCues\":[]}", CueFormat::Json},
        {"dir.json/cues", "MohoSwitch1\n1 rest\n", CueFormat::Dat},
        {"a.cues", "0.00\tX\n", CueFormat::Tsv},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectFormat(c.path, c.text), c.format) << c.path;
    }
}

TEST(ShapeMap, NamesTheTwoPictures) {
    const ShapeMap standard = ShapeMap::Standard();
    const ShapeMap bClosed = ShapeMap::Standard(Picture::First);
    // Lookups ignore case but must match the whole name, so a trailing space or MB alone is
    // unknown.
    for (const char* closed : {"A", "X", "G", "rest", "MBP", "etc", "FV", "x", "REST"}) {
        EXPECT_EQ(standard.find(closed), Picture::First) << closed;
    }
    for (const char* open : {"C", "D", "E", "F", "H", "AI", "O", "U", "L", "WQ", "ai"}) {
        EXPECT_EQ(standard.find(open), Picture::Second) << open;
    }
    // B is open by default and becomes closed only when Standard is given Picture::First.
    EXPECT_EQ(standard.find("B"), Picture::Second);
    EXPECT_EQ(bClosed.find("B"), Picture::First);
    EXPECT_EQ(bClosed.find("C"), Picture::Second);
    for (const char* unknown : {"", "I", "Q", "rest ", "MB"}) {
        EXPECT_EQ(standard.find(unknown), std::nullopt) << unknown;
    }
}

TEST(ShapeMap, MapFilesAddAndOverrideNames) {
    ShapeMap map = ShapeMap::Standard();
    EXPECT_TRUE(
        test::Succeeded(map.addFromText("# mine\nsmile closed\n\n  Ooh\topen\r\nE closed\n")));
    EXPECT_EQ(map.find("smile"), Picture::First);
    EXPECT_EQ(map.find("ooh"), Picture::Second);
    EXPECT_EQ(map.find("E"), Picture::First);
    EXPECT_EQ(map.find("X"), Picture::First);

    const Result<> refused = map.addFromText("wide open\nfrown shut\n");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "line 2: expected a shape name followed by \"open\" or \"closed\"");
    EXPECT_EQ(refused.kind(), ErrorKind::Damaged);
    EXPECT_EQ(map.find("wide"), std::nullopt);  // nothing of a refused file is taken
}

}  // namespace
}  // namespace mumblo::cues
