#pragma once

#include <QString>

#include <cstdint>

// The texts of the editor status bar's first four panels.
struct TEditorStatusTexts {
    QString Position; // caret line and column
    QString Mode;     // read-only, overwrite or insert
    QString Modified;
    QString Spaces;
    bool SpacesEnabled = false;
};

// Line and Col count from 0; Spaces 0 stands for an editor without a tab width of its own.
TEditorStatusTexts EditorStatusTexts(int Col, int Line, bool Overwrite, bool ReadOnly, bool Modified,
                                     uint8_t Spaces);
