#include "common/instancetable.h"
#include "platform/instancebus.h"
#include "platform/sharedmemory.h"

#include "instancehelpers.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString DumpNonZero(const TInstanceTable& table) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&table);
    QString out;
    std::size_t i = 0;
    while (i < InstanceTableSize) {
        if (bytes[i] == 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < InstanceTableSize && bytes[j] != 0)
            ++j;
        out += QStringLiteral("%1: %2\n")
                   .arg(i)
                   .arg(QString::fromLatin1(
                       QByteArray(reinterpret_cast<const char*>(bytes + i), j - i).toHex()));
        i = j;
    }
    return out;
}

std::unique_ptr<TInstanceTable> NewTable() {
    auto table = std::make_unique<TInstanceTable>();
    std::memset(static_cast<void*>(table.get()), 0, sizeof(TInstanceTable));
    return table;
}

} // namespace

// The table is a cross-process format: the sample below must produce byte for byte the dump
// written from the documented offsets.
TEST(InstanceTableLayout, SampleTableMatchesGoldenDump) {
    auto table = NewTable();
    table->LastWindow = 0x11223344;
    table->InstanceCount = 2;
    TInstanceSlot& s = table->Slots[1];
    s.Used = 1;
    s.Window = 4321;
    s.ConnectedCount = 2;
    TUSBDeviceInfo& d = s.Device;
    d.Used = 1;
    d.Connect = 1;
    d.ModuleStatus = 129;
    d.SN.SetText(QStringLiteral("0A0B0C0D"));
    d.ID = 0x0A0B0C0D;
    d.Ver_S.SetText(QStringLiteral("4.05"));
    d.Ver_I = 0x0405;
    d.DType = 10;
    d.Instance = 7;
    d.Alias.SetText(QStringLiteral("Bench kit"));
    d.VendorName.SetText(QStringLiteral("Vendor"));
    d.ProductName.SetText(QStringLiteral("Product"));
    d.UpdateFW_Ver = 0x0406;
    d.QuickDevice = Quick_2;
    d.DriverType = WINUSB;
    d.Path.SetText(QStringLiteral("/dev/bus/usb/001/004"));
    d.FastSPIEnabled = 1;
    s.CloudUserKey = -5;
    s.CloudGatewayKey = 6;
    s.CloudUsed = 1;
    s.UDPKey = 8;
    s.UDPUsed = 1;
    s.COMKey = 9;
    s.COMUsed = 1;
    table->Devices[127].SN.SetText(QStringLiteral("FFFFFFFF"));
    table->Devices[127].DType = 0xBEEF;
    table->DeviceCount = 3;
    table->LeadingSlot = 1;
    table->FirmwareUpdateRunning = 1;

    EXPECT_EQ(DumpNonZero(*table),
              QString::fromLatin1(ReadFileBytes(TestDataPath("instancetable/golden.txt"))));
}

TEST(InstanceTableLayout, TextsAndCountsFromOtherProcessesAreBounded) {
    auto table = NewTable();
    TUSBDeviceInfo& d = table->Devices[0];
    d.SN.Len = 200; // longer than the field
    std::memset(d.SN.Chars, 'A', sizeof d.SN.Chars);
    EXPECT_EQ(d.SN.Text(), QStringLiteral("AAAAAAAA"));
    d.Alias.SetText(QStringLiteral("a much longer alias than twelve"));
    EXPECT_EQ(d.Alias.Text(), QStringLiteral("a much longe"));

    table->DeviceCount = 255;
    table->LeadingSlot = 9;
    EXPECT_EQ(InstanceTableDeviceCount(*table), 128);
    EXPECT_EQ(InstanceTableLeadingSlot(*table), 0);
}

TEST(InstanceTableLayout, ModuleStatusTextStaysInTheProcess) {
    TUSBDeviceInfo a, b;
    a.SetModuleStatusText(QStringLiteral("Module ready"));
    b = a; // a copied record shows the same text
    EXPECT_EQ(b.ModuleStatusText(), QStringLiteral("Module ready"));
    b.SetModuleStatusText(QStringLiteral("Programming mode"));
    EXPECT_EQ(a.ModuleStatusText(), QStringLiteral("Module ready"));
    a.SetModuleStatusText(QString());
    EXPECT_EQ(a.sModuleStatus, 0u);
    a.sModuleStatus = 99999; // a handle written by another process
    EXPECT_TRUE(a.ModuleStatusText().isEmpty());
}

// The table rules, with process liveness given by the test.
TEST(InstanceTableRules, RegisterReleaseAndLeadership) {
    namespace R = InstanceTableRules;
    auto t = NewTable();
    EXPECT_EQ(R::Register(*t, 101, 3, true), 0);
    EXPECT_EQ(R::Register(*t, 102, 3, false), 1);
    EXPECT_EQ(R::Register(*t, 103, 3, false), 2);
    EXPECT_EQ(t->InstanceCount, 3);
    EXPECT_EQ(t->LastWindow, 103u);

    const QByteArray before(reinterpret_cast<const char*>(t.get()), InstanceTableSize);
    EXPECT_EQ(R::Register(*t, 104, 3, false), -1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(t.get()), InstanceTableSize), before)
        << "refusal changed the table";

    // The leader in slot 0 leaves: the lead passes to the lowest used slot; a newcomer takes slot 0.
    R::Release(*t, 0, 101);
    EXPECT_EQ(t->InstanceCount, 2);
    EXPECT_EQ(t->LeadingSlot, 1);
    EXPECT_EQ(R::Register(*t, 105, 3, false), 0);
    EXPECT_EQ(t->LeadingSlot, 1);

    // The last one leaving keeps the old leading slot.
    R::Release(*t, 0, 105);
    R::Release(*t, 2, 103);
    R::Release(*t, 1, 102);
    EXPECT_EQ(t->InstanceCount, 0);
    EXPECT_EQ(t->LeadingSlot, 1);
    EXPECT_FALSE(R::HasHolders(*t));
}

TEST(InstanceTableRules, DeadInstancesAreReclaimedAndReleaseSparesNewHolders) {
    namespace R = InstanceTableRules;
    auto t = NewTable();
    R::Register(*t, 201, 3, true);
    R::Register(*t, 202, 3, false);
    R::Register(*t, 203, 3, false);
    t->Slots[0].Device.ID = 77;

    std::set<uint32_t> alive{202, 203};
    EXPECT_EQ(R::Reclaim(*t, [&](uint32_t w) { return alive.count(w) > 0; }), 1);
    EXPECT_EQ(t->InstanceCount, 2);
    EXPECT_EQ(t->LeadingSlot, 1);
    EXPECT_EQ(t->Slots[0].Window, 0u);
    EXPECT_EQ(t->Slots[0].Device.ID, 0);

    EXPECT_EQ(R::Register(*t, 204, 3, false), 0);
    // A late release by the dead instance's id must not free the newcomer's slot.
    R::Release(*t, 0, 201);
    EXPECT_EQ(t->Slots[0].Window, 204u);
    EXPECT_EQ(t->InstanceCount, 3);

    // A closing instance that gave up its slot but has not left yet keeps it from newcomers.
    t->Slots[2].Used = 0;
    alive.insert(204);
    R::Reclaim(*t, [&](uint32_t w) { return alive.count(w) > 0; });
    R::Release(*t, 1, 202);
    EXPECT_EQ(R::Register(*t, 205, 3, false), 1);
}

// Another process may leave any number in the shared count; whatever it left, this process
// keeps the count within the slots when it registers or leaves.
TEST(InstanceTableRules, CountLeftOutOfRangeIsClampedOnUpdate) {
    namespace R = InstanceTableRules;
    for (const int32_t left : {INT32_MIN, -1, InstanceSlotCount + 1, INT32_MAX}) {
        SCOPED_TRACE(left);
        auto t = NewTable();
        R::Register(*t, 301, 3, true);
        t->InstanceCount = left;
        if (left < 0) {
            EXPECT_EQ(R::Register(*t, 302, 3, false), 1);
            EXPECT_GE(t->InstanceCount, 1);
            EXPECT_LE(t->InstanceCount, InstanceSlotCount);
        } else {
            EXPECT_EQ(R::Register(*t, 302, 3, false), -1);
            EXPECT_EQ(t->InstanceCount, left);
        }

        t->InstanceCount = left;
        R::Release(*t, 0, 301);
        EXPECT_GE(t->InstanceCount, 0);
        EXPECT_LT(t->InstanceCount, InstanceSlotCount);
    }
}

TEST(InstanceTableRules, ClearDeviceKeepsDriverAndPath) {
    auto t = NewTable();
    TUSBDeviceInfo& d = t->Slots[2].Device;
    d.Used = d.Lock = d.Connect = d.StatusConnect = d.Error = d.UpdateFW = d.UpdateFWShow = d.BootLoader = 1;
    d.ModuleStatus = 130;
    d.SN.SetText(QStringLiteral("12345678"));
    d.ID = 0x12345678;
    d.Ver_I = 3;
    d.Instance = 4;
    d.DType = 5;
    d.UpdateFW_Ver = 6;
    d.QuickDevice = Quick_3;
    d.DriverType = WINUSB;
    d.Path.SetText(QStringLiteral("/dev/x"));
    d.FastSPIMode = 1;
    InstanceTableRules::ClearDevice(*t, 2, false);
    EXPECT_EQ(d.Used, 0);
    EXPECT_EQ(d.Lock + d.Connect + d.StatusConnect + d.Error + d.UpdateFW + d.UpdateFWShow + d.BootLoader, 0);
    EXPECT_EQ(d.ModuleStatus, 0);
    EXPECT_TRUE(d.SN.IsEmpty());
    EXPECT_EQ(d.ID + d.Ver_I + static_cast<int>(d.Instance) + d.DType, 0);
    EXPECT_EQ(d.UpdateFW_Ver, 6);
    EXPECT_EQ(d.QuickDevice, Quick_3);
    EXPECT_EQ(d.DriverType, WINUSB);
    EXPECT_EQ(d.Path.Text(), QStringLiteral("/dev/x"));
    EXPECT_EQ(d.FastSPIMode, 1);
}

TEST(SharedMemory, IsPrivateAndRefusesAForeignObject) {
    const QString name = QStringLiteral("/orva-test-shm-%1").arg(getpid());
    {
        TSharedMemory shm;
        ASSERT_EQ(shm.CreateOrOpen(name, 4096), TSharedMemory::smCreated);
        struct stat st {};
        ASSERT_EQ(stat(("/dev/shm" + name).toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        TSharedMemory second;
        EXPECT_EQ(second.CreateOrOpen(name, 4096), TSharedMemory::smOpened);
        EXPECT_TRUE(second.IsLinked());
        shm.Unlink();
        EXPECT_FALSE(second.IsLinked());
    }
    // An object others may write is not ours to trust.
    const int fd = shm_open(name.toLocal8Bit().constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    fchmod(fd, 0666);
    close(fd);
    TSharedMemory shm;
    EXPECT_EQ(shm.CreateOrOpen(name, 4096), TSharedMemory::smFailed);
    EXPECT_EQ(shm.Error(), EACCES);
    shm_unlink(name.toLocal8Bit().constData());
}

// Instances as separate processes (the helper program), sharing one table name.
class InstanceProcesses : public ::testing::Test {
protected:
    QProcess* Start() {
        QProcess* p = FHelpers.Start();
        EXPECT_EQ(p->state(), QProcess::Running);
        return p;
    }
    static QString Expect(QProcess* p, const QString& prefix) { return TInstanceHelpers::Expect(p, prefix); }
    static void Send(QProcess* p, const QByteArray& line) { TInstanceHelpers::Send(p, line); }

    // The first three instances take slots 0, 1 and 2, led by slot 0.
    std::array<QProcess*, 3> StartThree() {
        std::array<QProcess*, 3> procs{};
        for (int i = 0; i < 3; ++i) {
            procs[i] = Start();
            EXPECT_EQ(Expect(procs[i], "SLOT"), QStringLiteral("SLOT %1 LEAD 0 COUNT %2").arg(i).arg(i + 1));
        }
        return procs;
    }

    TInstanceHelpers FHelpers{QStringLiteral("/orva-test-instances-%1").arg(getpid())};
};

TEST_F(InstanceProcesses, ThreeRegisterFourthIsRefusedAndLeadershipPasses) {
    const auto [a, b, c] = StartThree();

    // A fourth is refused, and the last registered instance is asked to come to the front.
    QProcess* d = Start();
    EXPECT_EQ(Expect(d, "REFUSED"), "REFUSED");
    EXPECT_TRUE(d->waitForFinished(60000));
    EXPECT_EQ(d->exitCode(), 1);
    EXPECT_EQ(Expect(c, "FRONT"), "FRONT");

    // A broadcast reaches every instance, the sender included.
    Send(b, "broadcast 3 0");
    for (QProcess* p : {a, b, c})
        EXPECT_EQ(Expect(p, "USBCHANGE"), "USBCHANGE 3 0");

    // The leader ends: the lead passes to slot 1 and a newcomer takes slot 0.
    Send(a, "quit");
    EXPECT_EQ(Expect(a, "RELEASED"), "RELEASED");
    EXPECT_TRUE(a->waitForFinished(60000));
    Send(b, "state");
    EXPECT_EQ(Expect(b, "SLOT"), "SLOT 1 LEAD 1 COUNT 2");
    QProcess* e = Start();
    EXPECT_EQ(Expect(e, "SLOT"), "SLOT 0 LEAD 1 COUNT 3");
}

TEST_F(InstanceProcesses, InstancesStartingTogetherTakeDistinctSlots) {
    for (int round = 0; round < 3; ++round) {
        std::vector<QProcess*> procs;
        for (int i = 0; i < 4; ++i)
            procs.push_back(Start());
        // Each helper's first line, SLOT or REFUSED: a helper slow to start is not taken for refused.
        QStringList lines;
        for (QProcess* p : procs)
            lines << Expect(p, QString()).left(7).trimmed();
        lines.sort();
        EXPECT_EQ(lines, QStringList({"REFUSED", "SLOT 0", "SLOT 1", "SLOT 2"})) << "round " << round;
        // All gone before the next round, or a late leaver takes a slot from it.
        for (QProcess* p : procs) {
            p->closeWriteChannel();
            EXPECT_TRUE(p->waitForFinished(60000));
        }
    }
}

TEST_F(InstanceProcesses, KilledInstanceSlotIsReclaimed) {
    const auto [a, b, c] = StartThree();

    a->kill(); // the leader dies without leaving the table
    ASSERT_TRUE(a->waitForFinished(60000));
    QProcess* d = Start();
    EXPECT_EQ(Expect(d, "SLOT"), "SLOT 0 LEAD 1 COUNT 3");

    // When every instance is gone, the next one starts a fresh table.
    for (QProcess* p : {b, c, d}) {
        p->kill();
        p->waitForFinished(60000);
    }
    QProcess* e = Start();
    EXPECT_EQ(Expect(e, "SLOT"), "SLOT 0 LEAD 0 COUNT 1");
}

// The bus refuses messages from another user's process.
TEST(InstanceBus, OtherUsersAreRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A runtime folder of its own, opened up below for the other user without touching the real one.
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    TInstanceBus bus;
    const uint32_t id = 0x7ff00000u + static_cast<uint32_t>(getpid() & 0xfffff);
    ASSERT_TRUE(bus.Listen(id));
    int received = 0;
    QObject::connect(&bus, &TInstanceBus::BringToFrontRequested, [&] { ++received; });
    const QByteArray path = QFile::encodeName(TInstanceBus::Address(id));
    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    chmod(path.constData(), 0777);
    chmod(QFile::encodeName(runtime.path()).constData(), 0711);

    auto sendFrom = [&](uid_t uid) {
        const pid_t child = fork();
        if (child == 0) {
            if (uid != 0 && setuid(uid) != 0)
                _exit(3);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                _exit(4);
            const unsigned char frame[16] = {'O', 'B', 'U', 'S', 2, 0, 0, 0};
            (void)!send(fd, frame, sizeof frame, MSG_NOSIGNAL); // the server may have hung up already
            usleep(200000);
            _exit(0);
        }
        int status = 0;
        QElapsedTimer t;
        t.start();
        while (waitpid(child, &status, WNOHANG) == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(sendFrom(65534), 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(sendFrom(0), 0);
    // The accepted message may still be on its way on a busy machine: wait for it, within bounds.
    QElapsedTimer arrival;
    arrival.start();
    while (received == 0 && arrival.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, 1);
    bus.Stop();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
