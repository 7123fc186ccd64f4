#pragma once

#include <QWidget>

#include <functional>

// The address grid: every address 1 to 239 as a small cell (free, bonded, bonded and discovered) in
// the hexadecimal or decimal layout. A click on a cell picks its address; a right click asks for the
// node menu; a double click on a picked node shows it on the map.
class TNodeGridView : public QWidget {
    Q_OBJECT
public:
    // What the grid asks of the main window before its node menu opens.
    struct THooks {
        std::function<bool()> DeviceIdle;   // no manual operation runs
        std::function<bool()> InputAllowed; // service tool mode off, not USB without a kit
        std::function<bool()> ModuleAccess; // the connection reaches a module
    };

    explicit TNodeGridView(QWidget* parent = nullptr);

    void SetHexLayout(bool hex);
    void SetHooks(THooks hooks) { FHooks = std::move(hooks); }
    // Draws the grid anew (the bonded and discovered flags changed).
    void Redraw() { update(); }

    QSize sizeHint() const override;

signals:
    // A cell was picked: the bonding address field and MeshKRO.NodeAddress take its address.
    void addressPicked(int address);
    // The node menu for the address at the point.
    void nodeMenuRequested(int address, QPoint globalPos);
    // A double click on a picked cell of a loaded node: show it on the map page.
    void showNodeRequested(int address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool FHex = false;
    int FPicked = -1;
    THooks FHooks;
};

// The four fields beside the grid: bonded and discovered counts and their address lists (the lists
// also as HTML for the fields' hints).
struct TNodeGridFields {
    QString Bonded, BondedInterval, BondedHint;
    QString Discovered, DiscoveredInterval, DiscoveredHint;
};
TNodeGridFields NodeGridFields();
