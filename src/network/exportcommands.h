#pragma once

#include <QString>

#include <functional>
#include <optional>

class QImage;
struct TExportTable;
struct TModuleInfo;
struct TMapModel;

// The main window's export commands of the RF scanner and the network manager, without their
// widgets: the window gives the cells or the picture it shows and a way to ask for the file.

// What the save dialog is set to, and what the user chose.
struct TSaveDialogRequest {
    QString Folder;
    QString Filter; // "Name (*.ext)|*.ext|..."
    int FilterIndex = 1;
    QString FileName;
    QString Title;
};
struct TSaveDialogAnswer {
    QString FileName;
    int FilterIndex = 1;
};
// Shows the save dialog; no answer when the user cancels.
using TAskSaveFile = std::function<std::optional<TSaveDialogAnswer>(const TSaveDialogRequest&)>;

// The common steps: ask for the file starting in the project's export folder, give it the extension
// of the chosen filter, ask before replacing a file, remember the folder, write, then announce
// prefix + "<B>" + file + "</B>". False when the user cancelled or declined; a write failure raises
// ELogSaveError without an announcement.
bool ExportToFile(TSaveDialogRequest request, const TAskSaveFile& ask, bool picture,
                  const std::function<void(const QString& fileName, int filterIndex)>& write,
                  const QString& announcement);

// The four exports. The tables are the grids' cells with their two heading rows; the network table
// with all 20 columns, whatever the window hides.
bool ExportRFScannerGraph(const QImage& chart, int band, int channelMin, int channelMax,
                          const TAskSaveFile& ask);
bool ExportRFScannerTable(const TExportTable& grid, int band, int channelMin, int channelMax,
                          const TAskSaveFile& ask);
bool ExportNetworkTable(const TExportTable& grid, bool newerSeries, const QString& coordinatorMID,
                        const TAskSaveFile& ask);
// module: the module connected over USB (null for another interface), for the network-data file.
bool ExportNetworkMap(const QImage& map, const TMapModel& network, const TModuleInfo* module,
                      const QString& coordinatorMID, const TAskSaveFile& ask);
