#pragma once

#include <QObject>

class QDockWidget;
class TNetworkManager;

// Ctrl with the numeric pad's 0, + and − fits, zooms in and zooms out the network map (on the key's
// release) while the network manager's window is the active one and shows its map page; the
// commands stay as disabled as the toolbar shows them.
class TNetworkMapKeys : public QObject {
    Q_OBJECT
public:
    TNetworkMapKeys(QDockWidget& dock, TNetworkManager& network, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDockWidget& FDock;
    TNetworkManager& FNetwork;
};
