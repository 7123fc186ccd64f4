#pragma once

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>

class TProject;
class TBreakpointList;
class TDebugBufferViews;
class TWatchViews;
struct TTabDebugView;

// The icon index of a breakpoint row (8 plain, 12 current stop, 14 hit-count condition, 18 auto skip).
constexpr int kIconRole = Qt::UserRole + 1;

// The breakpoint grid: one row per breakpoint in key order, the ten columns of the list.
class TBreakpointGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TBreakpointGridModel(TProject& project, TBreakpointList& list, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void Reload();
    void RowChanged(int32_t key);
    int32_t KeyOfRow(int row) const;
    int RowOfKey(int32_t key) const;
    // Rows whose source line was edited since the build: the whole row grey (the check boxes and
    // the file excepted), or only the address when the line moved. Both end when the table is
    // listed anew.
    void GreyRow(int32_t key);
    void GreyAddress(int32_t key);
    bool IsGrey(int32_t key) const { return FGrey.contains(key); }
    bool IsAddressGrey(int32_t key) const { return FGrey.contains(key) || FGreyAddress.contains(key); }
    // The enable box follows the user only with the internal editor (no function: the internal
    // editor); the breakpoint window asks the settings' editor choice.
    std::function<bool()> InternalEditor;

private:
    TProject& P;
    TBreakpointList& L;
    QList<int32_t> FKeys;
    QSet<int32_t> FGrey, FGreyAddress;
    int FGeneration = -1;
};

// The trace grid: one row per stop or restart.
class TTraceGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTraceGridModel(TProject& project, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void Reload();

private:
    TProject& P;
};

// A debug buffer's grid, labels included (row 0 and column 0).
class TBufferGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TBufferGridModel(TDebugBufferViews& buffers, int tag, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void Reload();
    int Tag() const { return FTag; }

private:
    TDebugBufferViews& B;
    int FTag;
};

// A watch view: the watches' top rows with their element rows below.
class TWatchTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TWatchTreeModel(TWatchViews& watches, int view, QObject* parent = nullptr);
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    void Reload();
    // The grid row (index into the view's rows) of a model index; -1 for none.
    int GridRow(const QModelIndex& index) const;
    QModelIndex IndexOfGridRow(int gridRow) const;
    int View() const { return FView; }

private:
    QList<int> Tops() const;
    QList<int> ChildrenOf(int top) const;
    TWatchViews& W;
    int FView;
};
