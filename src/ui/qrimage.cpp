/*
 * Renders text as a QR code with libqrencode, painting each dark module as a filled black square
 * on a white image with a quiet zone around it; the encoder's result is freed once drawn.
 */
#include "ui/qrimage.h"

#include <qrencode.h>

#include <QPainter>

QImage makeQrImage(const QString &text, int modulePixels, int quietModules, int version, int level)
{
    const QByteArray utf8 = text.toUtf8();
    // Empty text gives a null image, as does a failure of the encoder.
    if (utf8.isEmpty())
        return QImage();
    // Byte mode with case sensitivity on, so the UTF-8 bytes are encoded unchanged.
    QRcode *code = QRcode_encodeString(utf8.constData(), version, QRecLevel(level), QR_MODE_8, 1);
    if (!code)
        return QImage();

    const int modules = qMax(1, code->width);
    // A version-1 code is 21 modules wide; with 4 quiet modules on each side and 4 pixels per
    // module, the side is (21+8)*4 = 116 pixels.
    const int side = (modules + 2 * quietModules) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte is the module's colour; the other bits describe its role.
            if (code->data[y * code->width + x] & 1)
                painter.drawRect((x + quietModules) * modulePixels, (y + quietModules) * modulePixels,
                                 modulePixels, modulePixels);
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}
