/*
 * Remembers the enabled state of named commands whose controls do not exist yet and passes it to
 * the controls once they do.
 */
#include "common/ui/unmadecommands.h"

#include <QWidget>

TUnmadeCommands::TUnmadeCommands(std::initializer_list<const char*> names) {
    for (const char* name : names)
        FEnabled.insert(QString::fromLatin1(name), true);
}

bool TUnmadeCommands::Set(const QString& name, bool enabled) {
    auto it = FEnabled.find(name);
    if (it == FEnabled.end())
        return false;
    *it = enabled;
    return true;
}

void TUnmadeCommands::HandTo(const QHash<QString, QWidget*>& controls) {
    for (auto it = FEnabled.cbegin(); it != FEnabled.cend(); ++it)
        if (QWidget* w = controls.value(it.key()))
            w->setEnabled(it.value());
    // From here on Set returns false for every name.
    FEnabled.clear();
}
