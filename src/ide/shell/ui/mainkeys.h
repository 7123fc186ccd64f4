#pragma once

#include <QObject>

#include <functional>

class QKeySequence;
class QTreeWidget;
class QWidget;

// The program-wide keys of the main window that no menu carries, acting on the release of a
// numeric-pad key with Ctrl held; the first case that applies takes the key:
// - the project tree has the focus: + and − expand and collapse the whole tree;
// - the device manager exists: + and − expand and collapse its device tree.
// (The network map's keys are TNetworkMapKeys'.)
// The source editor's own key map yields the keys of the window's commands: Ctrl+U uploads also
// while the editor has the focus, and a disabled command's key does not fall through to the editor.
class TMainKeys : public QObject {
    Q_OBJECT
public:
    struct THooks {
        // Expands (true) or collapses the device manager's tree; false when it does not exist.
        std::function<bool(bool expand)> DeviceTree;
        // A command of the editor's window has this key (those the editor performs itself excepted).
        std::function<bool(const QWidget* editor, const QKeySequence& key)> WindowKey;
    };

    TMainKeys(QTreeWidget& projectTree, THooks hooks, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget& FProjectTree;
    THooks FHooks;
};
