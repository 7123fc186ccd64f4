/*
 * Helpers for saving and copying a map: they build the file name and the alpha bytes for the
 * clipboard from their arguments alone.
 */
#include "network/mapfilecommands.h"

#include <QFileInfo>
#include <QImage>

QString MapFileProposedName(const QString& projectName, const QString& coordinatorMID, const QDate& date) {
    return projectName + QLatin1Char('_') + coordinatorMID + QLatin1Char('_') +
           date.toString(QStringLiteral("yyMMdd"));
}

QString MapFileNameWithExtension(const QString& chosen) {
    const QFileInfo info(chosen);
    // Only the part after the last dot is replaced: "net.v2" becomes "net.orvamap", and "net" just
    // gains the extension.
    const QString base =
        info.suffix().isEmpty() ? chosen : chosen.left(chosen.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".orvamap");
}

QByteArray AlphaChannelBlock(const QImage& picture) {
    // The conversion gives each pixel 32 bits, which the cast to QRgb below depends on.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    const qsizetype n = qsizetype(argb.width()) * argb.height();
    QByteArray block(n + 4, '\0');
    const auto count = uint32_t(n);
    // A picture of 300 by 2 pixels has 600 of them, stored as 58 02 00 00.
    for (int i = 0; i < 4; ++i)
        block[i] = char((count >> (8 * i)) & 0xFF);
    char* out = block.data() + 4;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = char(qAlpha(line[x]));
    }
    return block;
}
