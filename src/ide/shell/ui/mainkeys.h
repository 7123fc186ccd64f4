#pragma once

#include <QObject>

#include <functional>

class QTreeWidget;

// The program-wide keys of the main window that no menu carries, acting on the release of a
// numeric-pad key with Ctrl held; the first case that applies takes the key:
// - the project tree has the focus: + and − expand and collapse the whole tree;
// - the device manager exists: + and − expand and collapse its device tree;
// - the network map is the active panel: 0 fits the map, + and − zoom it.
class TMainKeys : public QObject {
    Q_OBJECT
public:
    struct THooks {
        // Expands (true) or collapses the device manager's tree; false when it does not exist.
        std::function<bool(bool expand)> DeviceTree;
        // Runs Fit (0), Zoom In (+1) or Zoom Out (−1) of the network map; false when the map is
        // not the active panel's visible page.
        std::function<bool(int zoom)> NetworkMap;
    };

    TMainKeys(QTreeWidget& projectTree, THooks hooks, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget& FProjectTree;
    THooks FHooks;
};
