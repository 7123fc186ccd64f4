#pragma once

#include "device/usblink.h"
#include "sim/simprogrammer.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One transfer as it crossed the simulated bus.
struct SimTransferRecord {
    QString Key;
    QByteArray Written;
    int ReadLen = 0;
    QByteArray Reply;
    int WriteTimeoutMs = 0;
    int ReadTimeoutMs = 0;
    TStatusUSB Status = NO;
    int64_t AtMs = 0;
};

// The simulated USB bus: programmers plugged into it, links that open them (one holder per device,
// like a claimed interface), and a trace of every transfer. Install it as the link factory to put
// it in place of libusb for the whole program.
class SimBus {
public:
    SimBus();
    ~SimBus();
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    // Plugs in a programmer; an empty key gives "1-1", "1-2"...
    SimProgrammer& AddProgrammer(SimProgrammer::Identity identity = {}, QString key = QString());
    SimProgrammer* Find(const QString& key);
    std::vector<SimProgrammer*> Programmers();

    std::unique_ptr<TUsbLink> CreateLink();
    // Makes CreateUsbLink() return links of this bus until the bus is destroyed.
    void InstallAsFactory();

    std::vector<SimTransferRecord> Trace() const;
    void ClearTrace();
    // The trace of one device as lines "FD 01 -> " (written bytes, then the reply bytes, or the
    // status when the transfer failed).
    QStringList TraceLines(const QString& key) const;

    // Programmers that stand for the same devices in other processes (the same keys, the same
    // folder): a device one process has open is busy for the others, as a real device is. Each
    // open device holds a lock on a file of its key in the folder.
    void ShareClaimsThrough(const QString& folder);

    // The USB layer fails (an empty text: works again): its links list nothing, open nothing and
    // give the text as their last error.
    void SetLinkFailure(const QString& error);
    QString LinkFailure() const;

    // Used by the links.
    bool Claim(const QString& key, const void* holder);
    void Release(const QString& key, const void* holder);
    void Record(SimTransferRecord record);

private:
    mutable std::mutex FMutex;
    std::vector<std::unique_ptr<SimProgrammer>> FProgrammers;
    std::map<QString, const void*> FClaims;
    QString FSharedFolder;
    std::map<QString, int> FSharedLocks; // key to the descriptor of its locked file
    std::vector<SimTransferRecord> FTrace;
    QString FLinkFailure;
    bool FInstalled = false;
};
