#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class QImage;

// The name Save As proposes: project name, coordinator MID and the date as "yymmdd", joined by "_".
QString MapFileProposedName(const QString& projectName, const QString& coordinatorMID, const QDate& date);
// The chosen name with the map file's extension.
QString MapFileNameWithExtension(const QString& chosen);

// The clipboard format that carries a copied map picture's alpha channel, and its content: the
// pixel count as a 32-bit little-endian number, then one alpha byte per pixel, rows from the top,
// each from the left.
inline constexpr const char* AlphaClipboardFormat = "G32 Bitmap32 Alpha Channel";
QByteArray AlphaChannelBlock(const QImage& picture);
