#include "common/configimage.h"
#include "common/messagebox.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/balloonhint.h"
#include "network/meshkro.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/trconfig/ui/formconfiguration.h"
#include "xvfb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class FormConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersionID = 2;
        CurrentProject->Terminal.KROVersion = 0x0302;
        SetupIDE.PathConfiguration = QString::fromUtf8(ORVA_CONFIG_DIR);
        SetupIDE.Config = TConfig();
        MeshKRO.ConfigLoaded = false;
        CnfgFileTitle() = QStringLiteral("none");
        FHost.DeviceReady = [] { return true; };
        FHost.AskSaveFile = [this](const QString&, const QString&, const QString&) { return FSaveName; };
    }
    void TearDown() override {
        FForm.reset();
        SetupIDE.Config = TConfig();
        FreeCurrentProject();
    }

    // A new configuration on the definition of an index, as the main window opens it; `adjust`
    // changes it before the window is built.
    void Open(int index, const std::function<void(TConfig&)>& adjust = {}) {
        FForm.reset();
        TConfig& c = SetupIDE.Config;
        c = TConfig();
        ASSERT_EQ(LoadKROConfig(c, GetDefinitionFileName(index), TKRO::KnownVersions(), false), 0);
        c.VersionID = c.DataVersionID = index;
        ApplyDefaultValues(c, 0, 8);
        if (adjust)
            adjust(c);
        FForm = std::make_unique<TFormConfiguration>(nullptr, FHost, false);
        FForm->show();
        QApplication::processEvents();
    }

    template <typename T> T* Find(const QString& name) const {
        T* w = FForm->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    void Check(int group, int id) {
        auto* box = Find<QCheckBox>(QStringLiteral("CheckBox_%1_%2").arg(group).arg(id));
        if (box && !box->isChecked())
            box->click();
    }
    QColor Panel(int group, int id) const {
        auto* panel = FForm->findChild<QWidget*>(QStringLiteral("ElPanel_%1_%2").arg(group).arg(id));
        return panel ? panel->palette().color(QPalette::Window) : QColor();
    }

    TConfigEditorHost FHost;
    QString FSaveName;
    std::unique_ptr<TFormConfiguration> FForm;
    TMessageRecorder FMessages{1};
};

TEST_F(FormConfigurationTest, PagesFollowEachDefinition) {
    const QStringList groups[] = {
        {"OS", "HWP", "Description"}, {"OS", "HWP", "Description"}, {"OS", "HWP", "Security", "Description"}};
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        Open(index);
        QTabWidget* pager = FForm->ConfigPager;
        QStringList captions;
        for (int i = 0; i < pager->count(); ++i)
            captions << pager->tabText(i);
        EXPECT_EQ(captions, groups[index] + QStringList({"Change Log", "Data"}));
        EXPECT_FALSE(pager->isTabVisible(pager->count() - 2)); // only in selective editing
        EXPECT_TRUE(pager->isTabVisible(pager->count() - 1));
        // Every value element of the definition has its control, named by kind, group and ID.
        for (const TElementCnfg& e : std::as_const(SetupIDE.Config.Element)) {
            QWidget* c = FForm->FindControlByTag(e.ID);
            ASSERT_NE(c, nullptr) << e.ID;
            if (e.TypeV == ConfigBit) {
                EXPECT_EQ(c->objectName(), QStringLiteral("CheckBox_%1_%2").arg(e.ElementGroup).arg(e.ID));
                // A bit of a list sits in the list's box, below its caption.
                if (e.Bit_ListIndex != 0) {
                    const QWidget* box = c->parentWidget()->parentWidget();
                    EXPECT_EQ(box->objectName(), QStringLiteral("AdvGroupBox%1").arg(e.Bit_ListIndex))
                        << e.ID;
                    EXPECT_GT(c->parentWidget()->y(), e.Top) << e.ID;
                }
            } else if (e.TypeV == ConfigByte) {
                EXPECT_EQ(c->objectName(), QStringLiteral("SpinEdit_%1_%2").arg(e.ElementGroup).arg(e.ID));
            }
        }
        EXPECT_EQ(FForm->ComboBoxConfigVersion->currentIndex(), index);
        EXPECT_FALSE(FForm->FModified); // a new configuration starts unchanged
        EXPECT_FALSE(FForm->HWPToolButtonDiscard->isEnabled());
    }
}

// Each page of each definition shows whole in the window as it opens: the editors stand right of
// labels only the font measures, and a password's strength display lies below its edit.
TEST_F(FormConfigurationTest, EveryPageShowsItsControlsWholeAndApart) {
    for (int index : {0, 1, 2}) {
        Open(index);
        QTabWidget* pager = FForm->ConfigPager;
        for (int i = 0; i < pager->count() - 2; ++i) {
            SCOPED_TRACE(
                QStringLiteral("definition %1 page %2").arg(index).arg(pager->tabText(i)).toStdString());
            pager->setCurrentIndex(i);
            QApplication::processEvents();
            auto* scroll = FForm->findChild<QScrollArea*>(QStringLiteral("ELScrollBox%1").arg(100 + i));
            ASSERT_NE(scroll, nullptr);
            const QWidget* content = scroll->widget();
            EXPECT_LE(content->width(), scroll->viewport()->width());
            EXPECT_LE(content->height(), scroll->viewport()->height());
            // The controls on the page and in its bit lists: inside their parent, none on another.
            QList<QWidget*> placed;
            for (QWidget* w : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                placed << w;
            for (QGroupBox* list : content->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
                if (list->objectName().startsWith(QLatin1String("AdvGroupBox")))
                    placed << list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QWidget* w : placed) {
                if (w->isHidden())
                    continue;
                EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                    << w->objectName().toStdString();
                if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << w->objectName().toStdString();
                }
                for (const QWidget* other : placed) {
                    if (other != w && other->parentWidget() == w->parentWidget() && !other->isHidden()) {
                        EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                            << w->objectName().toStdString() << " on " << other->objectName().toStdString();
                    }
                }
            }
        }
    }
}

TEST_F(FormConfigurationTest, BandClipsTheChannelsAndChannelsWarn) {
    Open(2);
    auto* band = Find<QComboBox>("ComboBox_0_101");
    auto* a = Find<QSpinBox>("SpinEdit_0_102");
    auto* b = Find<QSpinBox>("SpinEdit_0_103");
    band->setCurrentIndex(1);
    EXPECT_EQ(a->maximum(), 255);
    a->setValue(200);
    band->setCurrentIndex(2);
    EXPECT_EQ(a->maximum(), 16);
    EXPECT_EQ(a->value(), 16);
    EXPECT_EQ(SetupIDE.Config.Element[102].Byte_Value, 16); // the clipped value is stored
    EXPECT_EQ(SetupIDE.Config.Element[16].Byte_Value, Find<QSpinBox>("SpinEdit_0_16")->value());
    EXPECT_TRUE(FForm->FModified);

    // Channels closer than 6 raise the balloon once, until the edit is left.
    band->setCurrentIndex(0);
    a->setValue(52);
    b->setValue(47);
    EXPECT_TRUE(FForm->FChannelSpacingWarned);
    EXPECT_EQ(FForm->FWarning, QStringLiteral("Recommended A - B channel space is more then 6."));
    FForm->FWarning.clear();
    b->setValue(48);
    EXPECT_TRUE(FForm->FWarning.isEmpty());

    // Leaving channel A at 0 warns about the service-mode channel and stops the Save whose focus
    // move raised it (before any other event is handled).
    a->setValue(0);
    FMessages.Messages.clear();
    emit a->editingFinished();
    ASSERT_EQ(FMessages.Messages.size(), 1u);
    EXPECT_TRUE(
        FMessages.Messages[0].Text.startsWith("Channel 0 is reserved for KRO Service Mode purposes."));
    EXPECT_TRUE(FForm->FSkipClick);
    EXPECT_FALSE(FForm->SaveConfigAs());
    EXPECT_FALSE(FForm->FSkipClick);
}

// The lists change only through their drop-down: keys and wheel turns meant for the page leave
// the band and the definition version as they were.
TEST_F(FormConfigurationTest, ClosedListsIgnoreKeysAndTheWheel) {
    Open(2);
    for (const char* name : {"ComboBox_0_101", "ComboBoxConfigVersion"}) {
        SCOPED_TRACE(name);
        auto* list = Find<QComboBox>(QString::fromLatin1(name));
        const int index = list->currentIndex();
        list->setFocus();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_9})
            QTest::keyClick(list, key);
        // Held modifiers do not let a key through.
        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End})
            for (Qt::KeyboardModifier held : {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier})
                QTest::keyClick(list, key, held);
        QTest::keyClicks(list, "9");
        QWheelEvent wheel(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
        EXPECT_EQ(list->currentIndex(), index);
        // The drop-down still opens from the keyboard.
        QTest::keyClick(list, Qt::Key_F4);
        EXPECT_TRUE(list->view()->isVisible());
        list->hidePopup();
    }
    EXPECT_EQ(SetupIDE.Config.Element[101].Bits_Value, 0);
    EXPECT_EQ(SetupIDE.Config.VersionID, 2);
    EXPECT_FALSE(FForm->FModified);
}

// A hexadecimal password shown at opening takes hexadecimal digits only, as after a format switch.
TEST_F(FormConfigurationTest, HexPasswordTakesOnlyHexDigitsFromTheStart) {
    Open(2, [](TConfig& c) {
        c.Element[301].Bits_Value = 0; // HEX
        c.Element[302].EditPwd_Size = 32;
        c.Element[302].EditPwd_Value = QStringLiteral("0A0B");
    });
    auto* access = Find<QGroupBox>("Frame300");
    access->setChecked(true);
    emit access->clicked(true);
    auto* edit = Find<QLineEdit>("MaskEdit_2_302");
    ASSERT_TRUE(edit->isEnabled());
    edit->setCursorPosition(int(edit->text().size()));
    QTest::keyClicks(edit, "zZ-1");
    EXPECT_EQ(edit->text(), "0A0B1");
    EXPECT_EQ(SetupIDE.Config.Element[302].EditPwd_Value, "0A0B10");
}

// A password switched off keeps its strength shown, in grey; switched on again, in its colours.
TEST_F(FormConfigurationTest, ADisabledPasswordShowsItsStrengthInGrey) {
    Open(2, [](TConfig& c) {
        c.Element[300].FrameCheck_Value = true;
        c.Element[301].Bits_Value = 1; // ASCII
        c.Element[302].EditPwd_Size = 16;
        c.Element[302].EditPwd_Value = QStringLiteral("Abc123!xyz");
    });
    auto* access = Find<QGroupBox>("Frame300");
    auto* edit = Find<QLineEdit>("MaskEdit_2_302");
    auto* bar = Find<QProgressBar>("AdvProgressBar2302");
    ASSERT_TRUE(access && edit && bar);
    ASSERT_TRUE(edit->isEnabled());
    const int level = bar->value();
    ASSERT_GT(level, 0);
    const QString colours = bar->styleSheet();
    const QString grey = QStringLiteral("stop:0 #808080, stop:1 #c0c0c0");

    access->setChecked(false);
    emit access->clicked(false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(bar->value(), level);
    EXPECT_TRUE(bar->styleSheet().contains(grey)) << bar->styleSheet().toStdString();

    access->setChecked(true);
    emit access->clicked(true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(bar->value(), level);
    EXPECT_EQ(bar->styleSheet(), colours);
}

TEST_F(FormConfigurationTest, ConflictingPeripheralsAreMarkedAndBlockUpload) {
    Open(2);
    EXPECT_TRUE(FForm->ButtonUpload->isEnabled());
    Check(1, 9);
    Check(1, 13);
    EXPECT_TRUE(FForm->FRuleError);
    EXPECT_FALSE(FForm->ButtonUpload->isEnabled());
    EXPECT_EQ(Panel(1, 9), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(Panel(1, 13), QColor(0xFF, 0x80, 0x80));
    EXPECT_EQ(FForm->FWarning, QStringLiteral("Conflicting HW peripherals!"));
    EXPECT_FALSE(FForm->ConfigPager->tabIcon(1).isNull());
    // Clearing one of them lifts the conflict.
    Find<QCheckBox>("CheckBox_1_13")->click();
    EXPECT_FALSE(FForm->FRuleError);
    EXPECT_TRUE(FForm->ButtonUpload->isEnabled());
    EXPECT_TRUE(FForm->ConfigPager->tabIcon(1).isNull());
}

TEST_F(FormConfigurationTest, DataPageEditsTheImageAndTheControls) {
    Open(2);
    FForm->ConfigPager->setCurrentWidget(FForm->AdvPageData);
    QTableWidget* grid = FForm->GridConfigData;
    ASSERT_EQ(grid->rowCount(), 31);
    EXPECT_EQ(grid->item(0, 0)->text(), "F:37C1");
    EXPECT_EQ(grid->item(30, 0)->text(), "E:F0DB");
    // Row 17 holds channel A (byte 17): a value over 255 is clipped and reaches the control.
    grid->item(16, 1)->setText(QStringLiteral("300"));
    EXPECT_EQ(grid->item(16, 1)->text(), "255");
    EXPECT_EQ(SetupIDE.Config.DataF[17], 255);
    EXPECT_EQ(SetupIDE.Config.Element[102].Byte_Value, 255);
    EXPECT_TRUE(FForm->FModified);
}

// A byte is typed into its cell as a number of at most three characters; what the cell keeps is
// then brought into the byte's range.
TEST_F(FormConfigurationTest, DataCellsAreTypedAsShortNumbers) {
    Open(2);
    FForm->ConfigPager->setCurrentWidget(FForm->AdvPageData);
    QTableWidget* grid = FForm->GridConfigData;
    ASSERT_EQ(grid->rowCount(), 31);
    const struct {
        const char* Typed;
        const char* Shown;
        int Byte;
    } cases[] = {{"300", "255", 255}, {"12345", "123", 123}, {"7a", "7", 7}, {"-5", "0", 0}, {"x", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        grid->setCurrentCell(11, 1);
        grid->editItem(grid->item(11, 1));
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, c.Typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // The closed editor goes, so that the next case finds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(grid->item(11, 1)->text(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(SetupIDE.Config.DataF[12], c.Byte);
    }
}

// A password element the definition marks read-only is built disabled like every other editor, and
// when the Security frame's rules enable it the user still cannot type into it. A read-only bytes
// element is disabled too.
TEST_F(FormConfigurationTest, ReadOnlyPasswordTakesNoInput) {
    for (bool withRules : {false, true}) {
        SCOPED_TRACE(withRules);
        Open(2, [withRules](TConfig& c) {
            c.Element[302].ReadOnly = true;
            c.Element[300].FrameCheck_Value = true;
            c.Element[303].FrameCheck_Value = true;
            if (!withRules)
                c.Rules = TRules();
        });
        auto* password = Find<QLineEdit>("MaskEdit_2_302");
        auto* key = Find<QLineEdit>("MaskEdit_2_305");
        ASSERT_TRUE(password && key);
        if (!withRules) { // the state the page builder leaves
            EXPECT_FALSE(password->isEnabled());
        }
        EXPECT_TRUE(key->isEnabled());
        password->setFocus();
        QTest::keyClicks(password, "abc");
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_TRUE(SetupIDE.Config.Element[302].EditPwd_Value.isEmpty());
    }
    // A read-only hexadecimal bytes element is greyed as well.
    Open(2, [](TConfig& c) {
        TElementCnfg& e = c.Element[17];
        e.TypeV = ConfigBytes;
        e.Bytes_Size = 1;
        e.Bytes_Value = 0x2A;
        e.ReadOnly = true;
    });
    auto* bytes = Find<QLineEdit>("Combobox_0_17");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->text(), "2A");
    EXPECT_FALSE(bytes->isEnabled());
}

TEST_F(FormConfigurationTest, DefaultKeepsTheSecurityTabWhenAsked) {
    Open(2);
    auto* access = Find<QGroupBox>("Frame300");
    access->setChecked(true);
    emit access->clicked(true);
    auto* password = Find<QLineEdit>("MaskEdit_2_302");
    password->setText(QStringLiteral("ABCD"));
    Find<QSpinBox>("SpinEdit_0_17")->setValue(3);
    FMessages.Answer = 1; // Yes: leave the Security tab as it is
    FForm->ButtonDefaultClick();
    EXPECT_TRUE(SetupIDE.Config.Element[300].FrameCheck_Value);
    EXPECT_FALSE(SetupIDE.Config.Element[302].EditPwd_Value.isEmpty());
    EXPECT_EQ(SetupIDE.Config.Element[17].Byte_Value, SetupIDE.Config.DefaultValues[17].Byte_Value);
}

TEST_F(FormConfigurationTest, SaveAsWritesTheFileAndAddsItToTheProject) {
    Open(1);
    QTemporaryDir dir;
    FSaveName = dir.filePath(QStringLiteral("mine"));
    Find<QSpinBox>("SpinEdit_0_17")->setValue(2);
    // The remembered password goes with the saved file, also a plain one.
    CurrentProject->FCfgFileName = dir.filePath(QStringLiteral("other.xmlzip"));
    ASSERT_TRUE(FForm->SaveConfigAs());
    const QString path = dir.filePath(QStringLiteral("mine.xml"));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(CurrentProject->FCfgFileName, path);
    EXPECT_EQ(CnfgFileTitle(), "mine.xml");
    EXPECT_EQ(FForm->CnfgFileName->text(), "mine");
    ASSERT_EQ(CurrentProject->ConfigFile.size(), 1u);
    EXPECT_EQ(CurrentProject->ConfigFile[0].AbsPath, path);
    EXPECT_FALSE(FForm->FModified);
    // Protection re-saves the file being edited as an archive; the plain file stays.
    FHost.AskNewPassword = [](QWidget*, QString& password) {
        password = QStringLiteral("pw");
        return true;
    };
    FForm.reset();
    FForm = std::make_unique<TFormConfiguration>(nullptr, FHost, false);
    FForm->show();
    QApplication::processEvents();
    FForm->HWPToolButtonLockClick();
    EXPECT_TRUE(SetupIDE.Config.Security);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("mine.xmlzip"))));
    EXPECT_EQ(CnfgFileTitle(), "mine.xmlzip");
    EXPECT_EQ(CurrentProject->FCfgFilePassword, "pw");
    EXPECT_EQ(CurrentProject->ConfigFile.size(), 2u);
}


// The editor opens with nothing to save or discard, with a file or without one ("File: none"); the
// protection button keeps its picture whether the configuration is protected or not.
TEST_F(FormConfigurationTest, OpensWithNothingToSaveAndTheLockKeepsItsPicture) {
    Open(1);
    EXPECT_EQ(FForm->CnfgFileName->text(), "none");
    EXPECT_FALSE(FForm->HWPToolButtonSave->isEnabled());
    EXPECT_FALSE(FForm->HWPToolButtonDiscard->isEnabled());
    QTemporaryDir dir;
    FSaveName = dir.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(FForm->SaveConfigAs());
    FHost.AskNewPassword = [](QWidget*, QString& password) {
        password = QStringLiteral("pw");
        return true;
    };
    FForm.reset();
    FForm = std::make_unique<TFormConfiguration>(nullptr, FHost, false);
    FForm->show();
    QApplication::processEvents();
    EXPECT_EQ(FForm->CnfgFileName->text(), "mine");
    EXPECT_FALSE(FForm->HWPToolButtonSave->isEnabled());
    EXPECT_FALSE(FForm->HWPToolButtonDiscard->isEnabled());

    auto* lock = qobject_cast<QToolButton*>(FForm->ToolBarDesktop->widgetForAction(FForm->HWPToolButtonLock));
    ASSERT_NE(lock, nullptr);
    const int width = lock->width();
    EXPECT_FALSE(FForm->HWPToolButtonLock->icon().isNull());
    FForm->HWPToolButtonLock->trigger();
    ASSERT_TRUE(SetupIDE.Config.Security);
    QApplication::processEvents();
    EXPECT_FALSE(FForm->HWPToolButtonLock->icon().isNull());
    EXPECT_EQ(lock->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(lock->width(), width);
}
// Export into a file that exists asks first: No leaves the file, the images and the editor's state
// as they were; Yes takes the edits into the images and writes them.
TEST_F(FormConfigurationTest, ExportAsksBeforeItTakesTheEditsIntoTheImages) {
    Open(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.trcnfg"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const auto content = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    FSaveName = path;
    Find<QSpinBox>("SpinEdit_0_17")->setValue(2);
    const TConfig before = SetupIDE.Config;
    const bool modified = FForm->FModified;
    FMessages.Messages.clear();
    FMessages.Answer = mrBoxSecond; // No
    FForm->HWPToolButtonExport->trigger();
    ASSERT_EQ(FMessages.Messages.size(), 1u);
    EXPECT_EQ(FMessages.Messages[0].Text, QStringLiteral("File TR configuration \"mine.trcnfg\" already exists.\rReplace it?"));
    EXPECT_EQ(content(), QByteArray("old"));
    EXPECT_EQ(SetupIDE.Config.DataF, before.DataF);
    EXPECT_EQ(SetupIDE.Config.DataE, before.DataE);
    EXPECT_EQ(FForm->FModified, modified);

    FMessages.Answer = mrBoxFirst; // Yes
    FForm->HWPToolButtonExport->trigger();
    const QByteArray written = content();
    ASSERT_EQ(written.size(), 34);
    EXPECT_NE(SetupIDE.Config.DataF, before.DataF);
    EXPECT_EQ(written.left(32), QByteArray(reinterpret_cast<const char*>(SetupIDE.Config.DataF.data()), 32));
}

// Closing with "Save changes?" answered Yes keeps the window and its edits when the file cannot be
// written (its folder has gone): the window once closed and the edits were lost.
TEST_F(FormConfigurationTest, CloseKeepsTheEditsWhenTheirSaveFails) {
    Open(1);
    auto dir = std::make_unique<QTemporaryDir>();
    FSaveName = dir->filePath(QStringLiteral("mine"));
    ASSERT_TRUE(FForm->SaveConfigAs());
    Find<QSpinBox>("SpinEdit_0_17")->setValue(2);
    ASSERT_TRUE(FForm->FModified);
    dir.reset();
    FMessages.Messages.clear();
    FMessages.Answer = 1; // Yes, then Close on the error
    FForm->ButtonClose->click();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(FForm->FModified);
    EXPECT_EQ(SetupIDE.Config.Element[17].Byte_Value, 2);
    ASSERT_EQ(FMessages.Messages.size(), 2u);
    EXPECT_EQ(FMessages.Messages[1].Text, QStringLiteral("TR configuration saving error."));
}

// Cancel of "Save changes?" keeps the window open with its edits, and the notice that an upload
// changed the node's configuration follows all the same: that change is done whatever becomes of
// the edits. Closing for good names the node again.
TEST_F(FormConfigurationTest, CancelOfTheSaveQuestionStillNamesTheChangedNode) {
    Open(1);
    Find<QSpinBox>("SpinEdit_0_17")->setValue(2);
    ASSERT_TRUE(FForm->FModified);
    FForm->SetRestartNotice(true);
    const int32_t address = MeshKRO.NodeAddress;
    MeshKRO.NodeAddress = 5;
    const QString notice = QStringLiteral(
        "The configuration of the Node with address 5 has been modified.\rPlease reset or restart the Node "
        "to apply the changes.");
    const auto texts = [this] {
        QStringList t;
        for (const TMessageRequest& r : FMessages.Messages)
            t << r.Text;
        FMessages.Messages.clear();
        return t;
    };
    FMessages.Messages.clear();
    FMessages.Answer = mrBoxCancel;
    FForm->ButtonClose->click();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_TRUE(FForm->FModified);
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Save changes?"), notice}));

    FMessages.Answer = mrBoxSecond; // No: close without saving
    FForm->ButtonClose->click();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(texts(), QStringList({QStringLiteral("Save changes?"), notice}));
    MeshKRO.NodeAddress = address;
}

// A version switch or a Discard whose definition does not load leaves the editor as it was: the
// items keep their values for a save (the reader had emptied them), the list stays on the version
// shown, and the unsaved edits are still asked about.
TEST_F(FormConfigurationTest, ADefinitionThatDoesNotLoadLeavesTheEditorAsItWas) {
    Open(1);
    Find<QSpinBox>("SpinEdit_0_17")->setValue(2);
    ASSERT_TRUE(FForm->FModified);
    const qsizetype elements = SetupIDE.Config.Element.size();
    const QString configuration = SetupIDE.PathConfiguration;
    QTemporaryDir empty;
    SetupIDE.PathConfiguration = empty.path();
    FMessages.Messages.clear();

    FForm->ComboBoxConfigVersion->setCurrentIndex(2);
    emit FForm->ComboBoxConfigVersion->activated(2);
    EXPECT_EQ(FForm->ComboBoxConfigVersion->currentIndex(), 1);
    EXPECT_EQ(SetupIDE.Config.VersionID, 1);
    EXPECT_EQ(SetupIDE.Config.Element.size(), elements);
    EXPECT_EQ(SetupIDE.Config.Element[17].Byte_Value, 2);

    SetupIDE.Config.DataVersionID = 2; // Discard goes back to another definition
    FForm->HWPToolButtonDiscardClick();
    EXPECT_EQ(SetupIDE.Config.Element.size(), elements);
    EXPECT_EQ(SetupIDE.Config.Element[17].Byte_Value, 2);
    EXPECT_TRUE(FForm->FModified);
    EXPECT_TRUE(FForm->HWPToolButtonDiscard->isEnabled());
    EXPECT_EQ(FMessages.Messages.size(), 2u) << "each failed load is reported";

    SetupIDE.Config.DataVersionID = 1;
    SetupIDE.PathConfiguration = configuration;
    FMessages.Messages.clear();
    FMessages.Answer = mrBoxSecond;
    FForm->ButtonClose->click();
    ASSERT_FALSE(FMessages.Messages.empty());
    EXPECT_EQ(FMessages.Messages[0].Text, QStringLiteral("Save changes?"));
}

// The editor on each definition with a rule conflict shown, under a real X server: this test runs
// itself again there and saves build/screenshots/trconfig_<n>.png.
TEST_F(FormConfigurationTest, ScreenshotsWithAConflictUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    if (qEnvironmentVariableIsSet("ORVA_TRCONFIG_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        const auto shoot = [this](const QString& file) {
            for (int i = 0; i < 10; ++i) {
                QApplication::processEvents();
                QThread::msleep(30);
            }
            // The screen, not the widget: the warning balloon is a window of its own.
            const QRect r = FForm->frameGeometry();
            return FForm->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
        };
        for (int index : {0, 1, 2}) {
            Open(index);
            // The RF page with its channel edits, and the Security page with its strength bars.
            ASSERT_TRUE(shoot(folder + QStringLiteral("/trconfig_%1_os.png").arg(index + 1)));
            if (index == 2) {
                FForm->ConfigPager->setCurrentIndex(2);
                ASSERT_TRUE(shoot(folder + QStringLiteral("/trconfig_3_security.png")));
            }
            FForm->ConfigPager->setCurrentIndex(1);
            // SPI and UART share their pins in every definition.
            Check(1, 9);
            Check(1, 13);
            ASSERT_TRUE(shoot(folder + QStringLiteral("/trconfig_%1.png").arg(index + 1)));
            EXPECT_TRUE(FForm->FRuleError);
        }
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    for (int i = 1; i <= 3; ++i) {
        QFile::remove(folder + QStringLiteral("/trconfig_%1.png").arg(i));
        QFile::remove(folder + QStringLiteral("/trconfig_%1_os.png").arg(i));
    }
    QFile::remove(folder + QStringLiteral("/trconfig_3_security.png"));
    const TXvfbRun child =
        x.RunTest("ORVA_TRCONFIG_SCREENSHOT_CHILD",
                  QStringLiteral("FormConfigurationTest.ScreenshotsWithAConflictUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(QImage(folder + QStringLiteral("/trconfig_%1.png").arg(i)).isNull());
        EXPECT_FALSE(QImage(folder + QStringLiteral("/trconfig_%1_os.png").arg(i)).isNull());
    }
    EXPECT_FALSE(QImage(folder + QStringLiteral("/trconfig_3_security.png")).isNull());
}

// On a 1280x800 screen under a window manager the editor opens inside the screen, centred over a
// main window that fills it, with its buttons on the screen; the OS page's editors line up and its
// "RF" heading shows its caption. The test runs itself again there.
TEST_F(FormConfigurationTest, FitsTheScreenUnderAWindowManager) {
    if (qEnvironmentVariableIsSet("ORVA_TRCONFIG_FIT_CHILD")) {
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        SetMainWindowOwner(&main);
        for (int index : {0, 1, 2}) {
            Open(index);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
            // The window manager places the window once it is shown: waited for, not for a time.
            QTest::qWaitFor(
                [&] { return FForm->screen()->availableGeometry().contains(FForm->frameGeometry()); }, 30000);
            const QRect screen = FForm->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(FForm->frameGeometry()))
                << index << ": " << FForm->frameGeometry().y() << "+" << FForm->frameGeometry().height();
            for (const char* name : {"ButtonDownload", "ButtonUpload", "ButtonDefault", "ButtonClose"}) {
                auto* b = Find<QPushButton>(QString::fromLatin1(name));
                ASSERT_TRUE(b);
                EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << index << name;
            }
            // The editors of the OS page start at one left.
            QList<int> lefts;
            for (const char* kind : {"ComboBox_0_", "SpinEdit_0_"})
                for (QWidget* w : FForm->findChildren<QWidget*>())
                    if (w->objectName().startsWith(QLatin1String(kind)) && w->isVisible())
                        lefts << w->mapTo(FForm.get(), QPoint(0, 0)).x();
            ASSERT_GE(lefts.size(), 3) << index;
            for (int left : lefts)
                EXPECT_EQ(left, lefts.first()) << index;
            auto* heading = FForm->findChild<QGroupBox*>(QStringLiteral("Frame120"));
            ASSERT_TRUE(heading);
            const QImage picture = heading->grab().toImage();
            int dark = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    dark += qGray(picture.pixel(x, y)) < 110;
            EXPECT_GT(dark, 10) << index << ": the heading shows no caption";
        }
        SetMainWindowOwner(nullptr);
        return;
    }
    TXvfb x(true, "1280x800x24");
    if (x.Display.isEmpty() || !x.StartWindowManager())
        GTEST_SKIP() << "Xvfb or the window manager is not installed";
    const TXvfbRun child =
        x.RunTest("ORVA_TRCONFIG_FIT_CHILD", QStringLiteral("FormConfigurationTest.FitsTheScreenUnderAWindowManager"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
}

} // namespace
