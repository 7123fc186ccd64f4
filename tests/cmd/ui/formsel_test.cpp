/*
 * Tests the device selection dialog by showing it, sending it key, mouse and button events, and
 * looking at what it displays, signals and returns. The events are delivered synchronously and the
 * form is shown without its own event loop, so each effect can be checked on the next line.
 * TShownForm connects recorders to the signals before showing the form, and the tests read those
 * records together with the widgets. The grid handles the choice by keyboard and double click, and
 * the dialog ends in just two results, Accepted or Rejected.
 */
#include "cmd/ui/formsel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using cmd::TFormSel;
using cmd::TSelectRow;

namespace {

std::vector<TSelectRow> TwoRows() {
    // The last field marks a device as unsupported. The second row also has an empty SPI text, to
    // show how an empty cell is displayed.
    return {{"  1", "0EA1B2C3", "PK-U2A", "1.14", "Fast", "WINUSB", false},
            {"  2", "02000102", "unknown", "3.12", "", "WINUSB", true}};
}

// A shown form with what it reported.
struct TShownForm {
    TFormSel Form{TwoRows()};
    int ShownCount = 0;
    std::vector<int> Selected;
    std::vector<int> Indicated;

    // The connections come before show() because showing the form already emits Shown and the
    // first SelectedChange, which would otherwise go unrecorded.
    TShownForm() {
        QObject::connect(&Form, &TFormSel::Shown, [this] { ++ShownCount; });
        QObject::connect(&Form, &TFormSel::SelectedChange, [this](int row) { Selected.push_back(row); });
        QObject::connect(&Form, &TFormSel::Indicate, [this](int row) { Indicated.push_back(row); });
        Form.show();
    }
    void Key(QObject* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent handles the event before it returns and does not take ownership, so the event
        // may live on the stack.
        QApplication::sendEvent(target, &press);
    }
};

} // namespace

TEST(FormSelGui, ShowsTheRowsWithUnsupportedDevicesInRedWithTheirHint) {
    TShownForm s;
    TFormSel& f = s.Form;
    EXPECT_EQ(f.windowTitle(), "Select Device");
    EXPECT_EQ(f.size(), QSize(500, 157));
    EXPECT_EQ(s.ShownCount, 1);
    QStringList headings;
    for (int c = 0; c < f.DeviceTree->columnCount(); ++c) {
        headings << f.DeviceTree->horizontalHeaderItem(c)->text();
    }
    EXPECT_EQ(headings.join(u'|'), "Device_Index|Device_SN|Type|FW|SPI|Driver");
    EXPECT_EQ(f.DeviceTree->verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(f.DeviceTree->horizontalHeader()->height(), 20);
    EXPECT_EQ(f.ButtonIndicate->text(), "&Indicate");
    EXPECT_EQ(f.ButtonConnect->text(), "&Connect");
    EXPECT_EQ(f.ButtonCancel->text(), "Cancel");

    // An assertion that stops the test, since item() returns null for a row that does not exist
    // and the loop below dereferences it.
    ASSERT_EQ(f.DeviceTree->rowCount(), 2);
    // Each cell gets a space in front of the row's text: "  1" is shown with three spaces, and the
    // empty SPI text becomes a single space.
    const char* first[] = {"   1", " 0EA1B2C3", " PK-U2A", " 1.14", " Fast", " WINUSB"};
    const char* second[] = {"   2", " 02000102", " unknown", " 3.12", " ", " WINUSB"};
    const QColor red(0xCA, 0x02, 0x11);
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        const QTableWidgetItem* ok = f.DeviceTree->item(0, c);
        const QTableWidgetItem* bad = f.DeviceTree->item(1, c);
        EXPECT_EQ(ok->text().toStdString(), first[c]);
        EXPECT_EQ(bad->text().toStdString(), second[c]);
        EXPECT_NE(ok->foreground().color(), red);
        EXPECT_EQ(bad->foreground().color(), red);
        EXPECT_TRUE(ok->toolTip().isEmpty());
        EXPECT_EQ(bad->toolTip(), " Unsupported ORVA USB device. See command [-s] [-Support].");
    }
    // The first row is selected and focused, and that counts as the first selection change.
    EXPECT_EQ(f.DeviceTree->currentRow(), 0);
    EXPECT_TRUE(f.DeviceTree->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_EQ(f.focusWidget(), f.DeviceTree);
    EXPECT_EQ(s.Selected, std::vector<int>{0});
}

TEST(FormSelGui, KeysMoveIndicateAndLeaveOpenWhileChoosing) {
    TShownForm s;
    s.Key(s.Form.DeviceTree, Qt::Key_Down);
    // The 0 dates from showing the form; only the 1 comes from the key.
    EXPECT_EQ(s.Selected, (std::vector<int>{0, 1}));
    s.Key(s.Form.DeviceTree, Qt::Key_Space);
    // The space bar and the button report the same row, the current one, and neither closes the
    // dialog.
    s.Form.ButtonIndicate->click();
    EXPECT_EQ(s.Indicated, (std::vector<int>{1, 1}));
    EXPECT_TRUE(s.Form.isVisible());
    // Enter on a button is no OK; only the grid takes it so.
    s.Key(s.Form.ButtonIndicate, Qt::Key_Return);
    EXPECT_TRUE(s.Form.isVisible());
}

TEST(FormSelGui, EveryCloseButOkIsAbort) {
    const struct {
        const char* Name;
        std::function<void(TShownForm&)> Close;
        int Result;
    } cases[] = {
        {"Enter", [](TShownForm& s) { s.Key(s.Form.DeviceTree, Qt::Key_Return); }, QDialog::Accepted},
        {"keypad Enter", [](TShownForm& s) { s.Key(s.Form.DeviceTree, Qt::Key_Enter); }, QDialog::Accepted},
        {"Connect", [](TShownForm& s) { s.Form.ButtonConnect->click(); }, QDialog::Accepted},
        {"double click",
         [](TShownForm& s) {
             QWidget* viewport = s.Form.DeviceTree->viewport();
             const QPointF at = s.Form.DeviceTree->visualItemRect(s.Form.DeviceTree->item(0, 1)).center();
             QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
             QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(viewport, &press);
             QApplication::sendEvent(viewport, &release);
             QApplication::sendEvent(viewport, &dbl);
         },
         QDialog::Accepted},
        {"Cancel", [](TShownForm& s) { s.Form.ButtonCancel->click(); }, QDialog::Rejected},
        {"Esc on the grid", [](TShownForm& s) { s.Key(s.Form.DeviceTree, Qt::Key_Escape); },
         QDialog::Rejected},
        {"Esc on a button", [](TShownForm& s) { s.Key(s.Form.ButtonConnect, Qt::Key_Escape); },
         QDialog::Rejected},
        {"window closed", [](TShownForm& s) { s.Form.close(); }, QDialog::Rejected},
        {"other code", [](TShownForm& s) { s.Form.done(7); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs a fresh form, since the previous one is already closed and holds its
        // result.
        TShownForm s;
        c.Close(s);
        EXPECT_FALSE(s.Form.isVisible());
        EXPECT_EQ(s.Form.result(), c.Result);
    }
}
