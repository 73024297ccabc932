/*
 * Draws the timeline widget and turns mouse and wheel input into scrubs, selections, zoom and
 * scroll. show() keeps read-only pointers to the session and waveform, puts tick 1 at the left
 * edge and leaves the fit to the width for the next paint. paintEvent stacks the bands in a fixed
 * order (selection, waveform, track strip, ruler, then the end line and playhead), and every x
 * comes from the one TickScale, scale_. Mouse input never edits the session: it only calls the
 * scrubbed and selected callbacks, while the wheel changes scale_ directly.
 */
#include "studio/TimelineView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "studio/EditSession.h"
#include "studio/Waveform.h"

namespace mumblo::studio {

namespace {
// Zoom bounds in pixels per tick; both the fit in paintEvent and the Ctrl-wheel zoom clamp to
// them.
constexpr double kMinPixelsPerTick = 0.5;
constexpr double kMaxPixelsPerTick = 32.0;
}  // namespace

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(kObjectName));
    // The ruler, waveform and strip stack top to bottom, so the minimum height is their sum, 148
    // pixels.
    setMinimumHeight(kRulerHeight + kWaveHeight + kStripHeight);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rect before drawing, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TimelineView::sizeHint() const {
    return {800, kRulerHeight + kWaveHeight + kStripHeight};
}

void TimelineView::show(const EditSession* session, const Waveform* waveform) {
    session_ = session;
    waveform_ = waveform;
    scale_.first = 1;
    // The fit waits for paintEvent because the width may still be 0 before the widget is laid out.
    fitPending_ = true;
    update();
}

void TimelineView::follow() {
    if (session_) {
        // reveal scrolls only when the playhead lies left of the first tick or past the last tick
        // fully shown.
        scale_.reveal(session_->playhead(), width());
    }
    update();
}

int TimelineView::length() const {
    return session_ ? session_->length() : 0;
}

QColor TimelineView::SetColour(int set, bool open) {
    static const QColor kSets[kSetCount] = {QColor(0x3a, 0x6e, 0xc8), QColor(0xd0, 0x6a, 0x1c),
                                            QColor(0x2e, 0x9a, 0x48), QColor(0x9a, 0x3c, 0xb0)};
    // Sets outside 1 to kSetCount take the colour of the nearest end.
    const QColor colour = kSets[std::clamp(set, 1, kSetCount) - 1];
    return open ? colour.lighter(160) : colour.darker(110);
}

void TimelineView::paintEvent(QPaintEvent*) {
    const int w = width();
    if (fitPending_ && w > 0) {
        fitPending_ = false;
        // The width is shared among length + 1 ticks, which leaves room for the end line after the
        // last tick: 800 pixels and 399 ticks give 2 pixels per tick, while an empty talk's 800 /
        // 1 is clamped to 32.
        scale_.pixelsPerTick = std::clamp(static_cast<double>(w) / std::max(1, length() + 1),
                                          kMinPixelsPerTick, kMaxPixelsPerTick);
    }
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x20, 0x22, 0x26));
    const int waveTop = kRulerHeight;
    const int stripTop = kRulerHeight + kWaveHeight;
    const int ticks = length();
    // The strip stops at the talk's end; the ruler loop below is not bounded by it and marks ticks
    // past the end too.
    const int lastShown = std::min(ticks, scale_.first + scale_.ticksShown(w));

    // Selection behind everything.
    if (session_ && session_->selection()) {
        const TickRange range = *session_->selection();
        const double x0 = scale_.left(range.from);
        // The selection is inclusive: it runs from the left edge of `from` to the left edge of the
        // tick after `to`.
        const double x1 = scale_.left(range.to + 1);
        painter.fillRect(QRectF(x0, kRulerHeight, x1 - x0, height() - kRulerHeight),
                         QColor(0x50, 0x60, 0x80));
    }

    // Waveform: one line per pixel column, from the lowest to the highest sample under it.
    if (waveform_ && waveform_->ms() > 0) {
        painter.setPen(QColor(0x8c, 0xd0, 0xe8));
        const double mid = waveTop + kWaveHeight / 2.0;
        const double half = kWaveHeight / 2.0 - 2;
        for (int x = 0; x < w; ++x) {
            const double fromMs = scale_.msAt(x);
            // Columns past the end of the sound are left blank.
            if (fromMs >= waveform_->ms()) {
                break;
            }
            const Peak peak = waveform_->span(fromMs, scale_.msAt(x + 1));
            painter.drawLine(QPointF(x + 0.5, mid - peak.high * half),
                             QPointF(x + 0.5, mid - peak.low * half));
        }
    }

    // Track strip: a cell per tick, its set's colour, tall when open.
    if (session_) {
        for (int tick = scale_.first; tick <= lastShown; ++tick) {
            const Sample sample = session_->sampleAt(tick);
            const bool open = sample.picture == Picture::Second;
            const double x0 = scale_.left(tick);
            // Ticks 4 pixels or wider lose one pixel so neighbouring cells show a gap (the bool
            // counts as 1); an 8-pixel tick draws 7, a 3-pixel tick draws 3, and 0.5 draws 1.
            const double cell = std::max(1.0, scale_.pixelsPerTick - (scale_.pixelsPerTick >= 4));
            // Open cells rise to 2 pixels below the strip's top, closed ones start halfway down,
            // and both end 2 pixels above its bottom.
            const int top = open ? stripTop + 2 : stripTop + kStripHeight / 2;
            painter.fillRect(QRectF(x0, top, cell, stripTop + kStripHeight - 2 - top),
                             SetColour(sample.set, open));
        }
    }

    // Ruler: a mark per tick when they are wide enough, a labelled one per second.
    painter.fillRect(QRect(0, 0, w, kRulerHeight), QColor(0x30, 0x33, 0x38));
    painter.setPen(QColor(0xc8, 0xc8, 0xc8));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    const int ticksPerSecond = 1000 / kTickMs;
    for (int tick = scale_.first; tick <= scale_.first + scale_.ticksShown(w); ++tick) {
        const double x = scale_.left(tick);
        // Tick 1 and every ticksPerSecond-th tick after it start a second; those get a full-height
        // mark with the second and the tick number, and the others get a short mark only when
        // ticks are at least 3 pixels wide.
        if ((tick - 1) % ticksPerSecond == 0) {
            painter.drawLine(QPointF(x, 0), QPointF(x, kRulerHeight));
            painter.drawText(QPointF(x + 3, 11),
                             QStringLiteral("%1 s").arg((tick - 1) / ticksPerSecond));
            painter.drawText(QPointF(x + 3, 22), QStringLiteral("%1").arg(tick));
        } else if (scale_.pixelsPerTick >= 3) {
            painter.drawLine(QPointF(x, kRulerHeight - 5), QPointF(x, kRulerHeight));
        }
    }

    // The end of the talk and the playhead.
    if (session_) {
        painter.setPen(QColor(0x70, 0x70, 0x70));
        const double end = scale_.left(ticks + 1);
        painter.drawLine(QPointF(end, kRulerHeight), QPointF(end, height()));
        const double x = scale_.left(session_->playhead());
        // The playhead is a translucent band one tick wide (at least 2 pixels) with a solid line
        // at its left edge.
        painter.fillRect(QRectF(x, 0, std::max(2.0, scale_.pixelsPerTick), height()),
                         QColor(0xff, 0x40, 0x40, 110));
        painter.setPen(QColor(0xff, 0x50, 0x50));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    if (!session_ || event->button() != Qt::LeftButton) {
        return;
    }
    const int tick = scale_.tickAt(event->position().x(), length());
    // A press in the ruler scrubs at once; a press below it starts a one-tick selection at the
    // pressed tick.
    if (event->position().y() < kRulerHeight) {
        drag_ = Drag::Playhead;
        if (scrubbed) {
            scrubbed(tick);
        }
    } else {
        drag_ = Drag::Selection;
        dragFrom_ = tick;
        if (selected) {
            selected(tick, tick);
        }
    }
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (!session_ || drag_ == Drag::None) {
        return;
    }
    const int tick = scale_.tickAt(event->position().x(), length());
    if (drag_ == Drag::Playhead) {
        // Moves within the tick the playhead is already on send nothing, so a slow drag does not
        // repeat the same scrub.
        if (scrubbed && tick != session_->playhead()) {
            scrubbed(tick);
        }
    } else if (selected) {
        // Dragging left passes a `from` greater than `to`, as it is.
        selected(dragFrom_, tick);
    }
}

void TimelineView::mouseReleaseEvent(QMouseEvent*) {
    drag_ = Drag::None;
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    // One standard wheel notch is 120; smaller deltas give 0 steps, and with Ctrl held any step
    // count that is not positive halves the scale.
    const int steps = event->angleDelta().y() / 120;
    if (event->modifiers() & Qt::ControlModifier) {
        // Zoom round the tick under the pointer.
        const double x = event->position().x();
        const int under = scale_.tickAt(x, std::max(1, length()));
        scale_.pixelsPerTick = std::clamp(scale_.pixelsPerTick * (steps > 0 ? 2.0 : 0.5),
                                          kMinPixelsPerTick, kMaxPixelsPerTick);
        // Keeps the tick under the pointer at the same x: with x = 200 on tick 101 and a zoom from
        // 4 to 8 pixels, first becomes 101 − 25 = 76, and left(101) is again 200.
        scale_.first = std::max(1, under - static_cast<int>(x / scale_.pixelsPerTick));
    } else {
        // Each notch scrolls an eighth of the ticks shown, and wheeling up moves back toward tick
        // 1: 800 pixels at 4 pixels per tick show 200 ticks, so one notch moves 25.
        scale_.first = std::clamp(scale_.first - steps * scale_.ticksShown(width()) / 8, 1,
                                  std::max(1, length()));
    }
    update();
    // Accepted, so the wheel does not also reach the parent widget.
    event->accept();
}

}  // namespace mumblo::studio
