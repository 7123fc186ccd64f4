#pragma once
// The enabled state the window's rules give a page's commands while the page is not made yet; the
// page hands it to its controls when it makes them, so the rules' last word stands.
#include <QHash>
#include <QString>

#include <initializer_list>

class QWidget;

class TUnmadeCommands {
public:
    // The page's rule-switched commands, each enabled as before any rule ran.
    explicit TUnmadeCommands(std::initializer_list<const char*> names);

    bool Has(const QString& name) const { return FEnabled.contains(name); }
    QList<QString> Names() const { return FEnabled.keys(); }
    bool Enabled(const QString& name) const { return FEnabled.value(name); }
    // Keeps the state of one of the page's commands; false for a name that is not one of them.
    bool Set(const QString& name, bool enabled);
    // The page is made: each command's control, found by name in `controls`, takes the kept state.
    // The keeper is empty afterwards (the controls answer from then on).
    void HandTo(const QHash<QString, QWidget*>& controls);

private:
    QHash<QString, bool> FEnabled;
};
