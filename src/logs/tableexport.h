#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QImage;

// The exports of the RF-scanner table, the network table, the RF-scanner chart and the network map.

// The cells of a table as its grid shows them: every row a list of cell texts, the heading rows
// first; a merge joins a cell with the cells to its right.
struct TExportTable {
    struct TMerge {
        int Row = 0;
        int Column = 0;
        int Span = 1;
    };
    QList<QStringList> Cells;
    QList<TMerge> Merges;
    int TitleSpan = 0; // columns the title is merged over (RF scanner 6, network table 15)

    int ColumnCount() const;
    QString Cell(int row, int column) const { return Cells.value(row).value(column); }
};

// The table formats by filter index.
enum TTableFormat { tfCSV = 1, tfHTML, tfRTF, tfTXT, tfXLS };

// Writes the table with its title: text gets the title line and an empty line before the table, the
// other formats two more rows at the top holding the title, merged over TitleSpan columns. CSV and
// text write each group heading of row 0 once. Written atomically and row by row; raises
// ELogSaveError when the file cannot be written.
void WriteExportTable(const QString& fileName, TTableFormat format, const TExportTable& table,
                      const QString& title);

// The network table's values as exported: RSSI in dBm (newer series), the supply voltage in volts,
// the prebond cells on one line (CSV and RTF), "Yes"/"No" for Discovered and Accessible. A value that
// does not convert leaves the rest of its row as it is.
void ConvertNetworkTable(TExportTable& table, bool newerSeries, TTableFormat format);

// The titles of the two tables.
QString RFScannerTableTitle(int band);
QString NetworkTableTitle();

// Proposed file names: "RFScanner_868_5to20_261201" and "Demo_8100ABCD_261201".
QString RFScannerExportName(int band, int channelMin, int channelMax);
QString NetworkExportName(const QString& coordinatorMID);

// The file name with the extension of the chosen filter index: pictures 1 ".bmp", 2 ".png", 3 ".tif",
// 4 ".jpg", 5 ".xml"; tables 1 ".csv", 2 ".html", 3 ".rtf", 4 ".txt", 5 ".xls".
QString PictureExportFileName(const QString& fileName, int filterIndex);
QString TableExportFileName(const QString& fileName, int filterIndex);

// Picture kinds.
enum TPictureKind { pkBMP = 0, pkJPEG = 1, pkTIFF = 2, pkPNG = 3 };
// The kind for a picture filter index 1 to 4.
TPictureKind PictureKindOfFilter(int filterIndex);
// Writes the picture in the format of the kind (any other kind: PNG), atomically; raises
// ELogSaveError when it cannot be written.
void SavePicture(const QImage& picture, int kind, const QString& fileName);
