#pragma once

#include <QObject>

class QTreeWidget;

// The program-wide keys of the main window that no menu carries: Ctrl with the numeric pad's + and
// − expands and collapses the whole project tree while it has the focus (on the key's release).
class TMainKeys : public QObject {
    Q_OBJECT
public:
    TMainKeys(QTreeWidget& projectTree, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget& FProjectTree;
};
