#pragma once

#include <QImage>
#include <QWidget>

namespace mumblo::studio {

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
