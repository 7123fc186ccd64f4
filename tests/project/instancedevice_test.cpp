#include "common/binarystream.h"
#include "common/instancetable.h"
#include "device/devicefixture.h"
#include "project/setupidefile.h"
#include "state/setupide.h"
#include "state/transportlists.h"

#include "instancehelpers.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// This process is a registered instance with its device thread on the simulated bus; another
// instance (a helper process) reads this instance's device entry from the shared table.
class InstanceDeviceEntry : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        SetInstanceTableName(Helpers.TableName());
        InstanceRegistered = true;
        ASSERT_FALSE(RegisterInstance(InstanceWindowId(), 3));
        ASSERT_EQ(InstanceSlot, 0);
    }
    void TearDown() override {
        ReleaseInstance();
        SetInstanceTableName(QString());
        DeviceFixture::TearDown();
    }

    // The entry of this instance's slot as a second instance sees it.
    QString EntrySeenByAnotherInstance() {
        QProcess* other = Helpers.Start();
        EXPECT_EQ(TInstanceHelpers::Expect(other, "SLOT"), "SLOT 1 LEAD 0 COUNT 2");
        TInstanceHelpers::Send(other, "entry 0");
        return TInstanceHelpers::Expect(other, "ENTRY");
    }

    TInstanceHelpers Helpers{QStringLiteral("/orva-test-instance-entry-%1").arg(getpid())};
};

TEST_F(InstanceDeviceEntry, StatusReadIsSharedWithOtherInstances) {
    OpenQuietly();
    // After an SPI error the recovered status is the one kept.
    Programmer->Module().RaiseSpiError();
    EXPECT_EQ(Device->ReadModuleStatus(), 0x80);
    EXPECT_EQ(InstanceDevice->ModuleStatus, 0x80);

    Programmer->Module().QueueData(QByteArray(5, 'x'));
    EXPECT_EQ(Device->ReadModuleStatus(), 0x45);
    EXPECT_EQ(EntrySeenByAnotherInstance(), "ENTRY 0 USED 1 LOCK 0 ID 0 DTYPE 0 STATUS 45");
}

TEST_F(InstanceDeviceEntry, DeviceLockedInTheSettingsTakesTheEntry) {
    TTempDataDir data;
    SetupIDE = TSetupIDE{};
    ASSERT_TRUE(QDir().mkpath(TSetupIDEFile::DefaultDataPath()));
    TBinaryWriter usb;
    usb.WriteString("alias");
    usb.WriteInt32(1);
    usb.WriteInt32(2);
    usb.WriteBytes(QByteArray::fromHex("000001")); // locked
    TBinaryWriter free;
    free.WriteString("other");
    free.WriteInt32(1);
    free.WriteInt32(2);
    free.WriteBytes(QByteArray::fromHex("000000"));
    QFile file(TSetupIDEFile::FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Devices]\r\n0E000002=" + free.Bytes().toHex().toUpper() +
               "\r\n0D00012A=" + usb.Bytes().toHex().toUpper() + "\r\n\r\n");
    file.close();

    TTransportLists lists;
    TSetupIDEFile::LoadDevices(lists);
    EXPECT_EQ(lists.LockedDevice, 0x0D00012A);
    EXPECT_EQ(EntrySeenByAnotherInstance(), "ENTRY 0 USED 1 LOCK 1 ID d00012a DTYPE d STATUS 0");
    SetupIDE = TSetupIDE{};
}

} // namespace
