/*
 * Checks the rules for desktop names, which serve as keys and in menus: cleaning and refusing
 * them, finding and protecting them, and keeping the chosen positions within the list.
 */
#include "project/desktopnames.h"

#include <gtest/gtest.h>

TEST(DesktopNames, NamesThatBreakKeysOrFilesAreRefused) {
    EXPECT_EQ(TDesktopNames::CleanName("  Mine  "), "Mine");
    // An empty result means refused. The last name has only harmless characters and fails by its
    // length of 21.
    for (const char* bad : {"", "   ", "<none>", "a=b", "[x]", "a;b", "a/b", "a\\b", "tab\there", "x?",
                            "123456789012345678901"})
        EXPECT_TRUE(TDesktopNames::CleanName(QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_EQ(TDesktopNames::CleanName("My desk-1 (big)"), "My desk-1 (big)");
}

TEST(DesktopNames, LookupDeleteAndShortcuts) {
    const QStringList names{"<none>", "Edit Default Layout", "Mine"};
    EXPECT_EQ(TDesktopNames::IndexOf(names, "MINE"), 2);
    EXPECT_EQ(TDesktopNames::IndexOf(names, "other"), -1);
    EXPECT_FALSE(TDesktopNames::CanDelete("Edit Default Layout"));
    EXPECT_FALSE(TDesktopNames::CanDelete("Debug Default Layout"));
    EXPECT_FALSE(TDesktopNames::CanDelete("Terminal Default Layout"));
    EXPECT_FALSE(TDesktopNames::CanDelete("<none>"));
    EXPECT_TRUE(TDesktopNames::CanDelete("Mine"));
    // Positions 1 to 4 map to the function key one higher, so 4 gives F5; position 5 has no
    // shortcut.
    EXPECT_EQ(TDesktopNames::MenuShortcut(1), "Shift+F2");
    EXPECT_EQ(TDesktopNames::MenuShortcut(4), "Shift+F5");
    EXPECT_TRUE(TDesktopNames::MenuShortcut(5).isEmpty());
    EXPECT_EQ(TDesktopNames::ReplaceQuestion("Mine"), "\"Mine\" already exists.\rReplace it?");

    // Three names make 0 to 2 the valid positions, so 3 is just past the end and each choice takes
    // its own default, 1 or 2. Valid choices below stay, even where they differ from the defaults.
    uint16_t edit = 3, debug = 3;
    TDesktopNames::FixLayoutChoices(names, edit, debug, 1, 2);
    EXPECT_EQ(edit, 1);
    EXPECT_EQ(debug, 2);
    edit = 2;
    debug = 1;
    TDesktopNames::FixLayoutChoices(names, edit, debug, 1, 2);
    EXPECT_EQ(edit, 2);
    EXPECT_EQ(debug, 1);
}
