#include "common/kro.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/forminfo.h"
#include "ide/shell/ui/contexthelp.h"
#include "ide/terminal/terminallogview.h"
#include "ide/terminal/ui/formmacro.h"
#include "ide/terminal/ui/inspectorpane.h"
#include "ide/terminal/ui/terminallogpane.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "popupwatch.h"
#include "project/macrosets.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

void Key(QWidget* w, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Types into a line edit as a user does: keys the filters drop change nothing.
void Type(QLineEdit* edit, const QString& keys) {
    for (QChar c : keys) {
        if (c == QLatin1Char('\b'))
            Key(edit, Qt::Key_Backspace);
        else
            Key(edit, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : int(c.unicode()),
                QString(c));
    }
}

template <typename T> T* Find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class TerminalPane : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCurrentProject();
        InitMacroSets(*CurrentProject);
        Pane = std::make_unique<TTerminalPane>(*CurrentProject, Fields);
        Pane->SetTerminalMode(mTerminal);
    }
    void TearDown() override {
        Pane.reset();
        FreeCurrentProject();
    }
    TTerminalFields Fields;
    std::unique_ptr<TTerminalPane> Pane;
};

TEST_F(TerminalPane, ModesShowTheirControlsAndTypingFormats) {
    QLineEdit* data = Pane->ComboBoxTermSend->lineEdit();
    auto* nadr = Find<QLineEdit>(Pane.get(), "EditTermNAdr");
    auto* add = Find<QPushButton>(Pane.get(), "ButtonTermAdd");
    auto* spi = Find<QToolButton>(Pane.get(), "AdvToolButtonTerm2");
    auto* kro = Find<QToolButton>(Pane.get(), "AdvToolButtonTerm3");
    Find<QWidget>(Pane.get(), "TerminalPanelRecent");
    Find<QWidget>(Pane.get(), "PageControlMacros");
    Find<QPushButton>(Pane.get(), "ButtonTermM12");
    Pane->show();
    EXPECT_FALSE(nadr->isVisible());
    EXPECT_FALSE(add->isVisible());
    EXPECT_FALSE(Pane->ButtonTermSend->isEnabled());
    Type(data, "hi");
    EXPECT_EQ(data->text(), "hi");
    EXPECT_TRUE(Pane->ButtonTermSend->isEnabled());

    spi->click();
    EXPECT_EQ(CurrentProject->Terminal.Mode, mSPItest);
    EXPECT_TRUE(add->isVisible());
    EXPECT_TRUE(data->text().isEmpty());
    Type(data, "a1g5.");
    EXPECT_EQ(data->text(), "A1.05.");
    add->click();
    EXPECT_EQ(data->text(), "A1.05.00.");

    kro->click();
    EXPECT_TRUE(nadr->isVisible());
    EXPECT_EQ(nadr->text(), "0000");
    // A press in NADR selects the whole address, wherever it lands.
    QTest::mouseClick(nadr, Qt::LeftButton, Qt::NoModifier, QPoint(nadr->width() - 4, nadr->height() / 2));
    EXPECT_EQ(nadr->selectedText(), "0000");
    Key(nadr, Qt::Key_Down);
    EXPECT_EQ(nadr->text(), "FFFF");
    // Enter in a header field sends as Send does.
    Key(nadr, Qt::Key_Return);
    EXPECT_EQ(Fields.FSendText, "FF.FF.00.00.");
    ASSERT_EQ(Pane->ComboBoxTermSend->count(), 1);
    EXPECT_EQ(Pane->ComboBoxTermSend->itemText(0), "FFFF.00.00.    ");
}

// The keys reach the focused data field as the keyboard sends them, through the window to the
// combo box that holds the focus: they are checked and formatted as typed.
TEST_F(TerminalPane, TheFocusedDataFieldChecksTheKeysTheKeyboardSends) {
    Pane->show();
    Pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Pane.get()));
    Pane->SetTerminalMode(mSPItest);
    Pane->ComboBoxTermSend->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Pane->ComboBoxTermSend->hasFocus());
    for (const char c : {'a', '1', 'g', '5', '.'})
        QTest::keyClick(Pane->windowHandle(), c);
    EXPECT_EQ(Pane->ComboBoxTermSend->currentText(), "A1.05.");
}

// A send refused for its data hands the focus back to the data field, the bad piece selected, so
// the user can mend it at once.
TEST_F(TerminalPane, RefusedSendGivesTheDataFieldTheFocus) {
    Pane->show();
    Pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Pane.get()));
    Pane->SetTerminalMode(mSPItest);
    TMessageRecorder messages;
    QLineEdit* data = Pane->ComboBoxTermSend->lineEdit();
    data->setText("01.0G.");
    emit data->textEdited(data->text());
    Pane->ButtonTermSend->setFocus();
    Pane->ButtonTermSend->click();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_TRUE(Pane->ComboBoxTermSend->hasFocus());
    EXPECT_EQ(data->selectedText(), "0G");
}

// A macro button hands the data field the focus with the caret after its last character, whether
// the macro filled the field or held no data.
TEST_F(TerminalPane, MacroButtonLeavesTheCaretAtTheEndOfTheData) {
    Pane->show();
    Pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Pane.get()));
    CurrentProject->Macros.SetTermMacro[0].Macro[2] = TMacro{"M3", "hello", true, false, vChr};
    Pane->Macros.ShowMacroSets();
    QLineEdit* data = Pane->ComboBoxTermSend->lineEdit();
    for (const auto& [button, expected] :
         {std::pair{"ButtonTermM3", "hello"}, std::pair{"ButtonTermM4", "abc"}}) {
        Pane->ComboBoxTermSend->setFocus();
        Type(data, "abc");
        Key(data, Qt::Key_Home);
        ASSERT_EQ(data->cursorPosition(), 0);
        auto* b = Find<QPushButton>(Pane.get(), button);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(data->text(), expected) << button;
        EXPECT_TRUE(Pane->ComboBoxTermSend->hasFocus()) << button;
        EXPECT_EQ(data->cursorPosition(), data->text().size()) << button;
        data->clear();
        emit data->textEdited(QString());
    }
}

// A press on the macro tabs or on a panel's own surface hands the focus from the data field to the
// scroll box that holds the pane.
TEST_F(TerminalPane, PressOnTabsOrPanelsFocusesTheScrollBox) {
    QScrollArea box;
    box.setObjectName(QStringLiteral("TermScrollBox"));
    box.setWidgetResizable(true);
    box.setWidget(Pane.get());
    box.resize(600, 700);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    auto* tabs = Find<QTabBar>(Pane.get(), "PageControlMacros");
    auto* macros = Find<QWidget>(Pane.get(), "TerminalPanelMacro");
    auto* reply = Find<QWidget>(Pane.get(), "TerminalPanelRecent");
    const std::pair<QWidget*, QPoint> presses[] = {{tabs, tabs->tabRect(1).center()},
                                                   {macros, QPoint(2, macros->height() - 2)},
                                                   {reply, QPoint(2, reply->height() - 2)}};
    for (const auto& [target, at] : presses) {
        Pane->ComboBoxTermSend->setFocus();
        ASSERT_TRUE(Pane->ComboBoxTermSend->hasFocus());
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(box.hasFocus()) << target->objectName().toStdString();
    }
    EXPECT_EQ(tabs->currentIndex(), 1); // the press still chooses the tab
    box.takeWidget();
}

// Every road to a mode switch (the mode buttons, the pane's switch, a mode forced by another part of
// the program through the control) shows the new mode from the top of the scroll box.
TEST_F(TerminalPane, ModeSwitchesScrollThePanelToTheTop) {
    QScrollArea box;
    box.setObjectName(QStringLiteral("TermScrollBox"));
    box.setWidgetResizable(true);
    box.setWidget(Pane.get());
    box.resize(600, 200);
    box.show();
    QApplication::processEvents();
    QScrollBar* bar = box.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"button", [&] { Find<QToolButton>(Pane.get(), "AdvToolButtonTerm2")->click(); }},
        {"pane", [&] { Pane->SetTerminalMode(mKROTest); }},
        {"forced", [&] { Pane->Control.SetTerminalMode(mTerminal); }},
    };
    for (const auto& [road, run] : roads) {
        bar->setValue(bar->maximum());
        const int mode = CurrentProject->Terminal.Mode;
        run();
        EXPECT_NE(CurrentProject->Terminal.Mode, mode) << road;
        EXPECT_EQ(bar->value(), 0) << road;
    }
    box.takeWidget();
}

TEST_F(TerminalPane, MacroEditorChecksOnOkAndEnter) {
    CurrentProject->Terminal.EditDataSPI = vHEX;
    Pane->SetTerminalMode(mSPItest);
    TMessageRecorder messages;
    const auto edit = [&](const QString& typed, bool enter) {
        TFormMacro form(*CurrentProject, &Pane->Macros, Fields, Pane.get());
        QTimer::singleShot(0, &form, [&] {
            // A pasted text: the field changed as by the user.
            form.EditMacroData->setText(typed);
            emit form.EditMacroData->textEdited(typed);
            if (enter)
                Key(form.EditMacroData, Qt::Key_Return);
            else
                form.ButtonOK->click();
            // A refused text keeps the dialog open.
            if (form.isVisible())
                form.reject();
        });
        return form.EditMacro(1, 1, {});
    };
    EXPECT_EQ(edit("1.a", false), QDialog::Accepted);
    const TMacro& m = (*MacroSetOf(CurrentProject->Macros, mSPItest))[0].Macro[0];
    EXPECT_EQ(m.Value, "01.0A.");
    EXPECT_EQ(m.View, vHEX);
    EXPECT_EQ(edit("0G.", true), QDialog::Rejected);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Incorrect hex number.");
    EXPECT_EQ(m.Value, "01.0A.");
}

// Switching modes leaves each mode's group as tall as the first time and its rows where they were:
// no band left by the request header, no rows creeping lower on each return.
TEST_F(TerminalPane, ModeSwitchesKeepTheDataGroupsHeight) {
    QScrollArea box;
    box.setWidgetResizable(true);
    box.setWidget(Pane.release());
    auto* pane = static_cast<TTerminalPane*>(box.widget());
    box.resize(700, 500);
    box.show();
    auto* group = Find<QWidget>(pane, "GroupBoxDataSend");
    auto* repeat = Find<QWidget>(pane, "CheckTermRepeat");
    const auto look = [&](int mode) {
        pane->SetTerminalMode(mode);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return std::pair{group->height(), repeat->mapTo(group, QPoint()).y()};
    };
    const auto terminal = look(mTerminal), kro = look(mKROTest);
    EXPECT_EQ(look(mTerminal), terminal);
    EXPECT_EQ(look(mKROTest), kro);
    EXPECT_EQ(look(mSPItest), look(mSPItest));
    EXPECT_EQ(look(mKROTest), kro);
    EXPECT_EQ(look(mTerminal), terminal);
    Pane.reset(static_cast<TTerminalPane*>(box.takeWidget()));
}

// A period changed while the repeat counts down takes effect at once, not after the old period
// has run out.
TEST_F(TerminalPane, AChangedRepeatPeriodTakesEffectAtOnce) {
    Pane->show();
    Type(Pane->ComboBoxTermSend->lineEdit(), "hi");
    auto* spin = Find<QSpinBox>(Pane.get(), "SpinEditTermRepeat");
    auto* repeat = Find<QCheckBox>(Pane.get(), "CheckTermRepeat");
    auto* timer = Pane->findChild<QTimer*>(QStringLiteral("TimerTerminalRepeat"));
    ASSERT_TRUE(spin && repeat && timer);
    spin->setValue(600);
    repeat->click();
    ASSERT_TRUE(timer->isActive());
    ASSERT_GT(timer->remainingTime(), 50000);
    spin->setValue(20);
    EXPECT_TRUE(timer->isActive());
    // (a coarse timer may fire a little late)
    EXPECT_LE(timer->remainingTime(), 2200);
    // A longer one is counted from the change too.
    spin->setValue(300);
    EXPECT_GT(timer->remainingTime(), 25000);
    repeat->click();
    EXPECT_FALSE(timer->isActive());
}

// Ctrl with a mouse click inverts "Send Macro Directly" for that click only: Space on the focused
// button afterwards puts the macro into the data field, as the unticked box says.
TEST_F(TerminalPane, CtrlOfAClickDoesNotOutliveIt) {
    (*MacroSetOf(CurrentProject->Macros, mTerminal))[0].Macro[0] =
        TMacro{QStringLiteral("M1"), QStringLiteral("hi"), true, false, vChr};
    Pane->Macros.ShowMacroSets();
    Pane->show();
    QStringList sent;
    Pane->Macros.SendTermData = [&] { sent << Fields.FSendText; };
    auto* m1 = Find<QPushButton>(Pane.get(), "ButtonTermM1");
    QTest::mouseClick(m1, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(sent, QStringList{"hi"});
    m1->setFocus();
    QTest::keyClick(m1, Qt::Key_Space);
    EXPECT_EQ(sent, QStringList{"hi"});
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "hi");
}

// A name typed before the data stays the macro's name, in every kind.
TEST_F(TerminalPane, MacroEditorKeepsANameTypedBeforeTheData) {
    for (const int mode : {int(mTerminal), int(mSPItest), int(mKROTest)}) {
        Pane->SetTerminalMode(mode);
        TFormMacro form(*CurrentProject, &Pane->Macros, Fields, Pane.get());
        QTimer::singleShot(0, &form, [&] {
            form.EditMacroName->setFocus();
            form.EditMacroName->selectAll();
            Type(form.EditMacroName, "Hello2");
            Type(form.EditMacroData, "12");
            form.ButtonOK->click();
            if (form.isVisible())
                form.reject();
        });
        ASSERT_EQ(form.EditMacro(1, 2, {}), QDialog::Accepted) << mode;
        const TMacro& m = (*MacroSetOf(CurrentProject->Macros, mode))[0].Macro[1];
        EXPECT_EQ(m.Name, "Hello2") << mode;
        EXPECT_EQ(m.Value, mode == mTerminal ? "12" : "12.") << mode;
    }
}

// "Send Macro Directly" is the opened project's: a click then sends or fills the field by it.
TEST_F(TerminalPane, SendMacroDirectlyFollowsTheOpenedProject) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const char* directly) {
        QByteArray bytes = ReadFileBytes(TestDataPath("project/roundtrip.orvaprj"));
        bytes.replace("@DIR@", dir.path().toUtf8());
        bytes.replace("MDirectly=0", QByteArray("MDirectly=") + directly);
        bytes.replace("Mode=3", "Mode=1");
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    };
    const QString on = write("on.orvaprj", "1"), off = write("off.orvaprj", "0");
    TMessageRecorder messages;
    auto* box = Find<QCheckBox>(Pane.get(), "CheckBoxTermMacro");
    QStringList sent;
    Pane->Macros.SendTermData = [&] { sent << Fields.FSendText; };
    for (const auto& [file, directly] : {std::pair{on, true}, std::pair{off, false}, std::pair{on, true}}) {
        ASSERT_TRUE(CurrentProject->LoadFilePrj(file));
        EXPECT_EQ(box->isChecked(), directly) << file.toStdString();
        (*MacroSetOf(CurrentProject->Macros, mTerminal))[Pane->Macros.ShownSet() - 1].Macro[0] =
            TMacro{QStringLiteral("M1"), QStringLiteral("hi"), true, false, vChr};
        Pane->Macros.ShowMacroSets();
        Pane->ComboBoxTermSend->setEditText(QString());
        Fields.ComboBoxTermSend.Text.clear();
        sent.clear();
        Find<QPushButton>(Pane.get(), "ButtonTermM1")->click();
        EXPECT_EQ(sent.size(), directly ? 1 : 0) << file.toStdString();
        EXPECT_EQ(Fields.ComboBoxTermSend.Text, directly ? QString() : QStringLiteral("hi"));
    }
}

// Counts the times a widget is hidden: hiding a modal dialog ends its run.
class THideCounter : public QObject {
public:
    int Hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            ++Hides;
        return false;
    }
};

// The wizards move through their pages inside one modal run: the export writes its file and log
// line; its rows toggle by a click on the caption and by Enter; the import maps and imports.
TEST_F(TerminalPane, MacroWizardsWalkTheirPages) {
    QTemporaryDir dir;
    const QString file = dir.filePath("sets.orvamcr");
    for (const int set : {1, 2}) {
        TMacros& s = (*MacroSetOf(CurrentProject->Macros, mTerminal))[set - 1];
        s.Name = QStringLiteral("Set%1").arg(set);
        s.Used = true;
        s.Macro[0] = TMacro{QStringLiteral("M1"), QStringLiteral("v%1").arg(set), true, false, vChr};
    }
    TMessageRecorder messages;
    const auto saveDialog = TFormMacro::AskSaveFile;
    const auto openDialog = TFormMacro::AskOpenFile;
    TFormMacro::AskSaveFile = [&](QWidget*, const QString&) { return dir.filePath("sets"); };
    TFormMacro::AskOpenFile = [&](QWidget*, const QString&) { return file; };
    THideCounter hides;
    const auto exportPage2 = [&](TFormMacro& form) {
        EXPECT_EQ(hides.Hides, 0);
        EXPECT_EQ(form.Notebook1->currentWidget()->objectName(), "ExportMacro2");
        auto* tree = Find<QListWidget>(&form, "TreeExport");
        const QRect row = tree->visualItemRect(tree->item(0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(row.left() + 60, row.center().y()));
        EXPECT_EQ(tree->item(0)->checkState(), Qt::Checked);
        tree->setFocus();
        tree->setCurrentRow(1);
        Key(tree, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(tree->item(1)->checkState(), Qt::Checked);
        Find<QPushButton>(&form, "ButtonFinishExp")->click();
        if (form.isVisible())
            form.reject();
    };
    {
        TFormMacro form(*CurrentProject, &Pane->Macros, Fields, Pane.get());
        form.installEventFilter(&hides);
        QTimer::singleShot(0, &form, [&] {
            Find<QCheckBox>(&form, "CheckTerminalExp")->click();
            Find<QLineEdit>(&form, "EditDescription")->setText("two sets");
            Find<QPushButton>(&form, "ButtonBrowseExport")->click();
            Find<QPushButton>(&form, "ButtonNextExp")->click();
            // The next page is used after the event loop ran: the dialog's run goes on.
            QTimer::singleShot(0, &form, [&] { exportPage2(form); });
        });
        EXPECT_EQ(form.ExportMacros(0, 1), QDialog::Accepted);
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(messages.Messages.empty());
    // The sets come back through the import's mapping page, set 2 into project set 5.
    {
        TFormMacro form(*CurrentProject, &Pane->Macros, Fields, Pane.get());
        hides.Hides = 0;
        form.installEventFilter(&hides);
        QTimer::singleShot(0, &form, [&] {
            Find<QPushButton>(&form, "ButtonBrowseImport")->click();
            EXPECT_EQ(Find<QLineEdit>(&form, "InfoDescription")->text(), "two sets");
            Find<QRadioButton>(&form, "RadioUserSelect")->click();
            Find<QPushButton>(&form, "ButtonNext")->click();
            QTimer::singleShot(0, &form, [&] {
                EXPECT_EQ(hides.Hides, 0);
                EXPECT_EQ(form.Notebook1->currentWidget()->objectName(), "ImportMacro2");
                auto* row2 = Find<QComboBox>(&form, "MacroPrj2");
                EXPECT_EQ(row2->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(0x29, 0x39, 0x55));
                row2->setCurrentIndex(5);
                emit row2->activated(5);
                Find<QPushButton>(&form, "ButtonFinish")->click();
                if (form.isVisible())
                    form.reject();
            });
        });
        EXPECT_EQ(form.ImportMacros(), QDialog::Accepted);
    }
    EXPECT_EQ((*MacroSetOf(CurrentProject->Macros, mTerminal))[4].Name, "Set2");
    TFormMacro::AskSaveFile = saveDialog;
    TFormMacro::AskOpenFile = openDialog;
}

// The macro panel folds per mode and the reply panel once, both kept in the project; the data field
// takes the Delete key from the tree's Remove while it has the focus.
TEST_F(TerminalPane, PanelsFoldIntoTheProjectAndTheDataFieldKeepsDelete) {
    Pane->show();
    auto* macroFold = Find<QToolButton>(Pane.get(), "TerminalPanelMacroCollapse");
    auto* replyFold = Find<QToolButton>(Pane.get(), "TerminalPanelRecentCollapse");
    auto* tabs = Find<QWidget>(Pane.get(), "PageControlMacros");
    auto* reply = Find<QWidget>(Pane.get(), "CheckBoxMRxTx1");
    ASSERT_TRUE(tabs->isVisible());
    CurrentProject->FModifi = false;
    macroFold->click();
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_TRUE(CurrentProject->Terminal.TerminalColapsMacro);
    EXPECT_TRUE(CurrentProject->FModifi);
    Pane->SetTerminalMode(mSPItest); // the SPI panel was never folded
    EXPECT_TRUE(tabs->isVisible());
    Pane->SetTerminalMode(mTerminal);
    EXPECT_FALSE(tabs->isVisible());
    macroFold->click();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_FALSE(CurrentProject->Terminal.TerminalColapsMacro);
    if (reply->isVisible()) {
        replyFold->click();
        EXPECT_FALSE(reply->isVisible());
    } else {
        replyFold->click();
    }
    EXPECT_TRUE(CurrentProject->Terminal.TerminalColapsReply);

    QAction remove;
    remove.setShortcut(QKeySequence(Qt::Key_Delete));
    RegisterDeleteShortcutOwner(&remove);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Pane->ComboBoxTermSend, &in);
    EXPECT_TRUE(remove.shortcut().isEmpty());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Pane->ComboBoxTermSend, &out);
    EXPECT_EQ(remove.shortcut(), QKeySequence(Qt::Key_Delete));
}

// The log's and the inspector's context-help topics, the Clear Log room rule, the scroll hint, the
// state picture and the wait window while many waiting records are appended.
// A column a mode's layout shows is drawn with a width, also when the layout kept none for it; hiding
// a column from the header menu does not take its width away.
TEST_F(TerminalPane, ShownLogColumnsAreNeverZeroWide) {
    TLogTerminal feeder(LogTerminal());
    TTerminalLogPane log(feeder);
    log.resize(1000, 300);
    log.show();
    QHeaderView* header = log.LogTerminalList->horizontalHeader();
    auto& kro = CurrentProject->ViewDataTerm.HeaderKRO;
    kro = DefaultTermColumns(mKROTest);
    kro[11].Visible = true; // NADR
    kro[11].Width = 0;
    log.LoadTermColumns(mSPItest);
    log.LoadTermColumns(mKROTest);
    EXPECT_FALSE(header->isSectionHidden(12));
    EXPECT_GT(header->sectionSize(12), 0);
    CurrentProject->Terminal.Mode = mKROTest;
    const int width = header->sectionSize(13);
    QMenu menu;
    log.FillHeaderMenu(menu);
    auto* pnum = menu.findChild<QAction*>(QStringLiteral("PopupTerminalHeadr13"));
    ASSERT_NE(pnum, nullptr);
    pnum->trigger(); // hidden
    EXPECT_EQ(kro[12].Width, width);
    log.SaveTermColumns(mKROTest);
    log.LoadTermColumns(mKROTest);
    EXPECT_TRUE(header->isSectionHidden(13));
}

TEST_F(TerminalPane, LogAndInspectorPanes) {
    LogTerminal().Clear();
    CurrentProject->ViewDataTerm.ViewData = false;
    TLogTerminal feeder(LogTerminal());
    TTerminalLogPane log(feeder);
    log.ShowOptions();
    log.resize(1000, 300);
    log.show();
    QApplication::processEvents();
    QHeaderView* header = log.LogTerminalList->horizontalHeader();
    EXPECT_EQ(TContextHelp::PickedTopic(header->viewport(), header->viewport()->mapToGlobal(QPoint(30, 4))), 187);
    QWidget* rows = log.LogTerminalList->viewport();
    EXPECT_EQ(TContextHelp::PickedTopic(rows, rows->mapToGlobal(QPoint(30, 40))), 113);
    EXPECT_TRUE(log.ToolTermClear->isVisible());
    log.resize(500, 300);
    QApplication::processEvents();
    EXPECT_FALSE(log.ToolTermClear->isVisible());

    for (int i = 0; i < 5002; ++i) {
        TLogTerminalAppend a(LogTerminal());
        a.SetData(QByteArray("x"));
    }
    QString shown;
    QTimer::singleShot(0, [&] {
        if (FormInfo)
            shown = FormInfo->LabelInfo->text();
    });
    log.CheckTermViewDat->click();
    EXPECT_EQ(shown, "Data processing. Wait, please.");
    EXPECT_EQ(FormInfo, nullptr);
    EXPECT_EQ(log.Columns->rowCount(), 5002);
    // A moved column is in the mode's layout at once, not only after a mode switch.
    header->moveSection(header->visualIndex(8), 2);
    EXPECT_EQ(CurrentProject->ViewDataTerm.HeaderTERM[7].Position, 2);
    EXPECT_EQ(CurrentProject->ViewDataTerm.HeaderTERM[0].Position, 1);
    EXPECT_EQ(log.VertScrollHint(4999), "5000");
    EXPECT_TRUE(log.VertScrollHint(6000).isEmpty());
    // A press on the option bar's surface or on the occupancy bar hands the log the focus.
    log.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&log));
    for (QWidget* pressed : {log.PanelViewData, static_cast<QWidget*>(log.ProgressBarTerm)}) {
        log.CheckTermSeparV->setFocus();
        ASSERT_TRUE(log.CheckTermSeparV->hasFocus());
        QTest::mouseClick(pressed, Qt::LeftButton, {}, QPoint(pressed->width() - 2, 1));
        EXPECT_TRUE(log.LogTerminalList->hasFocus()) << pressed->objectName().toStdString();
    }

    auto* tree = new QTreeWidget; // the pane takes it in
    TInspectorPane inspector(*tree);
    inspector.show();
    EXPECT_EQ(TContextHelp::PickedTopic(tree->viewport(), tree->viewport()->mapToGlobal(QPoint(5, 5))), 186);
    EXPECT_EQ(TContextHelp::PickedTopic(inspector.ImageStav, inspector.ImageStav->mapToGlobal(QPoint(2, 2))),
              187);
    inspector.ShowStateImage(2);
    EXPECT_FALSE(inspector.ImageStav->pixmap().toImage().pixelColor(8, 8).alpha() == 0);
    inspector.ShowStateImage(-1);
    EXPECT_EQ(inspector.ImageStav->pixmap().toImage().pixelColor(8, 8).alpha(), 0);
    // A press on the state picture or anywhere on the "Last Record:" bar hands the tree the focus.
    inspector.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
    auto* any = Find<QCheckBox>(&inspector, "DataInspectLastCheckBox");
    QLabel* caption = nullptr;
    for (QLabel* l : inspector.findChildren<QLabel*>())
        if (l->text() == "Last Record:")
            caption = l;
    ASSERT_NE(caption, nullptr);
    for (QWidget* pressed : {static_cast<QWidget*>(inspector.ImageStav), static_cast<QWidget*>(caption)}) {
        any->setFocus();
        ASSERT_TRUE(any->hasFocus());
        QTest::mouseClick(pressed, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(tree->hasFocus()) << pressed->objectName().toStdString();
    }
    LogTerminal().Clear();
}

// The auto-reply choices are picked from their lists only: keys and the wheel over a closed box
// change nothing.
TEST_F(TerminalPane, AutoReplyChoicesArePickedNotTyped) {
    CurrentProject->Macros.SetTermMacro[0].Used = true;
    TMacro& m = CurrentProject->Macros.SetTermMacro[0].Macro[0];
    m.Used = true;
    m.Name = QStringLiteral("alpha");
    m.Value = QStringLiteral("abc");
    Pane->Macros.FillReplyMacroLists();
    Pane->Refresh();
    for (const char* name : {"ComboBoxTermRxM2", "ComboBoxTermTxM1"}) {
        SCOPED_TRACE(name);
        auto* combo = Find<QComboBox>(Pane.get(), name);
        ASSERT_GE(combo->count(), 2);
        const int before = combo->currentIndex();
        Key(combo, Qt::Key_Down);
        Key(combo, Qt::Key_End);
        Key(combo, Qt::Key_A, QStringLiteral("a"));
        EXPECT_EQ(combo->currentIndex(), before);
    }
    EXPECT_EQ(CurrentProject->Terminal.RxTxMacro.ReciveMacro[1], 0);
    EXPECT_EQ(CurrentProject->Terminal.RxTxMacro.TransmitMacro[0], 0);
}

// The tabs' popup menu: its commands by their captions, and after a rename or a clear in the
// Terminal kind the focus on the tabs (where the user was) rather than left on the data field.
TEST_F(TerminalPane, MacroTabMenuCommandsHandTheFocusToTheTabs) {
    Pane->show();
    Pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Pane.get()));
    Pane->Macros.RenameDialog = [](QString& name) {
        name = QStringLiteral("Replies");
        return true;
    };
    auto* tabs = Find<QTabBar>(Pane.get(), "PageControlMacros");
    ASSERT_NE(tabs, nullptr);
    const QPoint onTab = tabs->tabRect(1).center();
    struct Case {
        QString Pick;
        QString Check; // the first tab caption after the command
    };
    const Case cases[] = {{"Rename", "Replies"},
                          {"Clear all Macro Sets ", "Macro Set 2"},
                          {"Rename", "Replies"},
                          {"Clear Macro Set ", "Macro Set 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pick.toStdString());
        Pane->ComboBoxTermSend->setFocus();
        ASSERT_TRUE(Pane->ComboBoxTermSend->hasFocus());
        QStringList captions;
        TMessageRecorder yes(1);
        TPopupWatch watch([&](QMenu* menu) {
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                if (!a->isSeparator())
                    captions << a->text();
                if (a->text() == c.Pick)
                    pick = a;
            }
            menu->close();
            if (pick)
                pick->trigger();
        });
        emit tabs->customContextMenuRequested(onTab);
        EXPECT_EQ(captions, (QStringList{"Rename", "Clear Macro Set ", "Clear all Macro Sets ",
                                         "Import Macros ...", "Export Macros ..."}));
        EXPECT_EQ(tabs->tabText(1), c.Check);
        EXPECT_TRUE(tabs->hasFocus());
    }
}

// The colour the option bar's gradient starts with.
QColor BarColour(const TTerminalLogPane& log) {
    const QGradient* g = log.PanelViewData->palette().brush(QPalette::Window).gradient();
    return g && !g->stops().isEmpty() ? g->stops().first().second : QColor();
}

// The "Data Displaying " box colours the option bar: on, off, and off with records waiting; switching
// it on with many waiting records shows the "Information" wait window whose bar runs as they go in.
TEST_F(TerminalPane, DataDisplayingColoursTheBarAndTheWaitWindowShowsProgress) {
    LogTerminal().Clear();
    CurrentProject->ViewDataTerm.ViewData = true;
    TLogTerminal feeder(LogTerminal());
    TTerminalLogPane log(feeder);
    log.ShowOptions();
    EXPECT_EQ(BarColour(log), QColor(0xD5, 0xDC, 0xE8));
    log.CheckTermViewDat->click();
    EXPECT_FALSE(CurrentProject->ViewDataTerm.ViewData);
    EXPECT_EQ(BarColour(log), QColor(0xFF, 0xE2, 0x8C));
    EXPECT_EQ(log.CheckTermViewDat->toolTip(), "New data displaying disabled (but data buffering continues)");
    for (int i = 0; i < 5001; ++i) {
        TLogTerminalAppend a(LogTerminal());
        a.SetData(QByteArray("x"));
    }
    feeder.Execute();
    EXPECT_EQ(BarColour(log), QColor(0xFD, 0x77, 0x8E));

    QString title;
    int progress = -1;
    QTimer::singleShot(0, [&] {
        if (!FormInfo)
            return;
        title = FormInfo->windowTitle();
        QObject::connect(FormInfo->ProgressBarInfo, &QProgressBar::valueChanged,
                         [&](int v) { progress = std::max(progress, v); });
    });
    log.CheckTermViewDat->click();
    EXPECT_EQ(title, "Information");
    EXPECT_GE(progress, 95);
    EXPECT_EQ(FormInfo, nullptr);
    EXPECT_EQ(log.Columns->rowCount(), 5001);
    EXPECT_EQ(BarColour(log), QColor(0xD5, 0xDC, 0xE8));
    EXPECT_EQ(log.CheckTermViewDat->toolTip(), "New data displaying enabled");
    LogTerminal().Clear();
}

// The terminal in each mode beside a filled log and the inspector, and the macro editor, as a user
// sees them under a real X server: this test runs itself again there and saves the pictures in
// build/screenshots.
TEST(TerminalScreenshot, UnderARealXServer) {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    if (qEnvironmentVariableIsSet("ORVA_TERMINAL_SCREENSHOT_CHILD")) {
        CreateCurrentProject();
        InitMacroSets(*CurrentProject);
        CurrentProject->Terminal.KROVersionID = 2;
        CurrentProject->Terminal.KROVersion = 0x0300;
        LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
        for (TViewDataTerm* v : {&CurrentProject->ViewDataTerm}) {
            v->HeaderTERM = DefaultTermColumns(mTerminal);
            v->HeaderSPI = DefaultTermColumns(mSPItest);
            v->HeaderKRO = DefaultTermColumns(mKROTest);
            v->ViewData = true;
        }
        LogTerminal().Clear();
        // A log with terminal text, SPI bytes and protocol requests with their responses.
        for (int i = 0; i < 60; ++i) {
            TLogTerminalAppend a(LogTerminal());
            a->RX_TX = i % 2 == 1;
            a->TerminalMode = TTerminalMode(mTerminal + (i / 20));
            if (a->TerminalMode == mTerminal)
                a.SetData(QByteArray("Hello module ") + QByteArray::number(i));
            else if (a->TerminalMode == mSPItest)
                a.SetData(QByteArray::fromHex("0102030405060708090a"));
            else
                a.SetData(a->RX_TX ? QByteArray::fromHex("000006 81ffff0000")
                                   : QByteArray::fromHex("0000 06 03 ffff"));
        }
        {
            TLogTerminal feeder(LogTerminal());
            TTerminalFields fields;
            QWidget window;
            window.resize(1280, 760);
            auto* split = new QSplitter(Qt::Vertical, &window);
            auto* pane = new TTerminalPane(*CurrentProject, fields);
            auto* log = new TTerminalLogPane(feeder);
            split->addWidget(pane);
            split->addWidget(log);
            auto* layout = new QHBoxLayout(&window);
            layout->addWidget(split);
            window.show();
            feeder.Execute();
            QDir().mkpath(dir);
            const char* const names[3] = {"terminal_mode_terminal.png", "terminal_mode_spi.png",
                                          "terminal_mode_kro.png"};
            for (int mode = mTerminal; mode <= mKROTest; ++mode) {
                log->SaveTermColumns(CurrentProject->Terminal.Mode);
                pane->SetTerminalMode(mode);
                log->LoadTermColumns(mode);
                const QString typed = mode == mTerminal ? "Hello$0D" : "01.02.03.";
                pane->ComboBoxTermSend->lineEdit()->setText(typed);
                emit pane->ComboBoxTermSend->lineEdit()->textEdited(typed);
                log->ShowOptions();
                if (mode == mKROTest)
                    log->LogTerminalList->scrollToBottom();
                for (int i = 0; i < 10; ++i) {
                    QApplication::processEvents();
                    QThread::msleep(30);
                }
                ASSERT_TRUE(window.grab().save(dir + "/" + names[mode - 1]));
            }
            // The predefined values of the peripheral field, as its popup opens.
            QMenu values;
            pane->FillKROPopup(values, 1);
            values.popup(window.mapToGlobal(QPoint(200, 120)));
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
                QThread::msleep(30);
            }
            ASSERT_FALSE(values.actions().isEmpty());
            ASSERT_TRUE(values.grab().save(dir + "/terminal_value_popup.png"));
            values.close();
            TFormMacro form(*CurrentProject, &pane->Macros, fields, &window);
            QTimer::singleShot(300, &form, [&] {
                form.EditMacroName->setText("Read status");
                form.EditMacroData->setText("00.01.06.03.FF.FF.");
                QApplication::processEvents();
                form.grab().save(dir + "/terminal_macro_editor.png");
                form.reject();
            });
            form.EditMacro(1, 1, {});
        }
        FreeCurrentProject();
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const char* name :
         {"terminal_mode_terminal.png", "terminal_mode_kro.png", "terminal_macro_editor.png",
          "terminal_value_popup.png"})
        QFile::remove(dir + "/" + name);
    const TXvfbRun child =
        x.RunTest("ORVA_TERMINAL_SCREENSHOT_CHILD", QStringLiteral("TerminalScreenshot.UnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (const char* name :
         {"terminal_mode_terminal.png", "terminal_mode_kro.png", "terminal_macro_editor.png",
          "terminal_value_popup.png"})
        EXPECT_FALSE(QImage(dir + "/" + name).isNull()) << name;
}

} // namespace
