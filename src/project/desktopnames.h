#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The desktop-name list of the main window (item 0 is "<none>") and the rules of the Desktop
// dialog that change it. The names are INI keys in the settings and project files.
class TDesktopNames {
public:
    // A typed name without its outer blanks; empty when it cannot be a desktop name: empty,
    // "<none>", longer than 20 characters, or holding a character that breaks an INI key or a
    // file name (control characters, [ ] = ; / \ and the like).
    static QString CleanName(const QString& typed);
    // Position of the name in the list (letter case ignored), -1 when absent.
    static int IndexOf(const QStringList& names, const QString& name);
    // The Delete button: only a desktop the user made can be deleted.
    static bool CanDelete(const QString& name);
    // Shortcut of a Desktop menu item: items 1 to 4 get Shift+F2 to Shift+F5.
    static QString MenuShortcut(int index);
    // The text of the question before replacing a stored desktop.
    static QString ReplaceQuestion(const QString& stored);

    // After the list changed: the layout choices of edit and debug mode (list without "<none>")
    // are 1-based; out-of-range choices fall back to the given defaults.
    static void FixLayoutChoices(const QStringList& names, uint16_t& editLayout, uint16_t& debugLayout,
                                 uint16_t editFallback, uint16_t debugFallback);
};
