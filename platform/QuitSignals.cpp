/*
 * Routes SIGTERM and SIGINT to the Qt event loop through a pipe. The handler writes one byte to
 * the pipe's nonblocking write end. A socket notifier on the read end wakes the loop, and
 * received() empties the pipe and calls the quit callback. The pipe is a file-scope global because
 * a signal handler can reach no object.
 */
#include "platform/QuitSignals.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace mumblo {

namespace {

int quitPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int) {
    // errno is kept because the interrupted code may be about to read it. If the pipe is full, the
    // write fails without blocking, and the bytes already waiting are enough to wake the loop.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(quitPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void PrepareProcessSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // the signals keep their default effect: the program ends at once
    }
    notifier_ = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { received(); });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    if (notifier_ == nullptr) {
        return;
    }
    // The handlers go back to the default before the pipe closes, so no late signal writes into a
    // closed or reused descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    ::close(quitPipe[0]);
    ::close(quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
}

void QuitSignals::received() {
    char bytes[64];
    // The pipe is drained completely, so several signals that arrive before this read give one
    // quit call.
    while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (quit_) {
        quit_();
    }
}

}  // namespace mumblo
