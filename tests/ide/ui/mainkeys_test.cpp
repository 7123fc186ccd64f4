/*
 * Sends synthetic key releases to a focused widget and checks which tree TMainKeys acts on. In the
 * first test the project tree has the focus and its items' expanded state is the result; in the
 * second another widget has it, and the DeviceTree hook's record is. Both need the focus settled
 * before a key is sent.
 */
#include "ide/shell/ui/mainkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Ctrl with the numeric pad's + and − expands and collapses the focused project tree as the key
// is released; the same keys elsewhere or without Ctrl do nothing to it.
TEST(MainKeysTest, CtrlWithTheNumericPadExpandsAndCollapsesTheProjectTree) {
    QTreeWidget tree;
    auto* top = new QTreeWidgetItem(&tree, {QStringLiteral("Source")});
    auto* folder = new QTreeWidgetItem(top, {QStringLiteral("Lib")});
    new QTreeWidgetItem(folder, {QStringLiteral("x.c")});
    QStringList calls;
    TMainKeys::THooks hooks;
    // Records each call, so an empty list at the end proves the hook was not asked while the
    // project tree had the focus.
    hooks.DeviceTree = [&](bool expand) {
        calls << QStringLiteral("device %1").arg(expand);
        return false;
    };
    TMainKeys keys(tree, hooks);
    tree.show();
    // Qt gives a widget the keyboard focus only in the active window, so activation comes before
    // setFocus.
    QApplication::setActiveWindow(&tree);
    tree.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(tree.hasFocus());
    const auto release = [&tree](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&tree, &e);
    };
    release(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(top->isExpanded());
    release(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(folder->isExpanded());
    release(Qt::Key_Minus, Qt::ControlModifier); // the main keyboard's minus
    EXPECT_TRUE(folder->isExpanded());
    release(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // An item keeps its own expanded flag under a collapsed parent, so the nested folder is
    // checked separately.
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(folder->isExpanded());
    EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
}

// Away from the project tree + and − go to the device manager while it exists.
TEST(MainKeysTest, AwayFromTheProjectTreeTheKeysReachTheDeviceTree) {
    QTreeWidget tree;
    QWidget other;
    QStringList calls;
    bool deviceManager = true;
    TMainKeys::THooks hooks;
    hooks.DeviceTree = [&](bool expand) {
        if (deviceManager)
            calls << QStringLiteral("device %1").arg(expand);
        return deviceManager;
    };
    TMainKeys keys(tree, hooks);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &other);
    const auto release = [&other](int key) {
        QKeyEvent e(QEvent::KeyRelease, key, Qt::ControlModifier | Qt::KeypadModifier);
        QApplication::sendEvent(&other, &e);
    };
    release(Qt::Key_Plus);
    release(Qt::Key_Minus);
    // Sent while the hook still records, so a key other than + or − getting through would add a
    // third entry.
    release(Qt::Key_0);
    deviceManager = false;
    release(Qt::Key_Plus);
    release(Qt::Key_Minus);
    EXPECT_EQ(calls, (QStringList{"device 1", "device 0"}));
}
