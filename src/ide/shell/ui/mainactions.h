#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

// The main window's commands (QActions named as the program names them) and its menu bar. A
// command whose subsystem has no code yet exists disabled, with its caption, so later work only
// connects it.
class TMainActions : public QObject {
    Q_OBJECT
public:
    explicit TMainActions(QMainWindow& window);

    // The action or menu of that name; nullptr for a name that is not registered, which is
    // reported as a fault (ReportUnknownName).
    QAction* Action(const QString& name) const;
    QMenu* Menu(const QString& name) const;
    // Whether an action of that name is registered (no report).
    bool Has(const QString& name) const;

    // Commands a project must be open for; SetProjectOpened switches them.
    void SetProjectOpened(bool opened, bool lockedToDevice, bool debugMode);

    // Registers a command another part built (a menu's check item) under its object name; it is
    // live, its handler being connected.
    void Register(QAction* action);
    // Marks a command whose handler is connected; only such commands are enabled by the
    // availability rules, so a command without code never turns on.
    void SetLive(const QString& name) { FLive.insert(name); }
    // Applies availability rules (name to enabled) to the commands among the names.
    void ApplyAvailability(const QHash<QString, bool>& enabled);

private:
    QAction* Add(QMenu* menu, const char* name, const QString& caption, const QString& shortcut,
                 bool enabled);
    QMenu* AddMenu(const char* name, const QString& caption);

    QMainWindow& FWindow;
    QHash<QString, QAction*> FActions;
    QHash<QString, QMenu*> FMenus;
    QSet<QString> FLive;
};
