/*
 * Renders text as a QR code with libqrencode: the text is encoded as UTF-8 bytes at the smallest
 * version that fits, each dark module becomes a filled square on a white image with a four-module
 * margin, and the encoder's result is freed before the image is returned.
 */
#include "app/qrimage.h"

#include <qrencode.h>

#include <QPainter>

QImage makeQrImage(const QString &text, int modulePixels)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return QImage();

    const int quiet = 4;
    // A 21-module code at 4 pixels each gives (21 + 8) × 4 = 116 pixels a side.
    const int side = (code->width + 2 * quiet) * modulePixels;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte is the module's colour; the other bits describe its role.
            if (code->data[y * code->width + x] & 1)
                painter.drawRect((x + quiet) * modulePixels, (y + quiet) * modulePixels,
                                 modulePixels, modulePixels);
        }
    }
    painter.end();
    QRcode_free(code);
    return image;
}
