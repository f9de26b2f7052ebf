#pragma once
#include <QImage>
#include <QString>

// The QR code of text, black on white, modulePixels per module with a quiet zone of
// quietModules around it. version 0 lets the encoder choose; level is libqrencode's
// QRecLevel (0 = L, 1 = M). A null image when the text cannot be encoded.
QImage makeQrImage(const QString &text, int modulePixels, int quietModules = 4, int version = 0,
                   int level = 1);
