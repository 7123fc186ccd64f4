#pragma once

#include "common/markers.h"
#include "logs/terminaldata.h"
#include "state/terminal.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QString>

#include <array>

class TLogTerminalTable;

// The terminal log as a table: column 0 the row's icon, columns 1 to 14 the record's fields. Rows
// follow the terminal log's row model (the records the 250 ms step has shown); cells are made from
// the record when the view paints them, so only visible rows cost anything.
class TTerminalLogColumns : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Sections = 15;
    enum TRole { HtmlRole = Qt::UserRole + 20, RecordRole };

    TTerminalLogColumns(QAbstractItemModel& rows, const TLogTerminalTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole plain text, ForegroundRole the row colour (red for errors), FontRole bold for Line
    // and Error, TextAlignmentRole, DecorationRole (column 0) the icon index; HtmlRole the cell as
    // HTML with markers; RecordRole the record index.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The "Marker" option and the marker definitions of the settings.
    bool Marker = false;
    const TMarkers* Markers = nullptr;

private:
    QAbstractItemModel& FRows;
    const TLogTerminalTable& FTable;
};

// Texts of a record's cells.
QString TermErrorText(TTerminalError error);
QString TermKROMessageText(TKROTypePacket kind);
// Row colour "#RRGGBB" by the packet kind, or by the direction for plain packets.
QString TermRowColor(const TData& record);
QString TermCellText(const TData& record, int section);
QString TermCellHtml(const TData& record, int section, bool marker, const TMarkers* markers);
// Byte units of a data column (kind 1 ASCII, 2 HEX, 3 DEC) written with their markers.
QString MarkTermData(int kind, const QString& text, const QMap<int32_t, TCfgMarker>& markers);

// Column layouts of the three modes: the defaults, and the layout of a mode in the project.
std::array<TColumnView, 14> DefaultTermColumns(int mode);
std::array<TColumnView, 14>* TermColumnsOf(TViewDataTerm& view, int mode);

// Copy to Terminal and Resend of a logged record. The copy fills the terminal's fields; the
// resend gives the text to send, empty for a record of an unknown mode.
struct TTerminalFields;
struct TTerminal;
bool CopyRecordToTerminal(const TData& record, TTerminalFields& fields, TTerminal& terminal,
                          TViewDataTerm& view);
QString ResendRecordText(const TData& record, const TTerminal& terminal);
