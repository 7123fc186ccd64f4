/*
 * Checks how stored settings are turned into the values an options page edits, and back again,
 * without opening a window. FromSetup copies the settings into the options, the test alters them
 * there, and ApplyTo writes them back and reports through its second argument whether a value had
 * to be replaced. The helpers for the separator character and the missing-sound text are compared
 * with fixed results.
 */
#include "project/setupoptions.h"
#include "state/setupide.h"

#include <gtest/gtest.h>

TEST(SetupOptions, RoundTripAndCorrections) {
    TSetupIDE s;
    s.OpenProject = 0;
    s.Editor = 9;
    s.ClipBoardSeparator = 59;
    s.Sound.UploadDefault = true;
    s.Sound.DebugWav = "/x/debug.wav";
    s.Sound.DebugBeep = true;
    TSetupOptions o = TSetupOptions::FromSetup(s);
    EXPECT_EQ(o.OpenProject, 1); // shows " No Project  "
    EXPECT_EQ(o.Editor, 9);      // no editor button
    EXPECT_EQ(SeparatorChoice(o.ClipBoardSeparator), 2);
    EXPECT_TRUE(o.Beep[1]);

    // Starts as true so that the check after the call proves ApplyTo clears it. OpenProject going
    // from 0 to 1 does not count as a correction.
    bool corrected = true;
    o.ApplyTo(s, corrected);
    EXPECT_FALSE(corrected);
    EXPECT_EQ(s.OpenProject, 1);
    EXPECT_EQ(s.Editor, 9); // kept
    // The default flag is written out as the text Default in the path field.
    EXPECT_EQ(s.Sound.UploadWav, "Default");
    EXPECT_TRUE(s.Sound.UploadDefault);
    EXPECT_EQ(s.Sound.DebugWav, "/x/debug.wav");

    // The external editor without a path falls back to the system default.
    o.Editor = 3;
    o.ExternalEditor.clear();
    o.ApplyTo(s, corrected);
    EXPECT_TRUE(corrected);
    EXPECT_EQ(s.Editor, 2);
    // Choice 3 is set again so that this step does not depend on what the corrected call left in
    // the options.
    o.Editor = 3;
    o.ExternalEditor = "/usr/bin/kate";
    o.ApplyTo(s, corrected);
    EXPECT_FALSE(corrected);
    EXPECT_EQ(s.Editor, 3);
}

TEST(SetupOptions, SeparatorTable) {
    struct Row {
        int code;
        const char* hex;
        const char* name;
        const char* description;
    };
    const Row rows[] = {{0, "0x00", "NULL", "null"},
                        {9, "0x09", "TAB", "Horizontal tab"},
                        {23, "0x17", "ETB", "End transmision block"},
                        {27, "0x1B", "FSC", "Escape"},
                        {32, "0x20", "SPACE", ""},
                        {59, "0x3B", ";", ""},
                        {127, "0x7F", "DEL", ""},
                        {0x80, "0x80", "\u20ac", ""},
                        {255, "0xFF", "\u00ff", ""}};
    for (const Row& r : rows) {
        const TAsciiRow a = AsciiTableRow(r.code);
        EXPECT_EQ(a.Code, QString::number(r.code));
        EXPECT_EQ(a.Hex, QString::fromLatin1(r.hex));
        EXPECT_EQ(a.Name, QString::fromUtf8(r.name)) << r.code;
        EXPECT_EQ(a.Description, QString::fromLatin1(r.description));
    }
    // Space and tab have choices of their own, 0 and 1; code 59 gave 2 above.
    EXPECT_EQ(SeparatorChoice(32), 0);
    EXPECT_EQ(SeparatorChoice(9), 1);
    EXPECT_EQ(MissingSoundText("/a/b/beep.wav"), "File \"beep.wav\" does not exist.");
}
