/*
 * Paints the address grid and turns mouse events on it into signals. A release finds the cell
 * under the pointer, records the pick in FPicked and in the shared MeshKRO state, and emits it; a
 * double click then relies on that record. NodeGridFields turns the flags in MeshKRO into texts.
 */
#include "network/ui/nodegridview.h"

#include "common/htmltext.h"
#include "logs/addressflags.h"
#include "network/meshkro.h"
#include "network/networkmapdraw.h"

#include <QMouseEvent>
#include <QPainter>

TNodeGridView::TNodeGridView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PaintBoxNodes"));
    setFixedSize(NodeGridSize(FHex));
}

void TNodeGridView::SetHexLayout(bool hex) {
    FHex = hex;
    setFixedSize(NodeGridSize(FHex));
    update();
}

QSize TNodeGridView::sizeHint() const {
    return NodeGridSize(FHex);
}

void TNodeGridView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawNodeGrid(p, FHex);
}

void TNodeGridView::mouseReleaseEvent(QMouseEvent* event) {
    uint8_t address = 0;
    // A release outside the cells drops the pick in both places, while MeshKRO.NodeAddress keeps
    // its former value.
    if (!NodeGridHitTest(FHex, event->position().toPoint(), address)) {
        MeshKRO.GridPicked = false;
        FPicked = -1;
        return;
    }
    MeshKRO.GridPicked = true;
    FPicked = address;
    MeshKRO.NodeAddress = address;
    emit addressPicked(address);
    // A hook that is not set counts as consent. The menu is asked for after addressPicked, so its
    // receivers already have the address.
    if (event->button() == Qt::RightButton && (!FHooks.DeviceIdle || FHooks.DeviceIdle()) &&
        (!FHooks.InputAllowed || FHooks.InputAllowed()) && (!FHooks.ModuleAccess || FHooks.ModuleAccess()))
        emit nodeMenuRequested(address, event->globalPosition().toPoint() + QPoint(0, 10));
}

void TNodeGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the first release before the double click, so the pick is already recorded here.
    // FPicked > 0 rules out both -1 (nothing picked) and address 0.
    if (event->button() == Qt::LeftButton && MeshKRO.Loaded && MeshKRO.GridPicked && FPicked > 0 &&
        MeshKRO.Nodes.contains(uint8_t(FPicked)))
        emit showNodeRequested(FPicked);
    MeshKRO.GridPicked = false;
}

TNodeGridFields NodeGridFields() {
    TAddressFlags bonded{}, discovered{};
    for (int a = 0; a < MeshAddressCount; ++a) {
        bonded[a] = MeshKRO.Bonded[a];
        discovered[a] = MeshKRO.Discovered[a];
    }
    TNodeGridFields f;
    f.Bonded = QString::number(MeshKRO.BondedCount);
    f.BondedInterval = AddressFlagsToStr(bonded, false, false, false);
    f.BondedHint = TextToHTML(f.BondedInterval);
    f.Discovered = QString::number(MeshKRO.DiscoveredCount);
    f.DiscoveredInterval = AddressFlagsToStr(discovered, false, false, false);
    f.DiscoveredHint = TextToHTML(f.DiscoveredInterval);
    return f;
}
