/*
 * Turns the caret position and flags into panel texts: positions are shown from 1 and padded, so
 * Col 0 gives "Col:   1", read-only wins over overwrite, and Spaces 0 leaves a bare, disabled
 * label.
 */
#include "ide/build/editorstatus.h"

TEditorStatusTexts EditorStatusTexts(int Col, int Line, bool Overwrite, bool ReadOnly, bool Modified,
                                     uint8_t Spaces) {
    TEditorStatusTexts t;
    t.Position = QString::asprintf("Ln: %5d", Line + 1) + QString::asprintf("  Col: %3d", Col + 1);
    t.Mode = ReadOnly    ? QStringLiteral("Read only")
             : Overwrite ? QStringLiteral("Owerwrite")
                         : QStringLiteral("Insert");
    t.Modified = Modified ? QStringLiteral("Modified") : QString();
    t.SpacesEnabled = Spaces > 0;
    t.Spaces = Spaces > 0 ? QStringLiteral("Spaces: ") + QString::number(Spaces) : QStringLiteral("Spaces:");
    return t;
}
