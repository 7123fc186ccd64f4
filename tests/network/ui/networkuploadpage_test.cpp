#include "../meshfixture.h"

#include "device/moduleidentify.h"
#include "hextext.h"
#include "ide/shell/deviceactions.h"
#include "network/mapfile.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/networksettings.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkuploadpage.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "sim/simmeshupload.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace {

class NetworkUploadPageTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        CurrentProject->FName = QStringLiteral("Demo");
        Window = std::make_unique<TNetworkManager>();
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    // A plug-in file of `lines` full data lines.
    QString WritePlugin(int lines) {
        const QString path = Dir.filePath("code.orva");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (int k = 0; k < lines; ++k) {
            QByteArray line(20, '\0');
            for (int i = 0; i < 20; ++i)
                line[i] = char((i * 7 + k * 31) & 0xFF);
            f.write(line.toHex().toUpper() + "\r\n");
        }
        return path;
    }

    // A network the upload steps can work on: loaded through the window's Update.
    void LoadNetwork(int nodes) {
        BuildMesh(nodes);
        Window->OnConnectionUp = [] { return true; };
        Window->UpdateNetworkActions(true);
        Window->Action("ActionNetworkUpdate")->trigger();
        ASSERT_TRUE(MeshKRO.Loaded);
    }
    // The page's controls, made as showing the page makes them.
    TNetworkUploadPage& Page() {
        Window->ControlPage->UploadPage->Make();
        return *Window->ControlPage->UploadPage;
    }
    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    std::unique_ptr<TNetworkManager> Window;
    SimMeshUpload Modules{Mesh};
    QTemporaryDir Dir;
};

// Few sessions upload over the air: the page's controls are made when the page is first shown or a
// command needs its fields, and then show what the project and the device rules did to the page
// before it existed. The rules' questions about the source group are answered without making it.
TEST_F(NetworkUploadPageTest, TheControlsAreMadeWhenFirstNeededAndShowWhatCameBefore) {
    struct TCase {
        const char* Name;
        std::function<void()> Before;
        std::function<void(TNetworkUploadPage&)> Make;
        std::function<void(TNetworkUploadPage&)> Check;
    };
    const auto deviceRules = [this](bool ready) {
        TDeviceActionFacts facts;
        facts.NetworkLoaded = true;
        facts.KROVersion = CurrentProject->Terminal.KROVersion;
        facts.KROVersionIDSet = true;
        const TDeviceActionResult r = DeviceActions(ready, facts);
        Window->ApplyDeviceActionStates(r.Enabled, r.NetworkUpload, r.ClearSourceGroups);
    };
    const auto showPage = [this](TNetworkUploadPage&) {
        Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageControl);
        Window->ControlPage->ControlNetworkManagerPager->setCurrentWidget(
            Window->ControlPage->ControlPageUpload);
    };
    const TCase cases[] = {
        {"shown with a usable network", [this] { LoadNetwork(3); }, showPage,
         [](TNetworkUploadPage& p) {
             EXPECT_TRUE(p.GroupBoxSource->isEnabled());
             EXPECT_TRUE(p.GroupBoxSource->isChecked());
             EXPECT_TRUE(p.ComboBoxType->isEnabled());
             EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
             EXPECT_TRUE(p.ActionKROVerify->isEnabled());
             EXPECT_EQ(p.ButtonVerify->defaultAction(), p.ActionKROVerify);
         }},
        {"the device went, then an operation focuses a field",
         [&] {
             LoadNetwork(3);
             deviceRules(false);
             EXPECT_FALSE(Window->CommandEnabled("GroupBoxSource"));
         },
         [this](TNetworkUploadPage&) { Window->FocusUploadField(TUploadPage::fNAddress); },
         [](TNetworkUploadPage& p) {
             EXPECT_FALSE(p.GroupBoxSource->isChecked());
             EXPECT_FALSE(p.GroupBoxSource->isEnabled());
             // The rules took the steps away; making the page does not give them back.
             for (QAction* a : {p.ActionKROUpload, p.ActionKROVerify, p.ActionKROLoad})
                 EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
         }},
        {"the rules disabled the source group of a usable page",
         [&] {
             LoadNetwork(3);
             Window->SetActionEnabled("GroupBoxSource", false);
             EXPECT_FALSE(Window->CommandEnabled("GroupBoxSource"));
         },
         [this](TNetworkUploadPage&) { Window->FocusUploadField(TUploadPage::fHWPID); },
         [](TNetworkUploadPage& p) {
             EXPECT_FALSE(p.GroupBoxSource->isEnabled());
             EXPECT_TRUE(p.RadioButtonUploadC->isEnabled());
         }},
        {"a project started over from a HEX source, then Browse",
         [this] {
             CurrentProject->ORVNETMap.Upload.UpType = upKRO_HEX;
             Window->ProjectChanged();
             EXPECT_EQ(CurrentProject->ORVNETMap.Upload.UpType, upKRO_File);
         },
         [](TNetworkUploadPage& p) {
             p.AskOpenFile = [](const QString&, const QString&, int, const QString&) { return QString(); };
             p.BrowseFile();
         },
         [](TNetworkUploadPage& p) {
             EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
             EXPECT_TRUE(p.RadioButtonUploadC->isChecked());
             EXPECT_FALSE(p.GroupBoxSource->isChecked());
             EXPECT_EQ(p.ComboBoxNAddress->currentText(), "1");
             EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xFFFF");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetMeshKRO(); // each case starts without a network
        SetNetworkHost(nullptr);
        Window = std::make_unique<TNetworkManager>();
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        Window->resize(900, 700);
        Window->show();
        TNetworkUploadPage& p = *Window->ControlPage->UploadPage;
        c.Before();
        QApplication::processEvents();
        // The window and its first pages are shown; the Upload page is not made yet.
        ASSERT_FALSE(p.Made());
        EXPECT_EQ(p.GroupBoxSource, nullptr);
        EXPECT_TRUE(Window->HasCommand("GroupBoxSource"));
        EXPECT_EQ(Window->Action("ActionKROLoad"), p.ActionKROLoad);
        c.Make(p);
        QApplication::processEvents();
        ASSERT_TRUE(p.Made());
        // Made once, inside its place on the pager.
        EXPECT_TRUE(Window->ControlPage->ControlPageUpload->isAncestorOf(p.GroupBoxSource));
        EXPECT_EQ(Window->ControlPage->ControlPageUpload->findChildren<QGroupBox*>("GroupBoxSource").size(),
                  1);
        c.Check(p);
        Window->hide();
    }
}

TEST_F(NetworkUploadPageTest, FileSourceLaysThePageOutAndUploadsIntoANode) {
    TNetworkUploadPage& p = Page();
    BuildMesh(12);
    // No network yet: nothing can run and the source group is unchecked.
    EXPECT_FALSE(p.ActionKROUpload->isEnabled());
    EXPECT_FALSE(p.ActionKROVerify->isEnabled());
    EXPECT_FALSE(p.GroupBoxSource->isChecked());
    EXPECT_FALSE(p.ComboBoxType->isEnabled());

    Window->OnConnectionUp = [] { return true; };
    Window->UpdateNetworkActions(true);
    Window->Action("ActionNetworkUpdate")->trigger();
    ASSERT_TRUE(MeshKRO.Loaded);
    // Typed parameters: verify and load only; an OS change fixes the profile and zeroes the values.
    EXPECT_TRUE(p.GroupBoxSource->isChecked());
    p.GroupBoxSource->setChecked(false);
    EXPECT_FALSE(p.ActionKROUpload->isEnabled());
    ASSERT_TRUE(p.ActionKROVerify->isEnabled());
    EXPECT_TRUE(p.ActionKROLoad->isEnabled());
    EXPECT_FALSE(p.ButtonBrowseFile->isEnabled());
    p.ComboBoxLength->setEditText("0x0040");
    p.ComboBoxType->setCurrentIndex(2);
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xC05E");
    EXPECT_TRUE(p.ComboBoxHWPID->lineEdit()->isReadOnly());
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0");
    EXPECT_TRUE(p.ComboBoxLength->lineEdit()->isReadOnly());
    // A read-only value shows no drop-down button; an editable one has it back.
    const auto arrowWidth = [](QComboBox* c) {
        QStyleOptionComboBox o;
        o.initFrom(c);
        o.editable = c->isEditable();
        return c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, c).width();
    };
    EXPECT_EQ(arrowWidth(p.ComboBoxLength), 0);
    EXPECT_EQ(arrowWidth(p.ComboBoxHWPID), 0);
    EXPECT_GT(arrowWidth(p.ComboBoxEEAddress), 0);
    p.ComboBoxType->setCurrentIndex(0);
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xFFFF");
    EXPECT_FALSE(p.ComboBoxLength->lineEdit()->isReadOnly());
    EXPECT_GT(arrowWidth(p.ComboBoxLength), 0);

    // A plug-in file as the source: its length and checksum, the type follows the file.
    p.ComboBoxUploadFile->setEditText(WritePlugin(7));
    CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
    p.GroupBoxSource->setChecked(true);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0x008C");
    EXPECT_EQ(p.ComboBoxCheckSum->currentText(), UploadValueText(CurrentProject->ORVNETMap.Upload.CheckSum));
    EXPECT_NE(p.ComboBoxCheckSum->currentText(), "0");
    EXPECT_EQ(p.ComboBoxType->currentIndex(), 1);
    EXPECT_TRUE(p.ComboBoxLength->lineEdit()->isReadOnly());
    ASSERT_TRUE(p.ActionKROUpload->isEnabled());

    // Node 5 only: the address field opens, the profile field closes.
    p.RadioButtonUploadN->click();
    EXPECT_TRUE(p.ComboBoxNAddress->isEnabled());
    EXPECT_FALSE(p.ComboBoxHWPID->isEnabled());
    p.ComboBoxNAddress->setEditText("5");
    p.ComboBoxEEAddress->setEditText("0x0840");
    // The finished upload waits for the OK of its progress dialog.
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (FormORVNETinfo && FormORVNETinfo->ButtonAbort->text() == QLatin1String("OK"))
            FormORVNETinfo->ButtonAbort->click();
    });
    ok.start(0);
    p.ActionKROUpload->trigger();
    ok.stop();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    ASSERT_EQ(CurrentProject->ORVNETMap.Upload.Length, 140);
    EXPECT_EQ(Modules.EEPROM(5, 0x0840, 140), CurrentProject->ORVNETMap.Upload.Data);
    EXPECT_EQ(Modules.EEPROM(4, 0x0840, 1), QByteArray(1, char(0xFF)));
    EXPECT_TRUE(p.ActionKROUpload->isEnabled());

    // An address off a page boundary stops at the field check before anything is sent.
    const size_t sent = Coordinator->Requests().size();
    p.ComboBoxEEAddress->setEditText("0x0841");
    p.ActionKROUpload->trigger();
    EXPECT_EQ(Texts(), QStringList({"Invalid input parameters."}));
    EXPECT_EQ(Coordinator->Requests().size(), sent);
}

// A read-only value field (the fixed profile's HWPID, the length and checksum read from the
// source) keeps its text, yet the user clicks into it, selects its text and copies it as in any
// field; its list neither opens nor steps to another entry.
TEST_F(NetworkUploadPageTest, ReadOnlyValueFieldsCanBeSelectedAndCopied) {
    TNetworkUploadPage& p = Page();
    LoadNetwork(3);
    Window->resize(1100, 900);
    Window->NetworkManagerPager->setCurrentIndex(0);
    Window->ControlPage->ControlNetworkManagerPager->setCurrentIndex(3);
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QWindow* window = Window->windowHandle();
    const auto selectAndCopy = [&](QComboBox* field) {
        const QString text = field->currentText();
        SCOPED_TRACE(field->objectName().toStdString() + " " + text.toStdString());
        ASSERT_TRUE(field->lineEdit()->isReadOnly());
        ASSERT_TRUE(field->isEnabled());
        Window->ElScrollBox1->ensureWidgetVisible(field);
        QApplication::processEvents();
        // The clicks and keys come as the window system brings them.
        const QPoint at = field->lineEdit()->mapTo(Window.get(), field->lineEdit()->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->lineEdit()->selectedText(), text);
        QApplication::clipboard()->clear();
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), text);
        for (const int key : {int(Qt::Key_Down), int(Qt::Key_Up), int(Qt::Key_5), int(Qt::Key_Delete)})
            QTest::keyClick(window, Qt::Key(key));
        EXPECT_EQ(field->currentText(), text);
    };
    // A plug-in file gives the length and the checksum.
    p.ComboBoxType->setCurrentIndex(0);
    p.ComboBoxUploadFile->setEditText(WritePlugin(7));
    CurrentProject->ORVNETMap.Upload.UpType = upKRO_File;
    p.GroupBoxSource->setChecked(true);
    // The values as a read file shows them.
    p.ComboBoxLength->setEditText(QStringLiteral("0x008C"));
    p.ComboBoxCheckSum->setEditText(QStringLiteral("0x1F2E"));
    p.ComboBoxLength->addItem(QStringLiteral("0x0010"));
    selectAndCopy(p.ComboBoxLength);
    selectAndCopy(p.ComboBoxCheckSum);
}

TEST_F(NetworkUploadPageTest, BrowseChoosesTheFileAndTheBoxesRememberWhatWasAccepted) {
    TNetworkUploadPage& p = Page();
    LoadNetwork(3);
    p.GroupBoxSource->setChecked(true);
    CurrentProject->FProjectDir = Dir.path() + "/";
    QString folder, filter, title, chosen = WritePlugin(3);
    int index = 0;
    p.AskOpenFile = [&](const QString& f, const QString& fl, int i, const QString& t) {
        folder = f, filter = fl, index = i, title = t;
        return chosen;
    };
    p.ButtonBrowseFile->click();
    EXPECT_EQ(title, "Open file");
    EXPECT_EQ(folder, Dir.path() + "/");
    EXPECT_EQ(filter,
              "Intel hex file (*.hex)|*.hex|ORVA plug-in hex file (*.orva)|*.orva|ORVA OS change file "
              "(*.bin)|*.bin|");
    EXPECT_EQ(index, 1); // the type box still showed the handler
    EXPECT_EQ(p.ComboBoxUploadFile->currentText(), chosen);
    EXPECT_EQ(p.ComboBoxUploadFile->toolTip(), chosen);
    EXPECT_EQ(Items(p.ComboBoxUploadFile), QStringList{chosen});
    EXPECT_EQ(Items(p.ComboBoxLength), QStringList{"0x003C"});
    EXPECT_EQ(p.ComboBoxType->currentIndex(), 1);

    // A second file from another folder: the dialog offers the plug-in filter, the folder is kept.
    QTemporaryDir other;
    QFile::copy(chosen, other.filePath("two.orva"));
    chosen = other.filePath("two.orva");
    p.ButtonBrowseFile->click();
    EXPECT_EQ(index, 2);
    EXPECT_EQ(CurrentProject->FProjectDir, other.path() + "/");
    EXPECT_EQ(Items(p.ComboBoxUploadFile), QStringList({chosen, Dir.filePath("code.orva")}));
    EXPECT_EQ(Items(p.ComboBoxLength), QStringList{"0x003C"});
    // Cancel changes nothing.
    chosen.clear();
    p.ButtonBrowseFile->click();
    EXPECT_EQ(p.ComboBoxUploadFile->currentText(), other.filePath("two.orva"));

    // A typed path in a missing folder is reported, marked and not remembered.
    p.ComboBoxUploadFile->setEditText(Dir.filePath("none/code.orva"));
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    EXPECT_EQ(Texts().last(), "The specified directory service attribute or value does not exists.");
    EXPECT_EQ(Items(p.ComboBoxUploadFile).size(), 2);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0");
}

TEST_F(NetworkUploadPageTest, ProjectSourcesFallBackToTheFileAndMarkMissingFiles) {
    TNetworkUploadPage& p = Page();
    LoadNetwork(3);
    p.GroupBoxSource->setChecked(true);
    // No HEX file in the project: the source falls back to the file.
    p.RadioButtonUploadHEXPoject->click();
    EXPECT_EQ(Texts(), QStringList({"HEX file not selected."}));
    EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.UpType, upKRO_File);
    EXPECT_TRUE(p.ButtonBrowseFile->isEnabled());

    // The project's plug-in: its name with the path as hint; the file box is not used.
    const QString path = WritePlugin(2);
    ASSERT_TRUE(CurrentProject->Files->AddPlugFile(path, false, true));
    TTreeNode* node = TProjectTree::FindTreeItemByTag(CurrentProject->Tree->Top(TProjectTree::PluginRoot), 0);
    ASSERT_NE(node, nullptr);
    node->Checked = true; // the user checks it in the tree
    CurrentProject->Files->UpdateProjetTree();
    p.RadioButtonUploadPluginPoject->click();
    EXPECT_EQ(p.TextUploadPluginProject->text(), "code.orva") << Texts().join("|").toStdString();
    EXPECT_EQ(p.TextUploadPluginProject->toolTip(), path);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0x0028");
    EXPECT_FALSE(p.ComboBoxUploadFile->isEnabled());
    EXPECT_FALSE(p.ButtonBrowseFile->isEnabled());

    // The tree's walk checks the source again quietly: the missing file is marked in the tree.
    CurrentProject->Files->OnSectionWalked = [this](int section) { Window->ProjectSectionWalked(section); };
    QFile::remove(path);
    const int shown = int(Texts().size());
    CurrentProject->Files->UpdateProjetTree();
    CurrentProject->Files->OnSectionWalked = nullptr;
    EXPECT_EQ(Texts().size(), shown);
    EXPECT_EQ(node->Caption, "<html><B><FONT color=\"#D20000\">code.orva");
    EXPECT_EQ(node->Hint, "File not found - " + path);
    EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0");
}

TEST_F(NetworkUploadPageTest, AProjectStartsOverOnTheUploadAndBackupPages) {
    TNetworkUploadPage& p = Page();
    TNetworkConfigPage& c = *Window->ControlPage->ConfigPage;
    c.Make(); // the controls, as showing the page makes them
    LoadNetwork(3);
    p.GroupBoxSource->setChecked(true);
    p.ComboBoxUploadFile->setEditText(WritePlugin(1));
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    p.RadioButtonUploadAll->click();
    p.ComboBoxNAddress->setEditText("7");
    p.ComboBoxHWPID->setEditText("0x1234");
    c.GroupBoxSourceCfg->setChecked(true);
    c.RadioButtonCfgN->click();
    c.ComboBoxCfgFile->setEditText("x.xml");
    c.ComboBoxCfgNAddress->setEditText("9");
    Window->ControlPage->RadioButtonBackupN->click();

    Window->ProjectChanged();
    EXPECT_TRUE(Window->ControlPage->RadioButtonBackupC->isChecked());
    EXPECT_FALSE(Window->ControlPage->EditBackupAddr->isEnabled());
    EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
    EXPECT_TRUE(p.RadioButtonUploadC->isChecked());
    // The network is still ready: the page starts with the file source, as a first start does.
    EXPECT_TRUE(p.GroupBoxSource->isChecked());
    // A source file's kind is the project's upload record's: the plug-in it last took.
    EXPECT_EQ(p.ComboBoxType->currentIndex(), 1);
    EXPECT_EQ(p.ComboBoxUploadFile->currentText(), "");
    EXPECT_EQ(p.ComboBoxUploadFile->toolTip(), "");
    EXPECT_EQ(p.ComboBoxNAddress->currentText(), "1");
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xFFFF");
    EXPECT_FALSE(p.ComboBoxHWPID->isEnabled());
    EXPECT_FALSE(p.AdvPanelFrom->isVisibleTo(p.AdvPanelFrom->parentWidget()));
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.UpType, upKRO_File);
    EXPECT_TRUE(c.RadioButtonCfgC->isChecked());
    EXPECT_TRUE(c.RadioButtonCfgXMLFile->isChecked());
    EXPECT_FALSE(c.GroupBoxSourceCfg->isChecked());
    EXPECT_EQ(c.ComboBoxCfgFile->currentText(), "");
    EXPECT_EQ(c.ComboBoxCfgNAddress->currentText(), "1");
    EXPECT_EQ(c.ComboBoxCfgHWPID->currentText(), "0xFFFF");
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upXML_File);
}

TEST_F(NetworkUploadPageTest, TheThreeStepsFollowTheDeviceAndTheOperations) {
    TNetworkUploadPage& p = Page();
    Window->ControlPage->ConfigPage->Make();
    LoadNetwork(3);
    p.GroupBoxSource->setChecked(true);
    p.ComboBoxUploadFile->setEditText(WritePlugin(1));
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    ASSERT_TRUE(p.ActionKROUpload->isEnabled());
    // The steps are the window's commands by name, as the operation frame switches them.
    ASSERT_EQ(Window->Action("ActionKROLoad"), p.ActionKROLoad);
    Window->SetActionEnabled("ActionKROLoad", false);
    EXPECT_FALSE(p.ActionKROLoad->isEnabled());

    // The device became unusable: all three off, both source groups unchecked and disabled.
    TDeviceActionFacts facts;
    facts.NetworkLoaded = true;
    facts.KROVersion = CurrentProject->Terminal.KROVersion;
    facts.KROVersionIDSet = true;
    TDeviceActionResult r = DeviceActions(false, facts);
    Window->ApplyDeviceActionStates(r.Enabled, r.NetworkUpload, r.ClearSourceGroups);
    for (QAction* a : {p.ActionKROUpload, p.ActionKROVerify, p.ActionKROLoad})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(p.GroupBoxSource->isChecked());
    EXPECT_FALSE(p.GroupBoxSource->isEnabled());
    EXPECT_FALSE(Window->ControlPage->ConfigPage->GroupBoxSourceCfg->isChecked());
    EXPECT_FALSE(Window->ControlPage->ConfigPage->GroupBoxSourceCfg->isEnabled());

    // Ready again: the source file the user had chosen is back, and with it the upload.
    r = DeviceActions(true, facts);
    Window->ApplyDeviceActionStates(r.Enabled, r.NetworkUpload, r.ClearSourceGroups);
    EXPECT_TRUE(p.ActionKROVerify->isEnabled());
    EXPECT_TRUE(p.ActionKROLoad->isEnabled());
    EXPECT_TRUE(p.GroupBoxSource->isEnabled());
    EXPECT_TRUE(p.GroupBoxSource->isChecked());
    EXPECT_TRUE(p.ActionKROUpload->isEnabled());
}

// The source group's check is the user's choice between a source file and typed values: a network
// not ready for an upload unchecks it, and a ready one shows the choice again after Update, whether
// the page was made before or after. A saved map opened from a file drops the choice.
TEST_F(NetworkUploadPageTest, TheSourceChoiceComesBackWithAReadyNetworkButNotFromAMapFile) {
    const QString map = Dir.filePath("mesh.orvamap");
    for (bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "page made first" : "page made after the update");
        SetNetworkHost(nullptr);
        Window = std::make_unique<TNetworkManager>();
        Window->AskOpenFile = [map](const QString&, const QString&, const QString&) { return map; };
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        TNetworkUploadPage& p = *Window->ControlPage->UploadPage;
        if (madeFirst) {
            p.Make();
            EXPECT_FALSE(p.GroupBoxSource->isChecked()); // no network yet
        }
        LoadNetwork(3);
        p.Make();
        EXPECT_TRUE(p.GroupBoxSource->isEnabled());
        EXPECT_TRUE(p.GroupBoxSource->isChecked());
        EXPECT_TRUE(p.ComboBoxUploadFile->isEnabled());
        EXPECT_TRUE(p.ActionKROUpload->isEnabled());
        ASSERT_TRUE(SaveMapFile(map, false));
        Window->Action("ActionNetworkOpenMap")->trigger();
        EXPECT_TRUE(MeshKRO.Loaded);
        EXPECT_FALSE(p.GroupBoxSource->isChecked());
        EXPECT_TRUE(p.GroupBoxSource->isEnabled());
        EXPECT_FALSE(p.ActionKROUpload->isEnabled());
        EXPECT_TRUE(p.ActionKROVerify->isEnabled());
        // Checked again by the user, then typed values stay the choice through the same.
        p.GroupBoxSource->setChecked(true);
        EXPECT_TRUE(p.ActionKROUpload->isEnabled());
        p.GroupBoxSource->setChecked(false);
        Window->Action("ActionNetworkOpenMap")->trigger();
        EXPECT_FALSE(p.GroupBoxSource->isChecked());
        EXPECT_TRUE(p.GroupBoxSource->isEnabled());
        EXPECT_FALSE(p.ActionKROUpload->isEnabled());
        EXPECT_TRUE(p.ActionKROVerify->isEnabled());
    }
}

TEST_F(NetworkUploadPageTest, AMarkedFieldTakesTheFocus) {
    TNetworkUploadPage& p = Page();
    LoadNetwork(3);
    Window->ControlPage->ControlNetworkManagerPager->setCurrentWidget(Window->ControlPage->ControlPageUpload);
    Window->show();
    QApplication::setActiveWindow(Window.get());
    p.RadioButtonUploadN->click();
    p.ComboBoxNAddress->setEditText("zz");
    const size_t sent = Coordinator->Requests().size();
    p.ActionKROVerify->trigger();
    EXPECT_EQ(Texts(), QStringList({"Invalid input parameters."}));
    EXPECT_TRUE(p.ComboBoxNAddress->hasFocus());
    EXPECT_EQ(Coordinator->Requests().size(), sent);
}

TEST_F(NetworkUploadPageTest, AnOSChangeImageShowsItsHeaderAndLengthensThePage) {
    TNetworkUploadPage& p = Page();
    QTabWidget* pager = Window->ControlPage->ControlNetworkManagerPager;
    LoadNetwork(3);
    pager->setCurrentWidget(Window->ControlPage->ControlPageUpload);
    EXPECT_EQ(pager->height(), 630);
    // OS 4.03 build 08C0 with KRO 2.26 in a node, to OS 4.05 build 08D8 with KRO 3.01 in a
    // coordinator in LP mode over SPI.
    QByteArray image(1000, char(0x11));
    const QByteArray header = QByteArray::fromHex("0000000000"
                                                  "4543"
                                                  "D808"
                                                  "C008"
                                                  "0103"
                                                  "0D"
                                                  "2602"
                                                  "02");
    image.replace(0, header.size(), header);
    const QString path = Dir.filePath("change.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();
    p.GroupBoxSource->setChecked(true);
    p.ComboBoxUploadFile->setEditText(path);
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    EXPECT_EQ(p.ComboBoxType->currentIndex(), 2);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0x03E8");
    EXPECT_EQ(p.ComboBoxCheckSum->currentText(), "0");
    EXPECT_FALSE(p.ComboBoxCheckSum->isEnabled());
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xC05E");
    const QStringList from = {p.LabelFromOS->text(), p.LabelFromKRO->text(), p.LabelFromType->text(),
                              p.LabelFromMode->text(), p.LabelFromInterface->text()};
    const QStringList to = {p.LabelToOS->text(), p.LabelToKRO->text(), p.LabelToType->text(),
                            p.LabelToMode->text(), p.LabelToInterface->text()};
    EXPECT_EQ(from, QStringList({"4.03(08C0)", "2.26", "Node", "STD", "-"}));
    EXPECT_EQ(to, QStringList({"4.05(08D8)", "3.01", "Coordinator", "LP", "SPI"}));
    EXPECT_TRUE(p.AdvPanelTo->isVisibleTo(pager));
    EXPECT_EQ(pager->height(), 780);

    // Back to a plug-in: the header goes, the profile is free again and the page shorter.
    p.ComboBoxUploadFile->setEditText(WritePlugin(1));
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    EXPECT_FALSE(p.AdvPanelTo->isVisibleTo(pager));
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xFFFF");
    EXPECT_EQ(pager->height(), 630);

    // Typed parameters of an OS change: length and checksum go back to "0" and take no typing; the
    // checksum is greyed with its label. Another kind gives both back.
    p.GroupBoxSource->setChecked(false);
    p.ComboBoxLength->setEditText(QStringLiteral("0x0040"));
    p.ComboBoxType->setCurrentIndex(2);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0");
    EXPECT_EQ(p.ComboBoxCheckSum->currentText(), "0");
    EXPECT_TRUE(p.ComboBoxLength->lineEdit()->isReadOnly());
    EXPECT_TRUE(p.ComboBoxLength->isEnabled());
    EXPECT_FALSE(p.ComboBoxCheckSum->isEnabled());
    EXPECT_FALSE(p.LabelCheckSum->isEnabled());
    p.ComboBoxType->setCurrentIndex(0);
    EXPECT_FALSE(p.ComboBoxLength->lineEdit()->isReadOnly());
    EXPECT_FALSE(p.ComboBoxCheckSum->lineEdit()->isReadOnly());
    EXPECT_TRUE(p.ComboBoxCheckSum->isEnabled());
    EXPECT_TRUE(p.LabelCheckSum->isEnabled());
}

TEST_F(NetworkUploadPageTest, APlugInMustSuitTheModuleAtTheProgrammer) {
    TNetworkUploadPage& p = Page();
    LoadNetwork(3);
    // A plug-in for OS 3.5 build 08A2 of the newer series.
    const QString path = Dir.filePath("os35.orva");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#$41\r\n#$35A208\r\n#$24/05/2019 14:03:09\r\n#$KRO\r\n"
               "0102030405060708090A0B0C0D0E0F1011121314\r\n");
    file.close();
    const TModuleInfo saved = ModuleInfo;
    ModuleInfo.MType = 8;
    ModuleInfo.OS_B = 0x36;
    ModuleInfo.OS_Build = "08A2";
    p.GroupBoxSource->setChecked(true);
    p.ComboBoxUploadFile->setEditText(path);
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    EXPECT_EQ(Texts(),
              QStringList({"File " + path +
                           "\ris not intended for connected TR module.\rCan not be uploaded.\rUse the "
                           "file corresponding to the OS version in connected TR module."}));
    EXPECT_EQ(p.ComboBoxUploadFile->currentText(), "");
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0");
    // The module with that OS takes it.
    ModuleInfo.OS_B = 0x35;
    p.ComboBoxUploadFile->setEditText(path);
    emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
    EXPECT_EQ(Texts().size(), 1);
    EXPECT_EQ(p.ComboBoxLength->currentText(), "0x0014");
    ModuleInfo = saved;
}

// The Upload page with a Custom KRO Handler from a HEX file as its source, as a user sees it under a
// real X server: the test runs itself again there and saves build/screenshots/networkuploadpage.png.
TEST_F(NetworkUploadPageTest, ScreenshotWithAHexFileSource) {
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/networkuploadpage.png");
    if (qEnvironmentVariableIsSet("ORVA_UPLOAD_SCREENSHOT_CHILD")) {
        TNetworkUploadPage& p = *Window->ControlPage->UploadPage;
        int module = 0;
        while (module < SetupIDE.TypeModule.size() && SetupIDE.TypeModule[module].Procesor.PIC != PIC16LF1938)
            ++module;
        ASSERT_LT(module, SetupIDE.TypeModule.size());
        CurrentProject->FModuleType = uint8_t(module);
        // Five groups of handler code from word 0x3A20 on, led by its presence mark.
        QByteArray handler;
        for (int i = 0; i < 5 * 32; ++i)
            handler.append(char(i * 3 + 1));
        handler[0] = char(0x64);
        handler[1] = char(0x00);
        const QString path = Dir.filePath("handler.hex");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(HexText({{2 * 0x3A00, QByteArray::fromHex("0102")}, {2 * 0x3A20, handler}}));
        file.close();
        Window->resize(1000, 760);
        Window->show();
        LoadNetwork(3);
        Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageControl);
        Window->ControlPage->ControlNetworkManagerPager->setCurrentWidget(
            Window->ControlPage->ControlPageUpload);
        // The page is made by its showing.
        ASSERT_TRUE(p.Made());
        p.GroupBoxSource->setChecked(true);
        p.ComboBoxUploadFile->setEditText(path);
        emit p.ComboBoxUploadFile->lineEdit()->editingFinished();
        ASSERT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
        ASSERT_EQ(p.ComboBoxLength->currentText(), "0x00C0");
        p.ComboBoxEEAddress->setEditText("0x0800");
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        QDir().mkpath(QFileInfo(shot).path());
        ASSERT_TRUE(Window->grab().save(shot));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_UPLOAD_SCREENSHOT_CHILD",
                                     QStringLiteral("NetworkUploadPageTest.ScreenshotWithAHexFileSource"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

namespace {

// The Source File check boxes of the Upload and TR Config pages take the user's click, as any
// check box does: the page's passive parts (captions, group frames) only move the focus.
TEST_F(NetworkUploadPageTest, TheSourceFileCheckBoxesTakeTheClick) {
    LoadNetwork(5);
    Window->resize(1100, 700);
    Window->show();
    Window->NetworkManagerPager->setCurrentIndex(0);
    TNetworkControlPage& control = *Window->ControlPage;
    for (QWidget* tab : {control.ControlPageUpload, control.ControlPageConfig}) {
        control.ControlNetworkManagerPager->setCurrentWidget(tab);
        QApplication::processEvents();
        auto* group = tab->findChild<QGroupBox*>(tab == control.ControlPageUpload ? "GroupBoxSource"
                                                                                  : "GroupBoxSourceCfg");
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(group->isEnabled()) << group->objectName().toStdString();
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
        const QPoint box =
            group->style()
                ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, group)
                .center();
        for (bool expected : {!group->isChecked(), group->isChecked()}) {
            QTest::mouseClick(group, Qt::LeftButton, {}, box);
            EXPECT_EQ(group->isChecked(), expected) << group->objectName().toStdString();
        }
    }
}

} // namespace
