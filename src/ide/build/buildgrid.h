#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The three grids of the Build window.
enum TBuildGridKind { bgError, bgWarning, bgMessage };

// Severity pictures of the grid image list.
enum TBuildPicture { bpNone = -1, bpError = 0, bpWarning = 1, bpMessage = 2 };

// One data row: the severity picture, the row's number, "C" (compiler) or "I" (this program), the
// description (HTML), the source line and the file.
struct TBuildRow {
    int Picture = bpNone;
    QString Number;
    QString Origin;
    QString Description;
    QString Line;
    QString File;
};

// Columns of the grids: 0 picture, 1 "No.", 2 origin, 3 description, 4 "Line", 5 "File"; the
// message grid has the first four.
inline constexpr int kBuildColumns = 6;
inline constexpr int kMessageColumns = 4;

// One grid of the Build window as a model; the window's table view only shows it. Rows are
// numbered from 1 and may be filled in any order: filling row n makes the grid at least n rows
// long, so a grid whose rows 1 to N are filled shows exactly N data rows, and an empty grid shows
// one empty row.
class TBuildGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TBuildGrid(TBuildGridKind kind, QObject* parent = nullptr);

    TBuildGridKind Kind() const { return FKind; }
    // Back to one empty data row.
    void Reset();
    // Fills data row n (from 1) with row.
    void SetRow(int n, const TBuildRow& row);
    // Data rows shown (at least 1).
    int DataRows() const { return static_cast<int>(FRows.size()); }
    // Data row n (from 1).
    const TBuildRow& Row(int n) const { return FRows[n - 1]; }
    // A row greyed out because the user edited its source line since the build.
    bool IsGrey(int n) const;
    // Greys data row n: its texts are kept as plain text in grey.
    void GreyRow(int n);
    // The line cell of data row n after its source line moved (a grey row stays grey).
    void SetLine(int n, int line);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Text of a cell as the grid holds it (column 0 gives the picture number or empty).
    QString Cell(int n, int column) const;
    // What a cell shows on hover.
    QString ColumnHint(int column) const;

private:
    TBuildGridKind FKind;
    QList<TBuildRow> FRows;
};
