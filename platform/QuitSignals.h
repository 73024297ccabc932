#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace mumblo {

// Sets the process up before anything else starts: a write beyond the file-size limit fails with
// an error the program reports, instead of killing it (SIGXFSZ ignored), and the sound library
// installs no signal handlers of its own (which would swallow SIGTERM and SIGINT). Call it first
// in main, before the sound player is made.
void PrepareProcessSignals();

// Turns SIGTERM and SIGINT into a call of `quit` on the event loop's thread, between events, so
// that the program ends as when its window is closed. The handler only writes a byte into a pipe.
// One instance at a time.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    void received();

    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace mumblo
