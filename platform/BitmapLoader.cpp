#include "platform/BitmapLoader.h"

#include <QFileInfo>
#include <QImageReader>

namespace mumblo {

Result<QImage> LoadBitmap(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const std::string shownName = QFileInfo(file).fileName().toStdString();
    QImageReader reader(file, "bmp");
    // A bitmap that claims an absurd size would take the whole memory; Qt refuses such files
    // above its allocation limit, which stays at its default.
    QImage image = reader.read();
    if (image.isNull()) {
        return Result<QImage>::failure("The picture \"" + shownName +
                                       "\" cannot be loaded: it is missing, damaged or not a "
                                       "bitmap.");
    }
    if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return Result<QImage>::success(std::move(image));
}

}  // namespace mumblo
