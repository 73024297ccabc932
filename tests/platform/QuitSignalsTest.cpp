/*
 * Checks in forked children that the process set-up from PrepareProcessSignals and a QuitSignals
 * object turn SIGTERM and SIGINT into a call of the given callback through the Qt event loop, with
 * SDL audio already started. It also checks that set-up keeps an over-limit file write from ending
 * the process, since such a write raises SIGXFSZ. Each EXPECT_EXIT body runs in its own child and
 * reports only through its exit code, so a crash or a missed signal shows as a wrong code.
 */
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include "platform/QuitSignals.h"

namespace mumblo {
namespace {

// Each case runs in a child process of its own, set up as main sets up the program.
TEST(QuitSignalsTest, TermAndIntEndTheProgramThroughItsEventLoopEvenAfterSoundStarted) {
    for (int signal : {SIGTERM, SIGINT}) {
        // Both signals go through the same child body in turn; the streamed signal number says
        // which one failed.
        EXPECT_EXIT(
            {
                PrepareProcessSignals();
                bool quitAsked = false;
                QuitSignals quit([&quitAsked] { quitAsked = true; });
                // The sound library starts later, at the first sound played.
                if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                    // Exit code 3 tells a failed SDL start apart from a quit that never arrived
                    // (code 1); both fail the expectation of 0.
                    std::_Exit(3);
                }
                std::raise(signal);
                QElapsedTimer waited;
                waited.start();
                while (!quitAsked && waited.elapsed() < 2000) {
                    // Polling in 50 ms slices for at most 2 s means the flag can only be set by
                    // work done during event processing, not by the raise itself returning.
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                std::_Exit(quitAsked ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "signal " << signal;
    }
}

TEST(QuitSignalsTest, AWriteBeyondTheFileSizeLimitFailsInsteadOfKillingTheProgram) {
    // The directory is made in the parent, so its path is known to the child and the parent
    // removes it afterwards.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big")).toStdString();
    // With a 4096-byte soft limit the first 8192-byte write is cut short to 4096 bytes and the
    // second, starting at the limit, must fail with EFBIG; the child only reaches its exit to
    // report this if SIGXFSZ did not end it first.
    EXPECT_EXIT(
        {
            PrepareProcessSignals();
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string bytes(8192, 'x');
            const ssize_t first = ::write(fd, bytes.data(), bytes.size());
            const ssize_t second = ::write(fd, bytes.data(), bytes.size());
            std::_Exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace mumblo
