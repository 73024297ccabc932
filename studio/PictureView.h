#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

namespace mumblo::studio {

// One frame of a talk's picture store (400 x 400 colours, row after row) as an image to show.
QImage ImageOfFrame(const std::int32_t* colours);

// One 400 x 400 picture, shown at its size or doubled (the x2 view).
class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    void setDoubled(bool doubled);
    bool doubled() const { return doubled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool doubled_ = false;
};

}  // namespace mumblo::studio
