#include "../meshfixture.h"

#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/networksettings.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkuploadpage.h"
#include "sim/simmeshupload.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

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

    std::unique_ptr<TNetworkManager> Window;
    SimMeshUpload Modules{Mesh};
    QTemporaryDir Dir;
};

TEST_F(NetworkUploadPageTest, FileSourceLaysThePageOutAndUploadsIntoANode) {
    TNetworkUploadPage& p = *Window->ControlPage->UploadPage;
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
    p.ComboBoxType->setCurrentIndex(0);
    EXPECT_EQ(p.ComboBoxHWPID->currentText(), "0xFFFF");
    EXPECT_FALSE(p.ComboBoxLength->lineEdit()->isReadOnly());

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

} // namespace
