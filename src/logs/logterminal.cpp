#include "logs/logterminal.h"

#include "common/texthelpers.h"
#include "logs/logterminaltable.h"
#include "state/project.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
const QColor kOwnBackground(0xF0, 0xF2, 0xF7);
} // namespace

int RecordImageIndex(int recordIndex, const TLogTerminalTable& table) {
    const TData& r = table.Record(recordIndex);
    if (r.Error != ERRNO && r.Error != ERRKRO_IFACE_CUSTOM_HANDLER)
        return 2;
    if (r.UseNumbers)
        return 3;
    switch (r.TerminalMode) {
    case mTerminal:
        return 0;
    case mSPItest:
        return 1;
    case mKROTest:
        return 4;
    case mKROKSM:
        return 5;
    case mKROSYS:
        return 6;
    default:
        return -1;
    }
}

TLogTerminalModel::TLogTerminalModel(TLogTerminalTable& table, QObject* parent)
    : QAbstractListModel(parent), FTable(table) {}

int TLogTerminalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FOwnBackground.size());
}

QVariant TLogTerminalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return RecordSData(FTable.Record(row));
    case RecordIndexRole:
        return row;
    case ImageIndexRole:
        return RecordImageIndex(row, FTable);
    case OwnBackgroundRole:
        return bool(FOwnBackground[row]);
    case Qt::BackgroundRole:
        return FOwnBackground[row] ? QVariant(kOwnBackground) : QVariant();
    default:
        return {};
    }
}

void TLogTerminalModel::AppendRows(int count, const std::vector<bool>& ownBackground) {
    if (count <= 0)
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    FOwnBackground.insert(FOwnBackground.end(), ownBackground.begin(), ownBackground.begin() + count);
    endInsertRows();
}

void TLogTerminalModel::Clear() {
    beginResetModel();
    FOwnBackground.clear();
    endResetModel();
}

TLogTerminal::TLogTerminal(TLogTerminalTable& table, QObject* parent)
    : QObject(parent), FTable(table), FModel(table) {
    FPanelState = DisplayOn() ? psDisplayOn : psDisplayOff;
    FTable.SetOnCleared([this] { ForgetRows(); });
}

TLogTerminal::~TLogTerminal() {
    FTable.SetOnCleared(nullptr);
}

bool TLogTerminal::DisplayOn() const {
    return !CurrentProject || CurrentProject->ViewDataTerm.ViewData;
}

bool TLogTerminal::KeepLastRow() const {
    return CurrentProject && CurrentProject->ViewDataTerm.LastRecord;
}

uint8_t TLogTerminal::InspectorLastData() const {
    return CurrentProject ? CurrentProject->Terminal.Inspector.LastData : 0;
}

void TLogTerminal::Start() {
    if (!FTimer) {
        FTimer = new QTimer(this);
        FTimer->setInterval(250);
        connect(FTimer, &QTimer::timeout, this, &TLogTerminal::Execute);
    }
    FTimer->start();
    Execute();
}

void TLogTerminal::Stop() {
    if (FTimer)
        FTimer->stop();
}

void TLogTerminal::Execute() {
    if (Blok.load())
        return;
    if (DisplayOn()) {
        // Display was switched on by another road than the check box (a project's load).
        if (FPanelState != psDisplayOn) {
            FPanelState = psDisplayOn;
            emit PanelStateChanged(FPanelState);
        }
        ViewNewRecords();
    } else {
        ShowPending();
    }
}

namespace {
// The longest a live step keeps the user-interface thread before it lets the window repaint, and
// the most rows it hands the view at once: an insertion costs the view in proportion to the rows it
// adds, so a burst of many thousands of records goes in as several insertions, one per turn of the
// event loop, with the window repainted and served between them.
constexpr qint64 kLiveSliceMs = 10;
constexpr int32_t kLiveRows = 2048;
} // namespace

void TLogTerminal::AddRows(int32_t stop, bool live) {
    const TKROProtocol protocol = CurrentKROProtocol();
    std::vector<bool> own;
    const int32_t step = (FTable.Count() - FViewIndexLog) / 100;
    int32_t next = FViewIndexLog + step;
    // With live rows the count is read anew for every record, so records appended meanwhile come too;
    // a live step gives the window back after a slice and goes on at once in the next turn.
    QElapsedTimer slice;
    slice.start();
    while (FViewIndexLog < (live ? FTable.Count() : stop)) {
        const bool sliceOver = (FViewIndexLog & 1023) == 0 && slice.elapsed() >= kLiveSliceMs;
        if (live && (sliceOver || int32_t(own.size()) >= kLiveRows)) {
            // The rest goes on from a timer: a queued call would run again before the window's
            // timers and could chain several slices into one stall.
            if (!FContinue) {
                FContinue = new QTimer(this);
                FContinue->setSingleShot(true);
                FContinue->setInterval(0);
                connect(FContinue, &QTimer::timeout, this, &TLogTerminal::Execute);
            }
            FContinue->start();
            break;
        }
        FTable.Complete(FViewIndexLog, protocol);
        own.push_back(live && FTable.Record(FViewIndexLog).TerminalMode == mKROSYS);
        if (!live && next < FViewIndexLog) {
            emit Progress();
            next += step;
        }
        ++FViewIndexLog;
    }
    // One insertion for the whole batch: a burst of packets costs one repaint.
    FModel.AppendRows(static_cast<int>(own.size()), own);
}

void TLogTerminal::ViewNewRecords() {
    if (FViewIndexLog >= FTable.Count())
        return;
    AddRows(0, true);
    if (InspectorLastData() != 0)
        emit ShowPacketInspector(FViewIndexLog - 1);
    if (KeepLastRow())
        emit ScrollToLastRow();
}

void TLogTerminal::ShowPending() {
    // Display was switched off by another road than the check box (a project's load).
    if (FPanelState == psDisplayOn) {
        FPanelState = psDisplayOff;
        emit PanelStateChanged(FPanelState);
    }
    if (FPanelState == psDisplayOff && FViewIndexLog < FTable.Count()) {
        FPanelState = psRecordsWaiting;
        emit PanelStateChanged(FPanelState);
    }
}

void TLogTerminal::LogTerminalAdd(int32_t stopIndexLog) {
    AddRows(std::min(stopIndexLog, FTable.Count()), false);
    if (InspectorLastData() == 1 && FViewIndexLog > 0)
        emit ShowPacketInspector(FViewIndexLog - 1);
    if (KeepLastRow())
        emit ScrollToLastRow();
}

bool TLogTerminal::WaitWindowNeeded() const {
    return FTable.Count() - FViewIndexLog > 5000;
}

QString TLogTerminal::DataDisplayingHint(bool on) const {
    return on ? QStringLiteral("New data displaying enabled")
              : QStringLiteral("New data displaying disabled (but data buffering continues)");
}

void TLogTerminal::SetDataDisplaying(bool on) {
    if (on) {
        LogTerminalAdd(FTable.Count());
        FPanelState = psDisplayOn;
    } else {
        FPanelState = psDisplayOff;
    }
    emit PanelStateChanged(FPanelState);
    if (CurrentProject) {
        CurrentProject->ViewDataTerm.ViewData = on;
        CurrentProject->Modifi();
    }
}

void TLogTerminal::Clear() {
    FTable.Clear();
    if (CurrentProject) {
        CurrentProject->Terminal.TimeCount = 0;
        CurrentProject->Terminal.LogTerminalMode = mNo;
    }
}

void TLogTerminal::ForgetRows() {
    FViewIndexLog = 0;
    FModel.Clear();
    emit ClearPacketInspector();
}

QColor TLogTerminal::PanelColor(TPanelState state) {
    switch (state) {
    case psDisplayOn:
        return QColor(0xD5, 0xDC, 0xE8);
    case psDisplayOff:
        return QColor(0xFF, 0xE2, 0x8C);
    default:
        return QColor(0xFD, 0x77, 0x8E);
    }
}

QString DecodeTerminalText(const QString& text, bool useNumbers) {
    if (!useNumbers)
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('$') && i + 2 < n) {
            const int hi = HexCharValue(text[i + 1]);
            const int lo = HexCharValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += QChar(static_cast<char16_t>(hi << 4 | lo));
                i += 3;
                continue;
            }
        } else if (c == QLatin1Char('#') && i + 3 < n) {
            const int d1 = text[i + 1].unicode() - 48;
            const int d2 = text[i + 2].unicode() - 48;
            const int d3 = text[i + 3].unicode() - 48;
            out += QChar(static_cast<char16_t>((100 * d1 + 10 * d2 + d3) & 0xFF));
            i += 4;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString DecodeTerminalText(const QString& text) {
    return DecodeTerminalText(text, CurrentProject && CurrentProject->Terminal.UseNumbers);
}
