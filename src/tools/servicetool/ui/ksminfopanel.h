#pragma once

#include "tools/servicetool/ksmdeviceinfo.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// A panel of the service-mode page with a caption bar that collapses and expands it.
class TKSMCollapsePanel : public QWidget {
    Q_OBJECT
public:
    TKSMCollapsePanel(const QString& caption, const char* name, QWidget* parent = nullptr);
    QWidget* Body = nullptr;
    bool Expanded() const;
    void SetExpanded(bool expanded);

private:
    QToolButton* FHeader = nullptr;
};

// The "Device Info" panel: the node-status picture and the tree of what is known of the module.
class TKSMInfoPanel : public TKSMCollapsePanel {
    Q_OBJECT
public:
    explicit TKSMInfoPanel(QWidget* parent = nullptr);

    QLabel* DevImage = nullptr;
    QTreeWidget* TreeDeviceInfo = nullptr;

    // Empties the tree; the picture shows a node of unknown state with the hint "Node status".
    void Clear();
    // Rebuilds the tree; the first row is scrolled into view.
    void Show(const QList<TKSMInfoRow>& rows, const TKSMNodeStatus& status);
    // A group was expanded or collapsed by the user: its caption and new state.
    std::function<void(const QString& caption, bool expanded)> OnGroupToggled;

private:
    void AddRow(QTreeWidgetItem* parent, const TKSMInfoRow& row);
    void ShowNodeUnknown();
    bool FBuilding = false;
};
