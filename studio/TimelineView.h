#pragma once

#include <QWidget>
#include <functional>

#include "studio/TickScale.h"

namespace mumblo::studio {

class EditSession;
class Waveform;

// The ruler (seconds and ticks), the sound's waveform, the track strip under it (closed or open,
// one colour per set), the selection and the playhead. Dragging on the ruler moves the playhead
// (a scrub); dragging below it selects ticks.
class TimelineView : public QWidget {
public:
    explicit TimelineView(QWidget* parent = nullptr);

    // What to draw; either may be null. Both must outlive the view or be replaced first.
    void show(const EditSession* session, const Waveform* waveform);
    // Keeps the playhead in view after it moved.
    void follow();

    // The playhead was dragged to a tick (a scrub).
    std::function<void(int tick)> scrubbed;
    // Ticks were selected with the mouse (the playhead goes to the tick the drag ended on).
    std::function<void(int from, int to)> selected;

    TickScale& scale() { return scale_; }

    // The view's object name, by which it can be found among the window's children.
    static constexpr const char* kObjectName = "timeline";

    static constexpr int kRulerHeight = 24;
    static constexpr int kWaveHeight = 96;
    static constexpr int kStripHeight = 28;

    // The colour of set 1 to 4 on the strip; open ticks take its light form.
    static QColor SetColour(int set, bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QSize sizeHint() const override;

private:
    enum class Drag { None, Playhead, Selection };
    int length() const;

    const EditSession* session_ = nullptr;
    const Waveform* waveform_ = nullptr;
    TickScale scale_;
    Drag drag_ = Drag::None;
    int dragFrom_ = 1;
    bool fitPending_ = false;  // the whole talk is fitted to the width at the next paint
};

}  // namespace mumblo::studio
