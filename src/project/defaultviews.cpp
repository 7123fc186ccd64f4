/*
 * Fills in the terminal-log, watch and debug-buffer display settings a new project starts with,
 * and turns the debug-buffer flags into text lines and back. The tables hold column widths shared
 * by the terminal modes; the terminal setter then corrects some of them for the SPI and KRO modes.
 * Saving and loading must walk the buffers and their three flags in the same order, since a line
 * is known only by its position.
 */
#include "project/defaultviews.h"

#include "state/project.h"

namespace {

// The KRO-only columns carry width 0 in the table and get their real width from kKROWidths.
struct TDefaultColumn {
    int Width;
    bool Terminal, SPI, KRO; // shown in that mode
};

// Line, Date, Time, delta time, Rx/Tx, Length, ASCII, HEX, DEC, KRO message, Error, NADR, PNUM, PCMD.
const TDefaultColumn kTermColumns[14] = {
    {48, true, true, true},    {90, false, false, false}, {93, true, true, true},
    {93, false, false, false}, {45, true, true, true},    {52, true, true, true},
    {190, true, false, false}, {290, true, true, true},   {190, false, false, false},
    {0, false, false, true},   {84, true, true, true},    {0, false, false, true},
    {0, false, false, true},   {0, false, false, true},
};
// The HEX column and the KRO-only columns are wider in some modes.
constexpr int kHexWidthSPI = 485;
constexpr int kHexWidthKRO = 408;
constexpr int kKROWidths[4] = {95, 96, 150, 198}; // columns 10, 12, 13, 14 in KRO test mode

const int kWatchWidths[8] = {100, 160, 100, 60, 60, 100, 60, 200};

} // namespace

// A mode other than 2 or 3 fills the terminal header.
void SetDefaultTermColumns(TViewDataTerm& view, int mode) {
    auto& header = mode == 2 ? view.HeaderSPI : mode == 3 ? view.HeaderKRO : view.HeaderTERM;
    for (int i = 0; i < 14; ++i) {
        const TDefaultColumn& d = kTermColumns[i];
        TColumnView& c = header[i];
        c.Visible = mode == 2 ? d.SPI : mode == 3 ? d.KRO : d.Terminal;
        c.Width = d.Width;
        c.Position = uint8_t(i + 1);
    }
    if (mode == 2)
        header[7].Width = kHexWidthSPI;
    // The overrides have to follow the loop, which writes the table width into each column.
    // Without them, columns 10, 12, 13 and 14 would be visible in this mode with width 0.
    if (mode == 3) {
        header[7].Width = kHexWidthKRO;
        header[9].Width = kKROWidths[0];
        header[11].Width = kKROWidths[1];
        header[12].Width = kKROWidths[2];
        header[13].Width = kKROWidths[3];
    }
}

void ResetWatchViews(TProject& project) {
    // The views are numbered from 1; element 0 of WatchView is left as it is. Column positions
    // start at 0 here, but at 1 in the terminal log.
    for (int w = 1; w <= 4; ++w) {
        TWatchView& view = project.WatchView[w];
        view.Name = QStringLiteral("Watch %1").arg(w);
        view.Items.clear();
        for (int c = 0; c < 8; ++c)
            view.Header[c] = TColumnView{true, kWatchWidths[c], uint8_t(c)};
    }
    project.WatchPreTypeView = TTypeView{};
    project.WatchPreTypeView.ByteOrder = 1;
}

QByteArray SaveDebugViewSettings(const TDebugViews& views) {
    QByteArray lines;
    for (const TTabDebugView& v : views)
        for (int flag : {int(v.View), int(v.Address), int(v.ViewAdr)})
            lines += QByteArray::number(flag == 0 ? 0 : 1) + "\r\n";
    return lines;
}

void LoadDebugViewSettings(const QByteArray& lines, TDebugViews& views) {
    QList<QByteArray> entries = lines.split('\n');
    for (QByteArray& e : entries)
        e = e.trimmed();
    // The saved text ends with a line break, so its 63 lines split into 64 entries. The empty last
    // one has to go: after a short text such as "0\r\n" it would count as not "0" and set the next
    // flag to 1.
    if (!entries.isEmpty() && entries.last().isEmpty())
        entries.removeLast();
    // Entry 4 belongs to views[1] (4 / 3) and is its Address flag (4 % 3 = 1). Entries beyond the
    // last buffer are ignored.
    for (qsizetype i = 0; i < entries.size() && i < qsizetype(views.size()) * 3; ++i) {
        TTabDebugView& v = views[size_t(i / 3)];
        const bool one = entries[i] != "0";
        switch (i % 3) {
        case 0:
            v.View = one ? vDEC : vHEX;
            break;
        case 1:
            v.Address = one ? vAddr : vOffset;
            break;
        default:
            v.ViewAdr = one ? vDEC : vHEX;
            break;
        }
    }
}

void ResetDebugViewSettings(TDebugViews& views) {
    for (TTabDebugView& v : views) {
        v.View = vHEX;
        v.Address = vOffset;
        v.ViewAdr = vHEX;
    }
}
