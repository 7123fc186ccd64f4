#include "../meshfixture.h"

#include "logs/outputlogs.h"
#include "network/networksettings.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

class NetworkConfigPageTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(6);
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        Window = std::make_unique<TNetworkManager>();
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        // The page's commands need a loaded network.
        MeshKRO.Loaded = true;
        Window->UpdateNetworkActions(true);
        Page = Window->ControlPage->ConfigPage;
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    // Types text into the node address box and leaves it.
    void TypeNodeAddress(const QString& text) {
        Page->RadioButtonCfgN->click();
        Page->ComboBoxCfgNAddress->setEditText(text);
        Page->NodeAddressLeft();
    }

    std::unique_ptr<TNetworkManager> Window;
    TNetworkConfigPage* Page = nullptr;
};

TEST_F(NetworkConfigPageTest, ResetTRResetsTheNodeTypedInHexadecimal) {
    TypeNodeAddress("0x3");
    EXPECT_EQ(Page->ComboBoxCfgNAddress->currentText(), "0x03");
    const size_t from = RequestCount();
    Page->Button27->click();
    ASSERT_FALSE(Trace(from).isEmpty()) << Texts().join("|").toStdString();
    EXPECT_EQ(Trace(from).last(), "03 00 02 01 ff ff");
    EXPECT_TRUE(
        OutputLogs().LogOut.Lines().join('|').contains("ORVNET Network Manager: Reset Node - Address: 3"));
}

TEST_F(NetworkConfigPageTest, ABadNodeAddressStopsRestartAndIsFocused) {
    Window->show();
    QApplication::setActiveWindow(Window.get());
    TypeNodeAddress("zz");
    const size_t from = RequestCount();
    Page->Button29->click();
    EXPECT_EQ(RequestCount(), from);
    EXPECT_EQ(Texts(), QStringList({"Invalid input parameters."}));
    EXPECT_TRUE(Page->ComboBoxCfgNAddress->hasFocus());
    // A good text clears the mark.
    TypeNodeAddress("4");
    Page->Button29->click();
    EXPECT_GT(RequestCount(), from);
    EXPECT_TRUE(
        OutputLogs().LogOut.Lines().join('|').contains("ORVNET Network Manager: Restart Node - Address: 4"));
}

TEST_F(NetworkConfigPageTest, BrowseMakesTheChosenFileTheSource) {
    QTemporaryDir dir;
    const QString path = dir.filePath("node.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Page->GroupBoxSourceCfg->setChecked(true);
    Page->RadioButtonCfgXMLPrj->setChecked(true);
    Window->AskOpenFile = [&path](const QString&, const QString&, const QString&) { return path; };
    Page->ButtonCfgBrowseFile->click();
    EXPECT_TRUE(Page->RadioButtonCfgXMLFile->isChecked());
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upXML_File);
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.FileName, path);
    EXPECT_FALSE(Page->FileInvalid);
}

} // namespace
