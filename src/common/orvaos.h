#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// One OS image for changing or restoring a module's OS.
struct TOSItem {
    QString OS;
    QString OSbuild;
    uint16_t CheckSum = 0;
    QString FileName;
    int32_t ProcessTime = 0; // as the file states it
    bool Downgrade = false;
};

// One installed OS (by the checksum of its image) and the images it can change to.
struct TListOS {
    QString OS;
    QString OSbuild;
    uint16_t CheckSum = 0;
    QList<TOSItem> Items;
};

// The OS change wizard's data: its texts and, per module series, the OS lists by checksum.
struct TORVAOS {
    QString HtmlInfoText;
    QString HtmlLEDText1;
    QString HtmlLEDText2;
    QMap<uint16_t, TListOS> RM2x;
    QMap<uint16_t, TListOS> RM4x;
};

// Original OS builds by build text (only OS, OSbuild and CheckSum filled).
using TOriginalOS = QMap<QString, TOSItem>;

// Reads "OS_config.xml" of the folder. True when the whole file was read; a missing or invalid
// file is reported and gives false.
bool LoadOSDefinition(TORVAOS& orvaOS, const QString& folder);

// Fills the original OS builds from the newer series' lists of the OS file, then frees both
// series' lists again (the HTML texts stay).
void LoadOriginalOS(TOriginalOS& originalOS, TORVAOS& orvaOS, const QString& folder);

// Quotes the colour of every "<FONT COLOR=" and the target of every "<a href=" (the OS file
// writes them without quotes).
QString QuoteOSHtml(QString html);
