/*
 * Loads a picture as an opaque RGB32 image from a file opened once. A file starting with "BM" is
 * handed to the bitmap loader. Any other file is decoded by Qt from the open file, and its
 * transparency is then flattened onto the background colour.
 */
#include "platform/PictureLoader.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "platform/BitmapLoader.h"

namespace mumblo {

Result<QImage> LoadPicture(const std::string& path, QRgb background) {
    const auto failure = [&](ErrorKind kind) { return CannotLoad(path, kind, "picture"); };

    QFile file;
    if (const Result<> opened = OpenForReading(path, file); !opened.ok()) {
        return failure(opened.kind());
    }
    // peek reads the first two bytes without moving the position, so Qt's reader still starts at
    // byte 0.
    if (file.peek(2) == "BM") {
        file.close();
        return LoadBitmap(path);
    }
    // Qt's reader refuses pictures above its allocation limit, so a file that claims an absurd
    // size does not exhaust memory.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    QImage image;
    // Any failed read or null image is reported as damaged, whatever the cause.
    if (!reader.read(&image) || image.isNull()) {
        return failure(ErrorKind::Damaged);
    }
    // Drawing onto a canvas filled with the background blends part-transparent pixels over it; an
    // image without alpha needs only a format change.
    if (image.hasAlphaChannel()) {
        QImage laid(image.size(), QImage::Format_RGB32);
        laid.fill(background);
        QPainter painter(&laid);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(laid);
    } else if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return Result<QImage>::success(std::move(image));
}

}  // namespace mumblo
