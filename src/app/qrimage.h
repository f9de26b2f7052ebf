#pragma once
#include <QImage>
#include <QString>

// The QR code of text as a black-on-white image, modulePixels per module and a quiet
// zone of four modules. A null image when the text cannot be encoded.
QImage makeQrImage(const QString &text, int modulePixels);
