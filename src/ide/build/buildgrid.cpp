/*
 * Holds the rows of one Build window grid and serves them to a table view through Qt's model
 * interface. SetRow fills rows in any order; GreyRow and SetLine later change them in place, and
 * all three announce their changes so that attached views repaint. Callers count rows from 1 while
 * the list and Qt's indexes count from 0, so the conversion happens here. The list is never empty:
 * an empty grid is one blank row.
 */
#include "ide/build/buildgrid.h"

#include "common/htmltext.h"

namespace {

// Doubles as the state of a greyed row: IsGrey looks for this exact text in the Number cell, so
// the tag must stay the same wherever a row is greyed.
const QString kGreyMark = QStringLiteral("<FONT color=\"#808080\">");

QString GreyCentred(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + kGreyMark + HTMLToText(html) +
           QStringLiteral("</FONT></P>");
}

} // namespace

TBuildGrid::TBuildGrid(TBuildGridKind kind, QObject* parent) : QAbstractTableModel(parent), FKind(kind) {
    FRows.append(TBuildRow());
}

void TBuildGrid::Reset() {
    beginResetModel();
    FRows.clear();
    FRows.append(TBuildRow());
    endResetModel();
}

void TBuildGrid::SetRow(int n, const TBuildRow& row) {
    if (n < 1)
        return;
    // Rows skipped over are added blank, to be filled later. With one row and n = 4, indexes 1 to
    // 3 are announced and three rows appended; Qt requires the announcement before the list grows.
    if (n > FRows.size()) {
        beginInsertRows(QModelIndex(), static_cast<int>(FRows.size()), n - 1);
        while (FRows.size() < n)
            FRows.append(TBuildRow());
        endInsertRows();
    }
    // Replaces the whole row, so a greyed one loses its mark unless the new Number carries it.
    FRows[n - 1] = row;
    emit dataChanged(index(n - 1, 0), index(n - 1, columnCount() - 1));
}

bool TBuildGrid::IsGrey(int n) const {
    return n >= 1 && n <= FRows.size() && FRows[n - 1].Number.contains(kGreyMark);
}

void TBuildGrid::GreyRow(int n) {
    if (n < 1 || n > FRows.size())
        return;
    TBuildRow& r = FRows[n - 1];
    r.Number = GreyCentred(r.Number);
    r.Origin = GreyCentred(r.Origin);
    r.Line = GreyCentred(r.Line);
    // The description is escaped again after its markup is stripped, because this cell holds HTML;
    // a literal < in it would otherwise be read as a tag.
    r.Description = kGreyMark + TextToHTML(HTMLToText(r.Description)) + QStringLiteral("</FONT>");
    r.File = kGreyMark + HTMLToText(r.File) + QStringLiteral("</FONT>");
    emit dataChanged(index(n - 1, 0), index(n - 1, columnCount() - 1));
}

void TBuildGrid::SetLine(int n, int line) {
    if (n < 1 || n > FRows.size())
        return;
    const QString text = QString::number(line);
    TBuildRow& r = FRows[n - 1];
    // A grey row's cell is rebuilt with its markup, which also lets the comparison below recognise
    // an unchanged line and skip the repaint.
    const QString cell = IsGrey(n) ? GreyCentred(text) : text;
    if (r.Line == cell)
        return;
    r.Line = cell;
    emit dataChanged(index(n - 1, 4), index(n - 1, 4));
}

int TBuildGrid::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TBuildGrid::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return FKind == bgMessage ? kMessageColumns : kBuildColumns;
}

QString TBuildGrid::Cell(int n, int column) const {
    if (n < 1 || n > FRows.size())
        return QString();
    const TBuildRow& r = FRows[n - 1];
    switch (column) {
    case 0:
        return r.Picture == bpNone ? QString() : QString::number(r.Picture);
    case 1:
        return r.Number;
    case 2:
        return r.Origin;
    case 3:
        return r.Description;
    case 4:
        return r.Line;
    case 5:
        return r.File;
    default:
        return QString();
    }
}

QString TBuildGrid::ColumnHint(int column) const {
    // Indexed by FKind, so the order has to follow TBuildGridKind.
    static const char* const kWord[] = {"error", "warning", "message"};
    const QString word = QString::fromLatin1(kWord[FKind]);
    QString capital = word;
    capital[0] = capital[0].toUpper();
    switch (column) {
    case 0:
        return QStringLiteral("Severity");
    case 1:
        return capital + QStringLiteral(" number");
    case 2:
        return FKind == bgMessage
                   ? QStringLiteral("<B>C</B> - Message from compiler\r<B>I</B> - Message from IDE")
                   : QStringLiteral("<B>C</B> - %1 from compiler\r<B>I</B> - %1 from IDE").arg(word);
    case 3:
        return QStringLiteral("Description of the ") + word;
    case 4:
        return FKind == bgMessage ? QString() : QStringLiteral("Line number with a ") + word;
    case 5:
        return FKind == bgMessage ? QString() : QStringLiteral("File containing the ") + word;
    default:
        return QString();
    }
}

QVariant TBuildGrid::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRows.size())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The picture number is withheld here, or it would appear as text in the cell; UserRole
        // delivers it instead.
        return column == 0 ? QVariant() : QVariant(Cell(index.row() + 1, column));
    case Qt::UserRole:
        return FRows[index.row()].Picture;
    case Qt::TextAlignmentRole: {
        const bool centred = column == 0 || column == 1 || column == 2 || (column == 4 && FKind != bgMessage);
        return centred ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
        // The hint is rich text, where a carriage return is no line break.
        QString hint = ColumnHint(column);
        hint.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    default:
        return QVariant();
    }
}

QVariant TBuildGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 1:
        return QStringLiteral("No.");
    case 3:
        return FKind == bgMessage ? QStringLiteral("Message") : QStringLiteral("Description");
    case 4:
        return QStringLiteral("Line");
    case 5:
        return QStringLiteral("File");
    default:
        return QString();
    }
}
