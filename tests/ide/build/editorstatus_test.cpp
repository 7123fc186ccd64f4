/*
 * Checks that a caret position, the edit flags and a tab width turn into the exact texts of the
 * editor's status panels, one table row per combination.
 */
#include "ide/build/editorstatus.h"

#include <gtest/gtest.h>

namespace {

TEST(EditorStatus, PanelTextsFollowCaretModeAndTabWidth) {
    struct Case {
        int Col, Line;
        bool Overwrite, ReadOnly, Modified;
        uint8_t Spaces;
        const char *Position, *Mode, *Modifi, *SpacesText;
        bool SpacesEnabled;
    } cases[] = {
        {0, 0, false, false, false, 4, "Ln:     1  Col:   1", "Insert", "", "Spaces: 4", true},
        {119, 12344, true, false, true, 8, "Ln: 12345  Col: 120", "Owerwrite", "Modified", "Spaces: 8", true},
        // Read-only wins over overwrite; the listing has no tab width of its own.
        {2, 9, true, true, false, 0, "Ln:    10  Col:   3", "Read only", "", "Spaces:", false},
    };
    for (const Case& c : cases) {
        const TEditorStatusTexts t =
            EditorStatusTexts(c.Col, c.Line, c.Overwrite, c.ReadOnly, c.Modified, c.Spaces);
        EXPECT_EQ(t.Position, c.Position);
        EXPECT_EQ(t.Mode, c.Mode);
        EXPECT_EQ(t.Modified, c.Modifi);
        EXPECT_EQ(t.Spaces, c.SpacesText);
        EXPECT_EQ(t.SpacesEnabled, c.SpacesEnabled);
    }
}

} // namespace
