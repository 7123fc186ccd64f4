/*
 * Exports the RF scanner and network views as pictures, tables or an XML file. Each of the four
 * commands only prepares a dialog request and a write callback; ExportToFile does the asking, the
 * replace check, the folder bookkeeping and the announcement. The filter index chosen in the
 * dialog travels through to the callback, where it selects the output format, so the order of the
 * filter strings is part of the logic.
 */
#include "network/exportcommands.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "logs/tableexport.h"
#include "network/networkdata.h"
#include "state/project.h"

#include <QFileInfo>
#include <QImage>

namespace {

const char* const kPictureFilter =
    "BMP files (*.bmp)|*.bmp|PNG files (*.png)|*.png|TIF files (*.tif)|*.tif|JPG "
    "files (*.jpg)|*.jpg";
// The 1-based position in this list is cast straight to TTableFormat, so entries and enum values
// have to stay in the same order.
const char* const kTableFilter =
    "CSV files (*.csv)|*.csv|HTML files (*.html)|*.html|RTF files (*.rtf)|*.rtf|Text "
    "files (*.txt)|*.txt|XLS files (*.xls)|*.xls";
const char* const kScannerTitle = "Export RF Scanner to file";
const char* const kNetworkAnnouncement = "ORVNET Network Manager: Map exported to ";

// Works on a copy because the caller's grid is const.
TExportTable WithTitleSpan(const TExportTable& grid, int span) {
    TExportTable t = grid;
    t.TitleSpan = span;
    return t;
}

} // namespace

bool ExportToFile(TSaveDialogRequest request, const TAskSaveFile& ask, bool picture,
                  const std::function<void(const QString& fileName, int filterIndex)>& write,
                  const QString& announcement) {
    // Without a project the request's own folder stands, which is empty in the four commands here.
    if (CurrentProject)
        request.Folder = CurrentProject->FExportDir;
    const std::optional<TSaveDialogAnswer> answer = ask(request);
    if (!answer || answer->FileName.isEmpty())
        return false;
    // The extension is settled before the existence check, so the question concerns the file that
    // will really be written.
    const QString file = picture ? PictureExportFileName(answer->FileName, answer->FilterIndex)
                                 : TableExportFileName(answer->FileName, answer->FilterIndex);
    const QFileInfo info(file);
    if (info.exists() &&
        InfoShow(0, mtConfirmation,
                 QLatin1Char('"') + info.fileName() + QStringLiteral("\" already exists.\rReplace it?"),
                 cbYesNo, 380, 1) != 1)
        return false;
    // The folder is remembered before writing, so it stays changed even when the write throws.
    if (CurrentProject) {
        CurrentProject->FExportDir = info.absolutePath();
        CurrentProject->Modifi();
    }
    write(file, answer->FilterIndex);
    AddLog(announcement + QStringLiteral("<B>") + TextToHTML(file) + QStringLiteral("</B>"));
    return true;
}

bool ExportRFScannerGraph(const QImage& chart, int band, int channelMin, int channelMax,
                          const TAskSaveFile& ask) {
    // Filter 2 preselects PNG.
    return ExportToFile(
        {QString(), QLatin1String(kPictureFilter), 2, RFScannerExportName(band, channelMin, channelMax),
         QLatin1String(kScannerTitle)},
        ask, true,
        [&](const QString& file, int index) { SavePicture(chart, PictureKindOfFilter(index), file); },
        QStringLiteral("RF Scanner graph exported to "));
}

bool ExportRFScannerTable(const TExportTable& grid, int band, int channelMin, int channelMax,
                          const TAskSaveFile& ask) {
    return ExportToFile(
        {QString(), QLatin1String(kTableFilter), 1, RFScannerExportName(band, channelMin, channelMax),
         QLatin1String(kScannerTitle)},
        ask, false,
        [&](const QString& file, int index) {
            WriteExportTable(file, TTableFormat(index), WithTitleSpan(grid, 6), RFScannerTableTitle(band));
        },
        QStringLiteral("RF Scanner table exported to "));
}

bool ExportNetworkTable(const TExportTable& grid, bool newerSeries, const QString& coordinatorMID,
                        const TAskSaveFile& ask) {
    return ExportToFile(
        {QString(), QLatin1String(kTableFilter), 1, NetworkExportName(coordinatorMID),
         QStringLiteral("Export Table to file")},
        ask, false,
        [&](const QString& file, int index) {
            // The title span and the format-dependent conversion are applied to a local copy, so
            // the shown grid keeps its cells and can be exported again in another format.
            TExportTable t = WithTitleSpan(grid, 15);
            ConvertNetworkTable(t, newerSeries, TTableFormat(index));
            WriteExportTable(file, TTableFormat(index), t, NetworkTableTitle());
        },
        QLatin1String(kNetworkAnnouncement));
}

bool ExportNetworkMap(const QImage& map, const TMapModel& network, const TModuleInfo* module,
                      const QString& coordinatorMID, const TAskSaveFile& ask) {
    return ExportToFile(
        {QString(), QLatin1String(kPictureFilter) + QStringLiteral("|XML files (*.xml)|*.xml"), 2,
         NetworkExportName(coordinatorMID), QStringLiteral("Export Map to file")},
        ask, true,
        [&](const QString& file, int index) {
            // The XML entry is appended behind the four picture filters, which makes it number 5;
            // adding a picture format to kPictureFilter would shift it. Only this choice uses the
            // network model and module, the others save the image.
            if (index == 5)
                SaveNetworkDataXML(file, network, module);
            else
                SavePicture(map, PictureKindOfFilter(index), file);
        },
        QLatin1String(kNetworkAnnouncement));
}
