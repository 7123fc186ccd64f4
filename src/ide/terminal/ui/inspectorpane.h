#pragma once

#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The packet inspector dock: the "Last Record:" bar with its three exclusive check boxes above the
// inspector's tree, the jump between a field and its bytes (double click, Enter), the hover panel
// of bitmap and FRC rows, and the expanded state of the roots kept in the project.
class TInspectorPane : public QWidget {
    Q_OBJECT
public:
    explicit TInspectorPane(QTreeWidget& tree, QWidget* parent = nullptr);

    std::array<QCheckBox*, 3> LastChecks{}; // "Any", "Tx ", "Rx "
    QLabel* PanelPacketInspector = nullptr;
    QLabel* ImageStav = nullptr; // the shown record's state picture
    QWidget* Panel3 = nullptr;   // the "Last Record:" bar

    // The state picture of the shown record (an index of the terminal-log pictures; -1 none).
    void ShowStateImage(int image);

    // Shows the inspector's rows in the tree, and the shown record's state picture.
    void Fill();
    // Shows the project's "Last Record:" choice.
    void ShowLastData();
    // The check box of `tag` clicked (0 Any, 1 Tx, 2 Rx): the boxes are exclusive and LastData is
    // rebuilt from them; a choice shows the last record at once.
    void DataInspectLastCheckBoxClick(int tag, bool checked);
    // Selects the target of a field or byte row (LinkInspectorItem).
    void LinkItem(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hover(const QPoint& at);
    QTreeWidget& FTree;
};
