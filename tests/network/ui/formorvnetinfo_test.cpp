/*
 * Shows the network progress dialog in the forms its operations use, drives it with clicks, keys
 * and cursor events, and checks captions, help topics, tree rows and whether the content fits. The
 * dialog is reached through static functions of TFormORVNETinfo and the global FormORVNETinfo,
 * which is valid once one of the Show functions has run. Results come back through callbacks,
 * static flags, MeshKRO and the output log, so the fixture's TearDown resets much of that shared
 * state. Kind 7 blocks until it is answered, so its answer must be queued beforehand. The last
 * test repeats itself in a child process under Xvfb to save pictures.
 */
#include "../meshfixture.h"

#include "ide/shell/ui/contexthelp.h"
#include "logs/outputlogs.h"
#include "network/codeverify.h"
#include "network/configuploadrows.h"
#include "network/midscanlist.h"
#include "network/ui/formorvnetinfo.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWhatsThis>

#include <functional>

namespace {

// What of the dialog the user cannot see whole: a control outside its parent, a caption or button
// with less room than its text needs.
QStringList Clipped(const QWidget* dialog) {
    // Gathers the faults instead of stopping at the first, so one run names all the controls that
    // do not fit; an empty list means that the dialog is whole.
    QStringList faults;
    for (const QWidget* w : dialog->findChildren<QWidget*>()) {
        // Skips unnamed widgets and Qt's own inner parts, whose names begin with "qt_".
        // isVisibleTo leaves out the controls of hidden pages but does not need the dialog itself
        // to be on the screen.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            !w->isVisibleTo(dialog))
            continue;
        const QString name = w->objectName();
        // geometry() is given in the parent's coordinates, so it can be compared with the parent's
        // rect() directly.
        if (!w->parentWidget()->rect().contains(w->geometry()))
            faults << name + QStringLiteral(" lies outside ") + w->parentWidget()->objectName();
        const auto* label = qobject_cast<const QLabel*>(w);
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        if ((label && !label->text().isEmpty()) || button) {
            // The minimum hint follows the current text and font, so a longer caption raises the
            // need without any number being changed here.
            const QSize need = w->minimumSizeHint();
            if (w->width() < need.width() || w->height() < need.height())
                faults << name + QStringLiteral(" is cut: ") + QString::number(w->width()) + u'x' +
                              QString::number(w->height()) + QStringLiteral(" of ") +
                              QString::number(need.width()) + u'x' + QString::number(need.height());
        }
    }
    if (!dialog->rect().contains(dialog->childrenRect()))
        faults << QStringLiteral("the dialog is smaller than its content");
    return faults;
}

// Every way the operations show the dialog, the widened ones and the longest step texts among them.
QList<std::pair<QString, std::function<void()>>> Variants() {
    // Returns a function rather than running at once: the two flags are copied into it, and the
    // project's update map is filled only when the variant is shown.
    const auto updateMap = [](bool enumeration, bool ack) {
        return [enumeration, ack] {
            TUpdateMap& u = CurrentProject->ORVNETMap.UpdateMap;
            // Starts from an empty map, because the variants share the project's map and would
            // otherwise inherit each other's steps.
            u = TUpdateMap{};
            u.Discovery = true;
            u.Enumeration = enumeration;
            u.AckBroadcastBits = ack;
            TFormORVNETinfo::ShowUpdateMap(true);
            TFormORVNETinfo::SetStepState(1, 68, "Discovery (Discovered Nodes: 239)", false);
            TFormORVNETinfo::SetStepState(2, 151, "Nodes Enumeration (Inaccessible Nodes: 239)", true);
        };
    };
    QList<std::pair<QString, std::function<void()>>> v;
    // Kind 7 is missing on purpose: it is modal and would block the loop, so the tests that need
    // it answer it through a timer.
    for (int kind : {1, 2, 3, 8, 9, 10, 11, 13})
        v.append({QStringLiteral("kind %1").arg(kind), [kind] { TFormORVNETinfo::ShowProgress(kind); }});
    v.append({"loading", [] { TFormORVNETinfo::ShowLoading(100); }});
    v.append({"discovery", [] {
                  TFormORVNETinfo::ShowDiscovery();
                  TFormORVNETinfo::SetStepState(1, 68, "Discovery (Discovered Nodes: 239)", false);
              }});
    v.append({"enumeration", [] { TFormORVNETinfo::ShowEnumeration(); }});
    v.append({"bonding", [] { TFormORVNETinfo::ShowBonding(); }});
    v.append({"prebonding", [] { TFormORVNETinfo::ShowPrebonding(); }});
    v.append({"map update for the enumeration", updateMap(true, false)});
    v.append({"map update for a broadcast", updateMap(false, true)});
    v.append({"verify checksum", [] { TFormORVNETinfo::ShowVerifyChecksum(); }});
    v.append({"code upload", [] {
                  TFormORVNETinfo::ShowUpload(false, false);
                  TFormORVNETinfo::SetStepState(
                      11, 157,
                      "Verifying checksum of external EEPROM content\r(Inaccessible Nodes: 12, Nodes with "
                      "wrong checksum: 3)",
                      false);
              }});
    v.append({"OS change", [] { TFormORVNETinfo::ShowUpload(true, false); }});
    v.append({"configuration upload", [] { TFormORVNETinfo::ShowUploadCfg(); }});
    return v;
}

class ProgressDialogTest : public MeshFixture {
protected:
    void TearDown() override {
        // A help pick left open by a failed test would take the clicks of the next one. It is
        // ended first, while the dialog still exists.
        if (QWhatsThis::inWhatsThisMode())
            QWhatsThis::leaveWhatsThisMode();
        TFormORVNETinfo::CloseProgress();
        TFormORVNETinfo::OnHelpTopic = nullptr;
        TFormORVNETinfo::ServiceModeMID = nullptr;
        TFormORVNETinfo::SetMIDScanTree(nullptr);
        TFormORVNETinfo::HelpMode = false;
        TFormORVNETinfo::InfoTreeHelpPending = false;
        MeshKRO.ScanStop = false;
        // Override cursors form a stack and overrideCursor() is null once it is empty, so the loop
        // removes whatever number a test has left behind.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        MeshFixture::TearDown();
    }
    // Sends press and release straight to the widget and returns when both are handled, so the
    // effect can be checked on the next line. No hit test takes place: the event reaches w even if
    // another widget covers the spot.
    static void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    static int Topic(const QWidget* w) { return TContextHelp::HelpTopicOf(w); }
    // Without an override cursor the arrow stands for the default, so callers can compare one
    // value in both situations.
    static Qt::CursorShape ScreenCursor() {
        return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    }
};

TEST_F(ProgressDialogTest, OperationTopicsAndDesignTopics) {
    TFormORVNETinfo::ShowLoading(10);
    TFormORVNETinfo* f = FormORVNETinfo;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FHelpContext, 206);
    // These controls follow the operation: all of them must carry the same topic as the dialog's
    // own FHelpContext.
    for (QWidget* w : std::initializer_list<QWidget*>{f, f->Label1, f->Image2, f->Panel1, f->ProgressBarInfo,
                                                      f->LabelBargraf, f->PrebondedTree, f->UploadTree,
                                                      f->Panel4, f->LabelBargraf4})
        EXPECT_EQ(Topic(w), 206) << w->objectName().toStdString();
    // The rest keep the topics of their pages.
    EXPECT_EQ(Topic(f->ButtonAbort), 221);
    EXPECT_EQ(Topic(f->ButtonNo), 221);
    EXPECT_EQ(Topic(f->BackupTree), 257);
    EXPECT_EQ(Topic(f->ButtonNext), 257);
    EXPECT_EQ(Topic(f->UploadCfgTree), 312);
    // ShowProgress keeps whatever topics the dialog has.
    TFormORVNETinfo::ShowProgress(2);
    // Still the 206 of ShowLoading. Only a Show function with a topic of its own replaces it, as
    // ShowDiscovery does next with 228.
    EXPECT_EQ(Topic(f->Label1), 206);
    EXPECT_TRUE(f->AdvToolBarButton1->isHidden());
    TFormORVNETinfo::ShowDiscovery();
    EXPECT_EQ(Topic(f->Label1), 228);
    EXPECT_FALSE(f->AdvToolBarButton1->isHidden());
    for (QToolButton* b : {f->AdvToolBarButton2, f->AdvToolBarButton3, f->AdvToolBarButton4})
        EXPECT_EQ(b->toolTip(), "What is this");
    TFormORVNETinfo::ShowVerifyChecksum();
    EXPECT_EQ(f->FHelpContext, 303);
    EXPECT_EQ(Topic(f->Label1), 303);
    EXPECT_TRUE(f->AdvToolBarButton1->isHidden());
}

TEST_F(ProgressDialogTest, WhatIsThisPicksAControlOrTheOperationTree) {
    QList<int> opened;
    TContextHelp router([&](int topic) { opened << topic; });
    // Multiplied by 1000 so that the list tells which way the help was opened: topic 233 arrives
    // as 233 through the main window's router and as 233000 through the dialog's own callback.
    TFormORVNETinfo::OnHelpTopic = [&](int topic) { opened << topic * 1000; };
    TFormORVNETinfo::ShowPrebonding(); // topic 233
    TFormORVNETinfo* f = FormORVNETinfo;
    ASSERT_NE(f, nullptr);
    TFormORVNETinfo::AddPrebonded(0, 0x81001234, 0x1234);
    // Columns from left to right: "Device", "MID", "User Data", "Addr".
    QStringList shown;
    // logicalIndex turns the place on the screen into the column number, so the check follows the
    // order the user sees, whatever order the columns have in the model.
    for (int v = 0; v < 4; ++v)
        shown << f->PrebondedTree->headerItem()->text(f->PrebondedTree->header()->logicalIndex(v));
    EXPECT_EQ(shown, QStringList({"Device", "MID", "User Data", "Addr"}));
    // Each heading explains its column.
    QStringList hints;
    for (int v = 0; v < 4; ++v)
        hints << f->PrebondedTree->model()
                     ->headerData(f->PrebondedTree->header()->logicalIndex(v), Qt::Horizontal,
                                  Qt::ToolTipRole)
                     .toString();
    EXPECT_EQ(hints, QStringList({"Address of the Device which arranged bonding.",
                                  "Module ID obtained from prebonded Node.", "Bonding user data",
                                  "Address assigned to new Node."}));
    QStringList backup;
    for (int c = 0; c < 3; ++c)
        backup << f->BackupTree->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
    EXPECT_EQ(backup, QStringList({"Select / unselect all Nodes", "Address of inaccessible Node.",
                                   "Module ID of inaccessible Node."}));

    // A plain control opens its own topic through the main window's help.
    f->AdvToolBarButton1->click();
    EXPECT_TRUE(TFormORVNETinfo::HelpMode);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    // The first click in this mode is the pick itself. It opens one topic and ends the mode, which
    // is why both flags are checked right after it.
    Click(f->Label2, QPoint(3, 3));
    EXPECT_EQ(opened, QList<int>{233});
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_FALSE(TFormORVNETinfo::HelpMode);

    // The prebonded tree opens the operation's topic itself; the click selects no row.
    opened.clear();
    f->AdvToolBarButton1->click();
    // The rectangle is in the viewport's coordinates, so the click has to go to viewport() and not
    // to the tree. The row's centre is used so that a selection would show if the pick let the
    // click through.
    const QRect row = f->PrebondedTree->visualItemRect(f->PrebondedTree->topLevelItem(0));
    Click(f->PrebondedTree->viewport(), row.center());
    EXPECT_EQ(opened, QList<int>{233000});
    EXPECT_FALSE(TFormORVNETinfo::InfoTreeHelpPending);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_EQ(f->PrebondedTree->currentItem(), nullptr);

    // Without a pick the tree's clicks are its own.
    opened.clear();
    // The same spot as before, now without a pick: the row becomes current and no topic opens,
    // which shows that the pick alone held the click back.
    Click(f->PrebondedTree->viewport(), row.center());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(f->PrebondedTree->currentItem(), f->PrebondedTree->topLevelItem(0));
}

TEST_F(ProgressDialogTest, APendingPickOnTheUploadTreeCornerOpensHelpAndChecksNothing) {
    QList<int> opened;
    TFormORVNETinfo::OnHelpTopic = [&](int topic) { opened << topic; };
    TFormORVNETinfo::ShowUpload(false, false); // topic 303
    TFormORVNETinfo* f = FormORVNETinfo;
    QWidget* header = f->UploadTree->header()->viewport();
    // The header item keeps the number of its check-all picture under Qt::UserRole, so a toggle
    // can be seen without comparing images.
    const int before = f->UploadTree->headerItem()->data(0, Qt::UserRole).toInt();

    // Set by hand to test the waiting state by itself, without going through the dialog's help
    // button.
    TFormORVNETinfo::InfoTreeHelpPending = true;
    Click(header, QPoint(5, 5), Qt::RightButton); // only the left button picks
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(TFormORVNETinfo::InfoTreeHelpPending);
    // The left click uses up the pending pick: the topic opens, the flag falls and the picture
    // stays as it was. Only the click after that reaches the check-all corner.
    Click(header, QPoint(5, 5));
    EXPECT_EQ(opened, QList<int>{303});
    EXPECT_FALSE(TFormORVNETinfo::InfoTreeHelpPending);
    EXPECT_EQ(f->UploadTree->headerItem()->data(0, Qt::UserRole).toInt(), before);
    // The next corner click toggles the check-all picture again.
    Click(header, QPoint(5, 5));
    EXPECT_NE(f->UploadTree->headerItem()->data(0, Qt::UserRole).toInt(), before);
}

// The check-all corners clicked where a user clicks them, through the dialog's window: the backup
// tree's header corner, and the configuration upload tree's header corner (rows with a box only)
// and the corner of its rows (all rows; the row under it keeps no click of its own).
TEST_F(ProgressDialogTest, CheckAllCornersTakeTheUsersClick) {
    TFormORVNETinfo::ShowProgress(8);
    TFormORVNETinfo* f = FormORVNETinfo;
    ASSERT_NE(f, nullptr);
    // The clicks below go through the native window, and windowHandle() exists only after the
    // dialog has been shown.
    f->show();
    TFormORVNETinfo::AddBackupItem(0, QStringLiteral("81000001"));
    TFormORVNETinfo::AddBackupItem(3, QStringLiteral("81000003"));
    f->BackupTree->setEnabled(true);
    // Lets the pending layout and show events run, since the click positions are computed from the
    // final geometry.
    QApplication::processEvents();
    ASSERT_NE(f->windowHandle(), nullptr);
    const auto clickAt = [f](QWidget* area) {
        // Clicks the window at the corner's position and leaves it to Qt to find the widget there.
        // Unlike the fixture's Click, this fails if something covers the corner or the tree is
        // disabled.
        QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {}, area->mapTo(f, QPoint(8, 8)));
        QApplication::processEvents();
    };
    const auto rowStates = [](QTreeWidget* t) {
        QList<int> states;
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            // A row without a box has no check state at all, which is not the same as unchecked.
            // It is listed as -1, beside 0 for unchecked and 2 for checked.
            const QVariant v = t->topLevelItem(i)->data(0, Qt::CheckStateRole);
            states << (v.isValid() ? v.toInt() : -1);
        }
        return states;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Picture 5 means all checked and 6 none. The starting picture is read rather than
        // assumed, and two rounds cover both directions: from 6 a click gives 5 and checked rows,
        // the next gives 6 and unchecked ones.
        const bool wasAll = f->BackupTree->headerItem()->data(0, Qt::UserRole).toInt() == 5;
        clickAt(f->BackupTree->header()->viewport());
        const int now = wasAll ? Qt::Unchecked : Qt::Checked;
        EXPECT_EQ(f->BackupTree->headerItem()->data(0, Qt::UserRole).toInt(), wasAll ? 6 : 5);
        EXPECT_EQ(rowStates(f->BackupTree), QList<int>({now, now}));
        // The button can be used only while at least one row is checked, so it has to change
        // together with the rows.
        EXPECT_EQ(f->ButtonTrySelected->isEnabled(), !wasAll);
    }

    TFormORVNETinfo::ShowUploadCfg();
    // The same dialog object serves the next operation, so f and the lambdas that captured it stay
    // valid.
    ASSERT_EQ(FormORVNETinfo, f);
    // One node that is done and one that was missed: only the second gets a box, so the expected
    // states always begin with -1.
    TConfigUploadRow done, missed;
    done.Address = 3;
    done.Upload = QStringLiteral("N/A");
    missed.Address = 9;
    missed.CheckBox = true;
    missed.Upload = QStringLiteral("N/A");
    TFormORVNETinfo::FillUploadCfgTree({done, missed});
    QApplication::processEvents();
    const int header = f->UploadCfgTree->headerItem()->data(0, Qt::UserRole).toInt();
    const auto expectRows = [&](int missedState) {
        EXPECT_EQ(rowStates(f->UploadCfgTree), QList<int>({-1, missedState}));
    };
    if (header == 5) // start from the unchecked picture
        clickAt(f->UploadCfgTree->header()->viewport());
    // The picture is now known to be the unchecked one, so this click must check the row of node 9
    // and leave node 3 without a box.
    clickAt(f->UploadCfgTree->header()->viewport());
    expectRows(Qt::Checked);
    EXPECT_TRUE(f->ButtonTrySelected5->isEnabled());
    // The rows' corner lies on the first row, which has no box: the click still toggles them all.
    clickAt(f->UploadCfgTree->viewport());
    EXPECT_EQ(f->UploadCfgTree->headerItem()->data(0, Qt::UserRole).toInt(), 6);
    expectRows(Qt::Unchecked);
    EXPECT_FALSE(f->ButtonTrySelected5->isEnabled());
    clickAt(f->UploadCfgTree->viewport());
    expectRows(Qt::Checked);
    EXPECT_TRUE(f->ButtonTrySelected5->isEnabled());
    // Beside the corner a click checks nothing.
    QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {},
                      f->UploadCfgTree->viewport()->mapTo(f, QPoint(30, 8)));
    // Same height as the corner click but further right, at x = 30 instead of 8. The states of the
    // last toggle must remain, or clicking a row would change all of them.
    expectRows(Qt::Checked);
}

TEST_F(ProgressDialogTest, UploadResultRowsHaveNoCheckBox) {
    TFormORVNETinfo::ShowUpload(false, false);
    TFormORVNETinfo* f = FormORVNETinfo;
    TUploadRow r;
    r.Address = 7;
    r.MID = 0x1A2;
    r.Verify = UploadCellIcon(1);
    r.Load = QStringLiteral("N/A");
    TFormORVNETinfo::FillUploadTree({r});
    ASSERT_EQ(f->UploadTree->topLevelItemCount(), 1);
    // Columns 0 and 1 hold the address and the MID, column 4 the load result.
    QTreeWidgetItem* row = f->UploadTree->topLevelItem(0);
    EXPECT_EQ(row->text(0), "7");
    EXPECT_EQ(row->text(1), "01A2"); // at least four digits
    EXPECT_EQ(row->text(4), "N/A");
    // An invalid value means that there is no box; an unchecked box would give a valid 0.
    EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid());
    // Neither the check-all corner nor the space key gives the row a box.
    Click(f->UploadTree->header()->viewport(), QPoint(5, 5));
    // The space key acts on the current item, so the row has to be current for the key to have a
    // chance of toggling it.
    f->UploadTree->setCurrentItem(row);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(f->UploadTree, &space);
    EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid());
}

// The results of the upload's verify and load show their marks: success, failure, and a step that
// left nodes out.
TEST_F(ProgressDialogTest, UploadResultsShowTheirMarks) {
    TFormORVNETinfo::ShowUpload(false, false);
    TFormORVNETinfo* f = FormORVNETinfo;
    QList<TUploadRow> rows;
    for (int icon : {1, 20}) {
        TUploadRow r;
        r.Address = icon;
        r.Verify = UploadCellIcon(icon);
        // A mark followed by text in one cell. The check below expects the mark as the icon and
        // just "[5]" as the text, so the markup and the blanks before it must be gone.
        r.Load = UploadCellIcon(icon) + QStringLiteral("   [5]");
        rows << r;
    }
    TFormORVNETinfo::FillUploadTree(rows);
    ASSERT_EQ(f->UploadTree->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem* row = f->UploadTree->topLevelItem(i);
        EXPECT_FALSE(row->icon(3).isNull()) << i;
        EXPECT_FALSE(row->icon(4).isNull()) << i;
    }
    EXPECT_EQ(f->UploadTree->topLevelItem(1)->text(4), "[5]");
    // Compares pixels, since two icons that are merely not null could still be the same picture
    // for success and failure.
    EXPECT_NE(f->UploadTree->topLevelItem(0)->icon(3).pixmap(16).toImage(),
              f->UploadTree->topLevelItem(1)->icon(3).pixmap(16).toImage());
    // The step's number picks the label: step 11 draws into Image11. Each of the three pictures
    // must be found, otherwise the pixmap would be null.
    for (int image : {151, 68, 157}) {
        TFormORVNETinfo::SetStepState(11, image, QStringLiteral("Verifying"), false);
        EXPECT_FALSE(f->Image11->pixmap().isNull()) << image;
    }
}

TEST_F(ProgressDialogTest, ConfigurationUploadRowsTickedNodesAndClose) {
    TFormORVNETinfo::ShowUploadCfg();
    TFormORVNETinfo* f = FormORVNETinfo;
    TConfigUploadRow ok, missed;
    ok.Address = 3;
    ok.MID = 0x2B;
    ok.Upload = QStringLiteral("<html><P align=\"center\"><img src=\"1\">");
    missed.Address = 9;
    missed.MID = 0x81000009;
    // Box and tick are separate: CheckBox gives the row a box at all, Checked sets its first
    // state.
    missed.CheckBox = missed.Checked = true;
    missed.Upload = QStringLiteral("N/A");
    TFormORVNETinfo::FillUploadCfgTree({ok, missed});
    ASSERT_EQ(f->UploadCfgTree->topLevelItemCount(), 2);
    EXPECT_TRUE(f->UploadCfgTree->isEnabled());
    EXPECT_EQ(f->UploadCfgTree->topLevelItem(0)->text(2), "002B");
    EXPECT_FALSE(f->UploadCfgTree->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(f->UploadCfgTree->topLevelItem(1)->text(3), "N/A");
    // The list holds node addresses, not row numbers: the ticked second row is reported as 9.
    EXPECT_EQ(TFormORVNETinfo::CheckedUploadCfgRows(), QList<int>{9});
    EXPECT_TRUE(f->ButtonTrySelected5->isEnabled());
    // Changed by code instead of a click, and the button must still follow, so it depends on the
    // item's state and not on the mouse.
    f->UploadCfgTree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(TFormORVNETinfo::CheckedUploadCfgRows().isEmpty());
    EXPECT_FALSE(f->ButtonTrySelected5->isEnabled());

    // While the upload waits, Close ends the wait and leaves the dialog to the upload's end.
    int tried = 0;
    // The callback refers to the local counter and this fixture's TearDown does not reset it, so
    // it is cleared at the end of the test together with ConfigEditorOpen.
    TFormORVNETinfo::OnTryUploadCfgSelected = [&tried] { ++tried; };
    TFormORVNETinfo::ConfigEditorOpen = [] { return true; };
    f->UploadCfgTree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    f->ButtonTrySelected5->click();
    EXPECT_EQ(tried, 1);
    // No upload is really waiting here; the flag alone plays the waiting operation. Close must
    // clear it and keep the dialog visible, since closing is left to the operation that was
    // waiting.
    NetworkDialogWait = true;
    TFormORVNETinfo::SetAbortCaption(QStringLiteral("Close"));
    f->ButtonAbort5->click();
    EXPECT_FALSE(NetworkDialogWait);
    EXPECT_TRUE(f->isVisible());
    TFormORVNETinfo::OnTryUploadCfgSelected = nullptr;
    TFormORVNETinfo::ConfigEditorOpen = nullptr;
}

// An Abort while the configuration upload runs says so on the upload page, as on the other pages,
// until the request under way has ended.
TEST_F(ProgressDialogTest, AbortOfTheConfigurationUploadIsShownOnItsPage) {
    TFormORVNETinfo::ShowUploadCfg();
    TFormORVNETinfo* f = FormORVNETinfo;
    TFormORVNETinfo::SetUploadCfgRunning(true);
    // Cleared first, so that the true found after the click can only come from the button.
    MeshKRO.Abort = false;
    f->ButtonAbort5->click();
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(f->LabelBargraf5->text(), "Abort in progress. Wait, please.");
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains("ORVNET Network Manager: Communication aborted"));
    MeshKRO.Abort = false;
}

TEST_F(ProgressDialogTest, ButtonsShowTheArrowWhileTheOperationKeepsItsCursor) {
    TFormORVNETinfo::ShowDiscovery();
    TFormORVNETinfo* f = FormORVNETinfo;
    // Stands for the cursor an operation sets while it runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    for (QWidget* b :
         std::initializer_list<QWidget*>{f->ButtonAbort, f->AdvToolBarButton1, f->ButtonAbort6}) {
        // Enter and Leave are sent by hand, so the test depends neither on a real mouse nor on
        // where the dialog lies.
        QApplication::sendEvent(b, &enter);
        EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor) << b->objectName().toStdString();
        QApplication::sendEvent(b, &leave);
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor) << b->objectName().toStdString();
    }
    // A stopped scan leaves the arrow.
    QApplication::sendEvent(f->ButtonAbort, &enter);
    // The stop arrives while the pointer is on the button. On leaving, the wait cursor would
    // normally come back, but with the flag set the arrow has to stay.
    MeshKRO.ScanStop = true;
    QApplication::sendEvent(f->ButtonAbort, &leave);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    MeshKRO.ScanStop = false;
    // Replaces the top of the cursor stack instead of adding to it, so that one entry is left for
    // the help pick to cover and uncover.
    QApplication::changeOverrideCursor(Qt::WaitCursor);
    // The help pick keeps its cursor over the buttons and after them.
    f->AdvToolBarButton1->click();
    QApplication::sendEvent(f->AdvToolBarButton1, &enter);
    EXPECT_EQ(ScreenCursor(), Qt::WhatsThisCursor);
    QApplication::sendEvent(f->AdvToolBarButton1, &leave);
    EXPECT_EQ(ScreenCursor(), Qt::WhatsThisCursor);
    QWhatsThis::leaveWhatsThisMode();
    // Leaving the pick takes its own cursor off the stack, which brings the operation's wait
    // cursor back.
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
}

TEST_F(ProgressDialogTest, ServiceModeConnectingAndScanning) {
    struct Case {
        int Version, Channel;
        bool HiPacket;
        uint32_t MID;
        QString Bar, Step;
    };
    // Version 18 without HiPacket gives the plain captions. Version 19 with HiPacket adds the
    // channel and the MID, and a MID of 0 reads "First available".
    const Case cases[] = {
        {18, 5, false, 0, "Waiting", "KRO Service Mode"},
        {19, 5, true, 0x8100A1B2, "Waiting - Channel 5", "KRO Service Mode - MID: 8100A1B2"},
        {19, 7, true, 0, "Waiting - Channel 7", "KRO Service Mode - MID: First available"},
    };
    for (const Case& c : cases) {
        CurrentProject->RAKT.Version = uint8_t(c.Version);
        CurrentProject->RAKT.KSM.Channel = uint8_t(c.Channel);
        CurrentProject->RAKT.KSM.SelectHiPacket = c.HiPacket;
        // Holds its own copy of the MID. The callback of the last case stays set after the loop
        // and serves the next ShowProgress(1) too, until TearDown clears it.
        TFormORVNETinfo::ServiceModeMID = [mid = c.MID] { return mid; };
        EXPECT_TRUE(TFormORVNETinfo::ShowProgress(1));
        EXPECT_EQ(FormORVNETinfo->windowTitle(), "KRO Connecting");
        EXPECT_EQ(FormORVNETinfo->LabelBargraf->text(), c.Bar);
        EXPECT_EQ(FormORVNETinfo->Label1->text(), c.Step);
        EXPECT_EQ(FormORVNETinfo->ButtonAbort->text(), "Abort");
        TFormORVNETinfo::CloseProgress();
    }
    // Aborting the connection names the service mode in the log.
    TFormORVNETinfo::ShowProgress(1);
    // Esc has the effect of an abort: the flag is set and a line goes to the log.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FormORVNETinfo, &esc);
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains("KSM service mode: Communication aborted"));
    TFormORVNETinfo::CloseProgress();

    // The scan's Stop sets the flag and writes nothing.
    TFormORVNETinfo::ShowProgress(9);
    // Channel 7 is left over from the last case of the loop above, so this line depends on the
    // order of the cases.
    EXPECT_EQ(FormORVNETinfo->LabelBargraf->text(), "Scanning - Channel 7");
    const int lines = int(OutputLogs().LogOut.Lines().size());
    MeshKRO.Abort = false;
    FormORVNETinfo->ButtonAbort->click();
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(int(OutputLogs().LogOut.Lines().size()), lines);
}

// The dialog takes Enter and Esc before the focused control: a button never turns them into its click.
TEST_F(ProgressDialogTest, EnterOnAFocusedButtonIsTheDialogsKey) {
    // Sends the key straight to the given control, as if it had the focus. The dialog must catch
    // it before the button does.
    const auto press = [](QWidget* w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // The scan's "Stop" button: Enter is the full abort, with the log line.
    TFormORVNETinfo::ShowProgress(9);
    const int lines = int(OutputLogs().LogOut.Lines().size());
    // The contrast to a click on the same button: the click only sets the flag, while Enter also
    // changes the caption and writes exactly one log line.
    press(FormORVNETinfo->ButtonAbort, Qt::Key_Return);
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(FormORVNETinfo->LabelBargraf->text(), "Abort in progress. Wait, please.");
    EXPECT_EQ(int(OutputLogs().LogOut.Lines().size()), lines + 1);
    TFormORVNETinfo::CloseProgress();

    // The restore question: Enter on a focused "Yes" still answers No.
    QTimer::singleShot(0, [press] {
        // Runs from the timer inside the question's own event loop, because ShowProgress(7) does
        // not return before it has been answered.
        FormORVNETinfo->ButtonYes->setFocus();
        press(FormORVNETinfo->ButtonYes, Qt::Key_Enter);
    });
    // False is the answer No; a "Yes" button that took the key for itself would make it true.
    EXPECT_FALSE(TFormORVNETinfo::ShowProgress(7));
    TFormORVNETinfo::CloseProgress();

    // The backup choice: Enter on "Restore" closes without choosing.
    TFormORVNETinfo::ProgressRestore = false;
    TFormORVNETinfo::ShowProgress(13);
    // Enabled on purpose, since a disabled button could not react to the key and the test would
    // pass for the wrong reason.
    FormORVNETinfo->ButtonRestore->setEnabled(true);
    // Preset to the opposite of the expected result, so that the false found below shows that the
    // key really reset it.
    TFormORVNETinfo::ProgressDecision = true;
    press(FormORVNETinfo->ButtonRestore, Qt::Key_Return);
    EXPECT_FALSE(TFormORVNETinfo::ProgressRestore);
    EXPECT_FALSE(TFormORVNETinfo::ProgressDecision);
    EXPECT_FALSE(FormORVNETinfo->isVisible());
}

TEST_F(ProgressDialogTest, BackupEntriesSortByNumberOnAHeaderClick) {
    TFormORVNETinfo::ShowProgress(13);
    QTableWidget* grid = FormORVNETinfo->StringGridMID;
    // The numbers differ in length to tell numeric order from text order: as text "10" and "100"
    // would come before "9".
    const std::pair<const char*, const char*> rows[] = {
        {"10", "8100A1B2"}, {"9", "0000FFFF"}, {"100", "81000001"}};
    grid->setRowCount(3);
    for (int r = 0; r < 3; ++r) {
        // The grid takes over the items, so they are not deleted here.
        grid->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(rows[r].first)));
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromLatin1(rows[r].second)));
    }
    const auto column = [grid](int c) {
        QStringList texts;
        for (int r = 0; r < grid->rowCount(); ++r)
            texts << grid->item(r, c)->text();
        return texts;
    };
    QHeaderView* header = grid->horizontalHeader();
    // Emits the header's signal directly, which is what a click on the heading would lead to,
    // without needing a position.
    emit header->sectionClicked(0);
    EXPECT_EQ(column(0), QStringList({"9", "10", "100"}));
    // The MIDs move with their rows: 9 keeps 0000FFFF, although this column was not the one
    // sorted.
    EXPECT_EQ(column(1), QStringList({"0000FFFF", "8100A1B2", "81000001"}));
    emit header->sectionClicked(0); // again: the other way round
    EXPECT_EQ(column(0), QStringList({"100", "10", "9"}));
    // The column before was last sorted downwards. A first click on another column starts upwards
    // again.
    emit header->sectionClicked(1);
    EXPECT_EQ(column(1), QStringList({"0000FFFF", "81000001", "8100A1B2"}));
    EXPECT_EQ(column(0), QStringList({"9", "100", "10"}));
}

TEST_F(ProgressDialogTest, TheScanAddsHeardModulesToTheMainWindowsList) {
    TMIDScanList list;
    TFormORVNETinfo::SetMIDScanTree(&list);
    auto& log = CurrentProject->RAKT.KSM.LogData;
    log.clear();
    // The first MID comes twice, so three records must give two rows: one with the count 2 and one
    // with 1.
    for (const char* mid : {"8100A1B2", "81001234", "8100A1B2"}) {
        TLogKSMData r;
        r.ModuleInfo.ID = QString::fromLatin1(mid);
        log.push_back(r);
        // The scan appends the record, then reports the MID (no dialog needs to exist).
        TFormORVNETinfo::AddScannedMID(r.ModuleInfo.ID, false);
    }
    EXPECT_EQ(TFormORVNETinfo::CountMIDInLog("8100A1B2"), 2);
    ASSERT_EQ(list.Count(), 2);
    // Only the end is compared, because the cell's text has markup in front of the number.
    EXPECT_TRUE(list.Row(0).Count.endsWith(">2"));
    EXPECT_TRUE(list.Row(1).Count.endsWith(">1"));
    TFormORVNETinfo::MarkConnectedMID();
    // The mark goes to the newest record. That is the second 8100A1B2, so the row of this MID is
    // the one coloured in the list, and its count stays at 2.
    EXPECT_TRUE(log.back().Connect);
    EXPECT_TRUE(list.Row(0).MID.endsWith("<FONT color=\"#CC0099\">8100A1B2"));
    EXPECT_TRUE(list.Row(0).Count.endsWith(">2"));
}

// Every variant of the dialog is drawn whole, the widened ones too: the page fills the dialog, each
// caption and button has the room its text needs, and the buttons are there to be clicked. The
// restore question is shown modally and answered.
TEST_F(ProgressDialogTest, EveryVariantIsDrawnWhole) {
    QWidget main;
    main.resize(900, 600);
    main.show();
    // Gives the dialog a main window to refer to. It is a local of this test, so the pointer has
    // to be cleared again before the test returns.
    TFormORVNETinfo::SetWindows(nullptr, &main);
    for (const auto& [name, show] : Variants()) {
        show();
        // The pending layout events must have run before sizes are measured; otherwise the check
        // would see the geometry from before the texts were set.
        QApplication::processEvents();
        ASSERT_NE(FormORVNETinfo, nullptr) << name.toStdString();
        EXPECT_EQ(Clipped(FormORVNETinfo), QStringList()) << name.toStdString();
        TFormORVNETinfo::CloseProgress();
    }
    // The widened map update keeps the design's width as its least.
    for (const auto& [name, show] : Variants())
        if (name == "map update for the enumeration")
            show();
    EXPECT_GE(FormORVNETinfo->width(), 535);
    TFormORVNETinfo::CloseProgress();
    QStringList question;
    // The dialog can only be measured while it is open, and the call that opens it does not return
    // until then. So the timer stores the result first and presses No afterwards, and the
    // comparison follows once the call is back.
    QTimer::singleShot(0, [&question] {
        question = Clipped(FormORVNETinfo);
        FormORVNETinfo->ButtonNo->click();
    });
    EXPECT_FALSE(TFormORVNETinfo::ShowProgress(7));
    EXPECT_EQ(question, QStringList());
    TFormORVNETinfo::SetWindows(nullptr, nullptr);
}

// The progress dialog of a service-mode MID scan and of an upload, as a user sees them under a real
// X server: this test runs itself again there and saves build/screenshots/progress_*.png.
TEST_F(ProgressDialogTest, ScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QString scan = folder + "progress_midscan.png", upload = folder + "progress_upload.png",
                  uploadCfg = folder + "progress_upload_configuration.png",
                  updateMap = folder + "progress_updatemap.png";
    // The variable marks the child process, which draws the pictures and returns. Without it the
    // test takes the parent's part further down: it starts the X server, runs the child and checks
    // the files.
    if (qEnvironmentVariableIsSet("ORVA_PROGRESS_SCREENSHOT_CHILD")) {
        QWidget main;
        main.resize(900, 600);
        main.show();
        TFormORVNETinfo::SetWindows(nullptr, &main);
        CurrentProject->RAKT.Version = 19;
        CurrentProject->RAKT.KSM.Channel = 5;
        // Ten rounds of events with 30 ms between them, about 300 ms in all, because a real X
        // server answers the window's requests with a delay.
        const auto settle = [] {
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
                QThread::msleep(30);
            }
        };
        QDir().mkpath(folder);
        TFormORVNETinfo::ShowProgress(9);
        settle();
        // Asserted, so that a folder that cannot be written to shows up in the child's output and
        // not only as a missing picture in the parent.
        ASSERT_TRUE(FormORVNETinfo->grab().save(scan));
        TFormORVNETinfo::CloseProgress();
        // The variants with the window system's fonts: nothing cut.
        for (const auto& [name, show] : Variants()) {
            show();
            settle();
            // The same check as in the test above, but with the fonts of the real window system,
            // whose texts may need more room.
            EXPECT_EQ(Clipped(FormORVNETinfo), QStringList()) << name.toStdString();
            if (name == "map update for the enumeration") {
                EXPECT_TRUE(FormORVNETinfo->grab().save(updateMap));
            }
            TFormORVNETinfo::CloseProgress();
        }
        TFormORVNETinfo::ShowUpload(false, false);
        TFormORVNETinfo::SetStepState(11, 151, "Uploading data to external EEPROM", true);
        settle();
        ASSERT_TRUE(FormORVNETinfo->grab().save(upload));
        TFormORVNETinfo::CloseProgress();
        TFormORVNETinfo::ShowUploadCfg();
        TConfigUploadRow done, missed;
        done.Address = 1;
        done.MID = 0x81000001;
        done.Upload = QStringLiteral("<html><P align=\"center\"><img src=\"1\">");
        missed.Address = 2;
        missed.MID = 0x81000002;
        missed.CheckBox = missed.Checked = true;
        missed.Upload = QStringLiteral("N/A");
        TFormORVNETinfo::FillUploadCfgTree({done, missed});
        TFormORVNETinfo::SetStepState(14, 157, "Uploading TR Configuration (Inaccessible Nodes: 1)", false);
        TFormORVNETinfo::SetUploadCfgRunning(false);
        settle();
        ASSERT_TRUE(FormORVNETinfo->grab().save(uploadCfg));
        TFormORVNETinfo::CloseProgress();
        TFormORVNETinfo::SetWindows(nullptr, nullptr);
        // Keeps the child from going on to the parent's part, where it would start another server
        // and another child.
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Old pictures are removed first, so that files from an earlier run cannot pass for the
    // child's work.
    QFile::remove(scan);
    QFile::remove(upload);
    QFile::remove(uploadCfg);
    QFile::remove(updateMap);
    // Runs just this one test, with the variable set that leads into the drawing branch.
    const TXvfbRun child = x.RunTest("ORVA_PROGRESS_SCREENSHOT_CHILD",
                                     QStringLiteral("ProgressDialogTest.ScreenshotsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    // The child's output is attached because its failed checks would otherwise be seen only as an
    // exit code.
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(scan).isNull());
    // Also covers a missing file: an image that could not be loaded has the width 0.
    EXPECT_GE(QImage(updateMap).width(), 535);
    EXPECT_FALSE(QImage(upload).isNull());
    EXPECT_FALSE(QImage(uploadCfg).isNull());
}

} // namespace
