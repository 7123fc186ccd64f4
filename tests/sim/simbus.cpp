/*
 * Simulates USB access in memory, with SimLink as the link that callers open and SimBus as the
 * state shared by all links. A link looks a programmer up by key, claims it on the bus, passes
 * transfers to it and records each one in the trace, then releases the claim on closing. SimBus
 * guards its lists with one mutex that is taken anew in each method, so no lock is held while a
 * programmer handles a transfer. Links keep a reference to their bus and must not outlive it.
 */
#include "sim/simbus.h"

#include "platform/clock.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// One link holds at most one programmer; FProgrammer is non-null exactly while this link owns the
// claim on its key.
class SimLink final : public TUsbLink {
public:
    explicit SimLink(SimBus& bus) : FBus(bus) {}
    ~SimLink() override { Close(); }

    // An empty list can mean a failed USB layer or no attached programmer; LastError tells them
    // apart, as it is empty in the second case. A device that denies access is still listed, with
    // its key and product id but no names.
    std::vector<TUsbLinkDevice> Enumerate() override {
        std::vector<TUsbLinkDevice> list;
        FLastError = FBus.LinkFailure();
        if (!FLastError.isEmpty())
            return list;
        for (SimProgrammer* p : FBus.Programmers()) {
            if (!p->Attached())
                continue;
            const SimProgrammer::Identity id = p->GetIdentity();
            TUsbLinkDevice d;
            d.Key = p->Key();
            d.ProductId = id.BootLoader ? OrvaUsbProductBootloader : OrvaUsbProductNormal;
            if (!id.AccessDenied) { // the names are read from the opened device
                d.VendorName = id.VendorName;
                d.ProductName = id.ProductName;
            }
            list.push_back(d);
        }
        return list;
    }

    // The link's own device is released first, so a failed Open leaves the link closed. The checks
    // run from missing to denied to busy, and the claim comes last, so no earlier return has a
    // claim to undo. LastError is set only for a failure of the USB layer.
    TUsbOpenResult Open(const QString& key) override {
        Close();
        FLastError = FBus.LinkFailure();
        if (!FLastError.isEmpty())
            return TUsbOpenResult::Error;
        SimProgrammer* p = FBus.Find(key);
        if (!p || !p->Attached())
            return TUsbOpenResult::NotFound;
        if (p->GetIdentity().AccessDenied)
            return TUsbOpenResult::AccessDenied;
        if (!FBus.Claim(key, this))
            return TUsbOpenResult::Busy;
        FProgrammer = p;
        return TUsbOpenResult::Ok;
    }

    void Close() override {
        if (!FProgrammer)
            return;
        FBus.Release(FProgrammer->Key(), this);
        FProgrammer = nullptr;
    }

    bool IsOpen() const override { return FProgrammer != nullptr; }

    // A transfer on a closed link fails at once and leaves no trace record.
    TUsbTransfer Transfer(const QByteArray& write, int writeTimeoutMs, int readLen,
                          int readTimeoutMs) override {
        if (!FProgrammer)
            return TUsbTransfer{USB_PIPE_ERROR, {}};
        SimTransferRecord r;
        r.Key = FProgrammer->Key();
        r.Written = write;
        r.ReadLen = readLen;
        r.WriteTimeoutMs = writeTimeoutMs;
        r.ReadTimeoutMs = readTimeoutMs;
        // The time is taken before the transfer, so the record tells when it started, while its
        // place in the trace follows when it ended.
        r.AtMs = Clock().NowMs();
        const TUsbTransfer t = FProgrammer->Transfer(write, writeTimeoutMs, readLen, readTimeoutMs);
        r.Reply = t.Reply;
        r.Status = t.Status;
        FBus.Record(std::move(r));
        return t;
    }

    QString LastError() const override { return FLastError; }

private:
    SimBus& FBus;
    SimProgrammer* FProgrammer = nullptr;
    QString FLastError;
};

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
} // namespace

SimBus::SimBus() = default;

// The installed factory captures this bus, so it must be removed before the bus goes away.
SimBus::~SimBus() {
    if (FInstalled)
        SetUsbLinkFactory(nullptr);
}

// The number in a generated key counts all programmers: after one added with its own key, the next
// empty key gives "1-2". Programmers are held by unique_ptr, so the returned reference stays valid
// when the vector grows.
SimProgrammer& SimBus::AddProgrammer(SimProgrammer::Identity identity, QString key) {
    std::lock_guard lock(FMutex);
    if (key.isEmpty())
        key = QStringLiteral("1-%1").arg(FProgrammers.size() + 1);
    FProgrammers.push_back(std::make_unique<SimProgrammer>(key, std::move(identity)));
    return *FProgrammers.back();
}

SimProgrammer* SimBus::Find(const QString& key) {
    std::lock_guard lock(FMutex);
    for (auto& p : FProgrammers)
        if (p->Key() == key)
            return p.get();
    return nullptr;
}

// Returns a copy of the pointers, so the caller can walk the list without holding the mutex.
std::vector<SimProgrammer*> SimBus::Programmers() {
    std::lock_guard lock(FMutex);
    std::vector<SimProgrammer*> list;
    for (auto& p : FProgrammers)
        list.push_back(p.get());
    return list;
}

std::unique_ptr<TUsbLink> SimBus::CreateLink() {
    return std::make_unique<SimLink>(*this);
}

void SimBus::InstallAsFactory() {
    FInstalled = true;
    SetUsbLinkFactory([this] { return CreateLink(); });
}

void SimBus::SetLinkFailure(const QString& error) {
    std::lock_guard lock(FMutex);
    FLinkFailure = error;
}

QString SimBus::LinkFailure() const {
    std::lock_guard lock(FMutex);
    return FLinkFailure;
}

void SimBus::ShareClaimsThrough(const QString& folder) {
    std::lock_guard lock(FMutex);
    FSharedFolder = folder;
}

// Claims a device for one holder, first within this process and then, if a shared folder is set,
// across processes through a file lock. Claiming again with the same holder succeeds and does not
// lock the file a second time.
bool SimBus::Claim(const QString& key, const void* holder) {
    std::lock_guard lock(FMutex);
    auto it = FClaims.find(key);
    if (it != FClaims.end() && it->second != holder)
        return false;
    if (it == FClaims.end() && !FSharedFolder.isEmpty()) {
        QString name = key;
        // Characters that could upset a file name become "_": the key "1-2:a" uses the file
        // "1-2_a.claim".
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
        const QByteArray path = QFile::encodeName(FSharedFolder + u'/' + name + QStringLiteral(".claim"));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // LOCK_NB makes a device held elsewhere fail immediately instead of blocking while FMutex
        // is held.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        // The descriptor has to stay open, since closing it would drop the lock.
        FSharedLocks[key] = fd;
    }
    FClaims[key] = holder;
    return true;
}

// Does nothing unless the holder matches, so one link cannot free a device that another has
// claimed.
void SimBus::Release(const QString& key, const void* holder) {
    std::lock_guard lock(FMutex);
    auto it = FClaims.find(key);
    if (it != FClaims.end() && it->second == holder) {
        FClaims.erase(it);
        if (auto shared = FSharedLocks.find(key); shared != FSharedLocks.end()) {
            ::flock(shared->second, LOCK_UN);
            ::close(shared->second);
            FSharedLocks.erase(shared);
        }
    }
}

void SimBus::Record(SimTransferRecord record) {
    std::lock_guard lock(FMutex);
    FTrace.push_back(std::move(record));
}

std::vector<SimTransferRecord> SimBus::Trace() const {
    std::lock_guard lock(FMutex);
    return FTrace;
}

void SimBus::ClearTrace() {
    std::lock_guard lock(FMutex);
    FTrace.clear();
}

QStringList SimBus::TraceLines(const QString& key) const {
    QStringList lines;
    // Trace() locks the mutex and returns a copy; taking FMutex here as well would deadlock, as it
    // is not recursive.
    for (const SimTransferRecord& r : Trace()) {
        if (r.Key != key)
            continue;
        // Writing FD 01 and reading back 05 gives "FD 01 -> 05"; a successful transfer with
        // nothing to read ends at the arrow.
        QString line = Hex(r.Written) + QStringLiteral(" ->");
        if (r.Status != USB_OK)
            line += QStringLiteral(" status %1").arg(int(r.Status));
        else if (r.ReadLen > 0)
            line += QLatin1Char(' ') + Hex(r.Reply);
        lines << line;
    }
    return lines;
}
