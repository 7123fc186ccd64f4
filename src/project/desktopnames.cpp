/*
 * Checks typed desktop names, looks them up in the name list, builds menu and question texts, and
 * keeps the stored layout choices within the list.
 */
#include "project/desktopnames.h"

#include "project/desktoplayouts.h"

QString TDesktopNames::CleanName(const QString& typed) {
    // Outer blanks go first, so they do not count towards the 20. The size is in UTF-16 units: a
    // character outside the basic plane counts as two.
    const QString name = typed.trimmed();
    if (name.isEmpty() || name.size() > 20 || name.compare(TDesktopLayouts::None, Qt::CaseInsensitive) == 0)
        return {};
    static const QString forbidden = QStringLiteral("[]=;/\\:*?\"<>|#");
    for (const QChar c : name)
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c))
            return {};
    return name;
}

int TDesktopNames::IndexOf(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TDesktopNames::CanDelete(const QString& name) {
    return !name.isEmpty() && !TDesktopLayouts::IsBuiltIn(name) && name != TDesktopLayouts::None;
}

QString TDesktopNames::MenuShortcut(int index) {
    if (index < 1 || index > 4)
        return {};
    return QStringLiteral("Shift+F") + QString::number(index + 1);
}

QString TDesktopNames::ReplaceQuestion(const QString& stored) {
    return QStringLiteral("\"") + stored + QStringLiteral("\" already exists.\rReplace it?");
}

void TDesktopNames::FixLayoutChoices(const QStringList& names, uint16_t& editLayout, uint16_t& debugLayout,
                                     uint16_t editFallback, uint16_t debugFallback) {
    const int choices = std::max<int>(0, int(names.size()) - 1);
    if (choices < debugLayout)
        debugLayout = debugFallback;
    if (choices < editLayout)
        editLayout = editFallback;
}
