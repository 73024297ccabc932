// mumblo-talk record, run as the user runs it, with SDL's disk capture driver as the microphone:
// it reads the sound from a raw file at the pace of a real device.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace mumblo {
namespace {

using test::RunProgram;
using test::TempFolder;

constexpr int kRate = 48000;  // the rate record asks for first

// 16-bit samples, native order as the driver reads them: silence holding 1 kHz tone bursts
// [from, to) ms.
std::vector<std::uint8_t> RawTone(int durationMs, const std::vector<std::pair<int, int>>& bursts) {
    // Zero-initialised, so silence is the default; 2000 ms gives 96000 samples.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(durationMs) * kRate / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double ms = static_cast<double>(i) * 1000.0 / kRate;
        for (const auto& [from, to] : bursts) {
            if (ms >= from && ms < to) {
                // sin(2π·ms) makes one cycle per millisecond, the 1 kHz tone; 16000 keeps it at
                // about half of the int16 range.
                samples[i] = static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * ms));
            }
        }
    }
    // The samples' own bytes are copied, two per sample in the machine's order, which is the order
    // the driver reads.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * 2};
}

class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Two plain colours for closed and open, since these tests compare sounds and files rather
        // than pixels.
        QImage closed(200, 200, QImage::Format_RGB32), open(200, 200, QImage::Format_RGB32);
        closed.fill(qRgb(200, 40, 40));
        open.fill(qRgb(40, 200, 40));
        closed.save(QString::fromStdString(in.file("closed.png")));
        open.save(QString::fromStdString(in.file("open.png")));
        TempFolder::write(in.file("voice.raw"), kVoice);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILEIN", in.file("voice.raw").c_str(), 1);
    }
    // Putting the driver back to dummy keeps processes started by later tests from reading the
    // voice file as a microphone.
    void TearDown() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("SDL_DISKAUDIOFILEIN");
    }

    // Every record run gets the same two pictures; the extra options follow them.
    std::vector<std::string> Args(const std::string& talk, std::vector<std::string> more) const {
        std::vector<std::string> args = {
            "record", "-o", talk, "--set", in.file("closed.png"), in.file("open.png")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Two seconds with the same bursts as the make tests, here at 48 kHz, so the take should give
    // the same 40-tick track.
    const std::vector<std::uint8_t> kVoice = RawTone(2000, {{500, 800}, {1200, 1450}});
    TempFolder in, out;
};

TEST_F(RecordCommand, SavesTheTakeAndItsDraftAsMakeSavesThatSound) {
    const std::string talk = out.file("voice.mbl");
    const auto run = RunProgram(MUMBLO_TALK_PROGRAM, Args(talk, {"--seconds", "2"}));
    ASSERT_EQ(run.status, 0) << run.err;
    // 40 ticks at 20 a second is the 2 s asked for; the two bursts give two openings.
    EXPECT_EQ(run.out, talk + ": 40 ticks (2.00 s), 2 mouth openings\n");

    // The sound companion holds what the microphone gave, from its first sample.
    const std::vector<std::uint8_t> sound = TempFolder::read(out.file("voice.mbs"));
    // The companion is a 44-byte wave header followed by every captured byte, none dropped or
    // added.
    ASSERT_EQ(sound.size(), 44 + kVoice.size());
    EXPECT_TRUE(std::equal(kVoice.begin(), kVoice.end(), sound.begin() + 44));

    // make, given the same pictures and that sound, writes the same talk.
    std::filesystem::copy_file(out.file("voice.mbs"), in.file("take.wav"));
    const std::string made = out.file("made.mbl");
    const auto make =
        RunProgram(MUMBLO_TALK_PROGRAM, {"make", "-o", made, "--set", in.file("closed.png"),
                                         in.file("open.png"), "--sound", in.file("take.wav")});
    ASSERT_EQ(make.status, 0) << make.err;
    // Equal files show that record builds its talk from the take exactly as make does from the
    // same sound.
    EXPECT_EQ(TempFolder::read(made), TempFolder::read(talk));
}

TEST_F(RecordCommand, CtrlCEndsTheTakeAndKeepsIt) {
    const std::string talk = out.file("stopped.mbl");
    QProcess process;
    QStringList args;
    // JSON progress lines let the test see how far the take has gone.
    for (const std::string& arg : Args(talk, {"--progress", "json"})) {
        args << QString::fromStdString(arg);
    }
    process.start(QStringLiteral(MUMBLO_TALK_PROGRAM), args);
    ASSERT_TRUE(process.waitForStarted());
    // Stopped once the tool says a second has been recorded.
    bool heard = false;
    // Each wait gives up after 10 s; the loop ends once a line reporting 1.x seconds has been read
    // or output stops coming.
    while (!heard && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            // Matches a progress line whose seconds value starts with "1.", that is, at least one
            // second and less than two.
            heard = heard || line.contains("\"seconds\":1.");
        }
    }
    ASSERT_TRUE(heard) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::vector<std::uint8_t> sound = TempFolder::read(out.file("stopped.mbs"));
    // kRate * 2 bytes is one second of 16-bit mono, so more than a second of the take was kept.
    ASSERT_GT(sound.size(), 44U + kRate * 2);
    // The take matches the start of the voice file: nothing before it was lost or invented.
    EXPECT_TRUE(std::equal(sound.begin() + 44, sound.end(), kVoice.begin()));
}

TEST_F(RecordCommand, RefusesWithAMessageAndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string talk = out.file("voice.mbl");
    // Refusals of files give status 1 and refusals of arguments give status 2; --seconds 0 and 61
    // both fall outside what record accepts.
    const std::vector<Case> cases = {
        {"a microphone that cannot be opened", Args(talk, {"--device", in.file("none.raw")}), 1,
         "mumblo-talk: the microphone \"" + in.file("none.raw") + "\" cannot be opened"},
        {"a folder that cannot be written", Args(out.file("gone/voice.mbl"), {}), 1,
         out.file("gone/voice.mbl") + ": cannot be written: no such file or directory"},
        {"a missing picture",
         {"record", "-o", talk, "--set", in.file("closed.png"), in.file("gone.png")},
         1,
         in.file("gone.png") + ": no such file or directory"},
        {"a name the window refuses", Args(out.file(".mbl"), {}), 1, "name"},
        {"no seconds", Args(talk, {"--seconds", "0"}), 2, "--seconds must be"},
        {"more than a minute", Args(talk, {"--seconds", "61"}), 2, "--seconds must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = RunProgram(MUMBLO_TALK_PROGRAM, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // out must stay empty: no talk and no companion sound after any refusal.
        EXPECT_TRUE(out.names().empty());
    }
}

}  // namespace
}  // namespace mumblo
