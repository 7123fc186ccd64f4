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
    TMainKeys keys(tree);
    tree.show();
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
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(folder->isExpanded());
}
