// The commands that talk to the module through the USB programmer (module information, erase,
// upload, the configuration editor's transfers, the service mode) under the faults of the
// programmer's and the service tool's fault plans, and under the user's Cancel.
#include "faultroadfixture.h"

#include <gtest/gtest.h>

namespace faultroads {
namespace {

#define VIRTUAL "ORVA_SIM_CLOCK=virtual\n"
#define INFO "menu Programming>Show TR Module Info\n"
// The module's information window the command opens on success.
#define INFO_SHOWN INFO "click OK\n"
#define ERASE "menu Programming>Erase Flash\n"
#define UPLOAD "menu Programming>Upload Selected Items\n"
#define CONFIG "menu Programming>TR Configuration\n"
// What the user is told when the programmer went away or stopped answering.
#define LOST_BOX "^box\\|1\\|USB device is not connected or does not respond\\.$"
// The window shows the programmer gone and offers no module command from the command's own failure,
// not from the count of the devices on the bus: that count is left out (UNPLUGGED), and the road
// waits for the change.
#define UNPLUGGED VIRTUAL "ORVA_SIM_HOTPLUG=off\n"
#define GONE                                                                                                 \
    "until ^panel\\|6\\|<> USB device not connected$\nuntil ^action\\|ActionUpload\\|off$\nstate gone\n"
// A service-mode session ends first (its keep-alive, its scan) and the device change follows; those
// rows check the session's end and the views after it, so they wait for the change, not for a time.
#define KSM_GONE "until ^panel\\|6\\|<> USB device not connected$\nstate gone\n"
#define GONE_SHOWN "^gone\\|panel\\|6\\|<> USB device not connected$", "^gone\\|action\\|ActionUpload\\|off$"
#define GONE_REFUSED "^gone\\|usb\\|", "^gone\\|panel\\|8\\|MID"
// The service tool on the programmer (its box at the start answered), the service mode connected,
// a backup saved into the row's folder and restored from there.
#define KSM_TOOL VIRTUAL "ORVA_SIM_SERVICE_TOOL=new\n"
#define KSM_PAGE "click OK\nmenu RAKT Service Tool>KRO Service Mode\n"
#define KSM_CONNECTED KSM_PAGE "click Connect\n"
// The Connect's request (one each) has gone out to the module out of reach: the Connect waits for it.
#define CONNECT_SENT(n) "until ^sent\\|service\\|" n "$\n"
// The backup has asked for the first node block: the service tool's last request reads it.
#define BACKUP_AT_NODE_BLOCK "until ^service\\|tail\\|(.* )?01\\.06(\\.[^ ]*)?$\n"
#define KSM_BACKUP "click Backup\nset fileNameEdit @data/backup\nclick Save\n"
#define KSM_RESTORE "click Restore\nset fileNameEdit @data/backup.orvabkp\nclick Open\nclick Yes\n"
// The backup's own word on a block it could not read, after the request's error.
#define KSM_READ_ERROR "^box\\|1\\|Read data error\\.$"
// The session ends the same way whichever notices the tool gone first, its keep-alive or the
// device change: the user is told, the window is back in USB mode and the log says it.
#define KSM_ENDED                                                                                            \
    "^box\\|[0-9]+\\|KSM mode terminated\\.$", "^gone\\|panel\\|2\\|USB$",                                   \
        "^gone\\|log\\|.*KSM service: Communication terminated</FONT>$"
#define KSM_SAVED "^next\\|log\\|.*Backup data saved to <B>.*/backup\\.orvabkp</B>$"
#define KSM_RESTORED "^next\\|log\\|.*Restore network data from <B>.*/backup\\.orvabkp</B>$"
// The module in service on an OS whose MID the Clone changes, the session connected, the Clone
// wizard at its last question with both files read.
#define CLONE_TOOL VIRTUAL CLONE_REAL_TOOL
#define CLONE_REAL_TOOL "ORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_SERVICE_OS=38:0887\n"
#define CLONE_READY KSM_CONNECTED CLONE_WIZARD
#define CLONE_WIZARD                                                                                         \
    "click Clone\nclick Next >\nset EditPathChangeMID @data/clone.orvamid\nclick Next >\n"                   \
    "set EditPathRestoreMID @data/clone.orvabkp\nclick Next >\n"
// The wizard and the window after a failed transfer: back before the transfer (its result row, which
// a "text" step would find, hidden), the session on with the module's MID as it was.
#define CLONE_FAILED_SHOWN "text LabelHeader\nenabled Next >\nrow TR Module>MID:\n"
#define CLONE_FAILED                                                                                         \
    "^text\\|LabelHeader\\|KRO Clone - step 3 of 5$", "^enabled\\|Next >\\|yes$",                            \
        "^row\\|TR Module>MID:\\|MID:\\|81234567\\|", "^after\\|panel\\|2\\|KSM$"
// The transfer has reached the first node block: the session's five requests of the connect, its
// keep-alive and the four coordinator blocks went out before it.
#define CLONE_AT_NODE_BLOCK "until ^sent\\|service\\|(1[1-9]|[2-9][0-9])$\n"
// The transfer once more, to its end: the module takes its new MID and leaves the service mode.
#define CLONE_AGAIN "click Next >\ntext LabelHeader\ntext TextFinnalMID\nclick Close\n"
#define CLONE_DONE                                                                                           \
    "^text\\|LabelHeader\\|KRO Clone - step 5 of 5$", "^text\\|TextFinnalMID\\|81001234$",                   \
        "^next\\|log\\|.*Set MID data from <B>.*clone\\.orvamid</B>$", "^next\\|panel\\|2\\|USB$"
// What only a clone that went through may say.
#define CLONE_REPORTED_DONE "^after\\|log\\|.*Set MID data from"
// The user leaves the wizard while the module keeps silent (real clock): the transfer stops, the
// module keeps its MID and the session stays; the wizard again takes the module over.
#define CLONE_LEFT_HALF_WAY(name, how)                                                                       \
    {                                                                                                        \
        .Name = name, .Peers = CLONE_REAL_TOOL "ORVA_SIM_SERVICE_FAULT=away@0107*1",                         \
        .Steps = CLONE_READY "click Next >\n" CLONE_AT_NODE_BLOCK how "\nrow TR Module>MID:\n",              \
        .Next = CLONE_WIZARD CLONE_AGAIN,                                                                    \
        .Expect = {"^after\\|panel\\|2\\|KSM$", "^row\\|TR Module>MID:\\|MID:\\|81234567\\|", CLONE_DONE},   \
        .Refuse = {CLONE_REPORTED_DONE, "^box\\|[12]\\|"}, .Peer = "service",                                \
        .Setup = WriteServiceCloneFiles                                                                      \
    }
#define ERASED "^next\\|log\\|.*Erasing: .*Flash.* OK"
#define UPLOADED "^next\\|log\\|.*Flash uploaded: .*main\\.hex.* OK"

// The Clone of a service-mode session takes the module in service (MID 81234567, here on OS 3.08D)
// over to MID 81001234: a MID change file meant for it and the networking data of the module whose
// MID it takes (a coordinator and node on protocol 3.02: four coordinator and three node blocks).
void WriteServiceCloneFiles(const TTempDataDir& data) {
    const auto le32 = [](uint32_t v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
        return b;
    };
    QByteArray record;
    for (int i = 0; i < 16; ++i)
        record.append(char(0x30 + i));
    record += le32(0x81001234) + le32(0x81234567);
    QString line;
    for (char b : record)
        line += QStringLiteral("%1.").arg(uint8_t(b), 2, 16, QLatin1Char('0')).toUpper();
    QFile change(data.File("clone.orvamid"));
    change.open(QIODevice::WriteOnly);
    change.write("# MID change file\r\n" + line.toLatin1() + "\r\n");
    // A block list as a backup file keeps it: the count, a check byte, then the 49-byte blocks.
    const auto blocks = [](int count, char fill) {
        QByteArray all;
        for (int i = 0; i < count; ++i)
            all += QByteArray(48, char(fill + i)) + char(count - 1 - i);
        uint8_t check = 0x5F;
        for (char c : all)
            check ^= uint8_t(c);
        return (QByteArray(1, char(count)) + '\0' + char(check) + all).toHex().toUpper();
    };
    QFile backup(data.File("clone.orvabkp"));
    backup.open(QIODevice::WriteOnly);
    backup.write("[Backup]\r\nCreated=01.01.2026 00:00:00\r\n[81001234]\r\nDevice=CoordinatorNode\r\n"
                 "Version=3.02\r\nDataC=" +
                 blocks(4, 0x40) + "\r\nDataN=" + blocks(3, 0x50) + "\r\nAddress=7\r\n");
}

const std::vector<TFaultRow> kModuleRows = {
    // ---- Show TR Module Info: the programmer stops answering once the module is in programming
    // mode; the module's identification arrives corrupted ----------------------------------------
    {.Name = "ModuleInfoProgrammerSilent",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x01/0xF5=noreply*3",
     .Steps = INFO,
     .Next = INFO_SHOWN,
     .Expect = {LOST_BOX, "^next\\|panel\\|8\\|MID: "},
     .Refuse = {"missing or corrupted"},
     .Peer = "spi"},
    {.Name = "ModuleInfoCorrupted",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x01/0xF5=badcheck*3",
     .Steps = INFO,
     .Next = INFO_SHOWN,
     .Expect = {"^box\\|1\\|TR module information read error\\.$",
                "^after\\|log\\|.*TR module information read error"},
     .Refuse = {"missing or corrupted", "USB device is not connected"},
     .Peer = "spi"},
    // ---- Erase Flash ----------------------------------------------------------------------------
    {.Name = "EraseProgrammerUnpluggedHalfWay",
     .Peers = UNPLUGGED "ORVA_SIM_FAULTS=0x07=disconnect",
     .Steps = ERASE GONE,
     .Next = "",
     .Expect = {LOST_BOX, "^after\\|log\\|.*Erasing Flash error", GONE_SHOWN},
     .Refuse = {"^box\\|1\\|Erasing Flash error", "Erasing: .*OK", GONE_REFUSED}},
    {.Name = "EraseProgrammerSilent",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x07=noreply*2",
     .Steps = ERASE,
     .Next = ERASE,
     .Expect = {LOST_BOX, "^after\\|log\\|.*Erasing Flash error", ERASED},
     .Refuse = {"^box\\|1\\|Erasing Flash error", "^after\\|log\\|.*Erasing: .*OK"},
     .Peer = "spi"},
    // The module stays busy past the polls: the programmer answered, so the erase's own error.
    {.Name = "EraseModuleBusy",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x07=busy:80",
     .Steps = ERASE,
     .Next = ERASE,
     .Expect = {"^box\\|1\\|Erasing Flash error\\.$", ERASED},
     .Refuse = {"USB device is not connected", "^after\\|log\\|.*Erasing: .*OK"},
     .Peer = "spi"},
    {.Name = "EraseVerificationMismatch",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x01/0xFC=readback",
     .Steps = ERASE,
     .Next = ERASE,
     .Expect = {"^box\\|1\\|Flash program memory content verification error occurred",
                "^after\\|log\\|.*Flash verification error", ERASED},
     .Refuse = {"^after\\|log\\|.*Erasing: .*OK"},
     .Peer = "spi"},
    {.Name = "EraseCancelledAtOnce",
     .Peers = "",
     .Steps = ERASE "click Cancel\n",
     .Next = ERASE,
     .Expect = {"^after\\|log\\|.*Erasing manually aborted", "^box\\|1\\|Erasing manually aborted\\.$",
                ERASED},
     .Refuse = {"^after\\|log\\|.*Erasing: .*OK"},
     .Peer = "prog",
     .Quiet = true},
    // ---- Upload Selected Items (internal EEPROM, then Flash) -----------------------------------
    {.Name = "UploadProgrammerUnpluggedInEeprom",
     .Peers = UNPLUGGED "ORVA_SIM_FAULTS=0x07/0xF3=disconnect",
     .Steps = UPLOAD GONE,
     .Next = "",
     .Expect = {LOST_BOX, "^after\\|log\\|.*Internal EEPROM uploading error", GONE_SHOWN},
     .Refuse = {"Uploading Flash error", "^after\\|log\\|.*Flash verification enabled", "^after\\|upload\\|",
                GONE_REFUSED},
     .Setup = UploadProject},
    {.Name = "UploadProgrammerUnpluggedInFlash",
     .Peers = UNPLUGGED "ORVA_SIM_FAULTS=0x07/0xF6=disconnect",
     .Steps = UPLOAD GONE,
     .Next = "",
     .Expect = {LOST_BOX, "^after\\|log\\|.*Uploading Flash error",
                "^after\\|upload\\|.*main\\.hex \\(only inernal EEPROM\\)$", GONE_SHOWN},
     .Refuse = {"^box\\|1\\|Uploading Flash error", GONE_REFUSED},
     .Setup = UploadProject},
    {.Name = "UploadProgrammerSilent",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x07/0xF6=noreply*2",
     .Steps = UPLOAD,
     .Next = UPLOAD,
     .Expect = {LOST_BOX, "^after\\|log\\|.*Uploading Flash error", UPLOADED},
     .Refuse = {"^box\\|1\\|Uploading Flash error", "^after\\|log\\|.*Flash uploaded"},
     .Peer = "spi",
     .Setup = UploadProject},
    // The programmer leaves a read-back of the internal EEPROM unanswered: no memory is to blame.
    {.Name = "UploadProgrammerSilentInVerification",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x01/0xF0=noreply*2",
     .Steps = UPLOAD,
     .Next = UPLOAD,
     .Expect = {LOST_BOX, "^after\\|log\\|.*Internal EEPROM verification error", UPLOADED},
     .Refuse = {"^box\\|1\\|Internal EEPROM verification error", "^after\\|log\\|.*Flash uploaded"},
     .Peer = "spi",
     .Setup = UploadProject},
    {.Name = "UploadVerificationMismatch",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x01/0xFC=readback",
     .Steps = UPLOAD,
     .Next = UPLOAD,
     .Expect = {"^box\\|1\\|Flash program memory content verification error occurred",
                "^after\\|log\\|.*Flash verification error", UPLOADED},
     .Refuse = {"^after\\|log\\|.*Flash verification .*OK", "USB device is not connected"},
     .Peer = "spi",
     .Setup = UploadProject},
    {.Name = "UploadCancelledAtOnce",
     .Peers = "",
     .Steps = UPLOAD "click Cancel\n",
     .Next = UPLOAD,
     .Expect = {"^after\\|log\\|.*Uploading aborted by user", "^box\\|1\\|Uploading aborted by user\\.$",
                UPLOADED},
     .Refuse = {"^after\\|log\\|.*Flash uploaded", "^after\\|upload\\|"},
     .Peer = "prog",
     .Quiet = true,
     .Setup = UploadProject},
    {.Name = "UploadCancelledHalfWay",
     .Peers = "ORVA_SIM_FAULTS=0x07/0xF6=delay:150*40",
     .Steps = UPLOAD "until ^log\\|.*Internal EEPROM uploaded\nclick Cancel\n",
     .Next = UPLOAD,
     .Expect = {"^after\\|log\\|.*Internal EEPROM uploaded", "^after\\|log\\|.*Uploading aborted by user",
                "^box\\|1\\|Uploading aborted by user\\.$", UPLOADED},
     .Refuse = {"^after\\|log\\|.*Flash uploaded"},
     .Peer = "prog",
     .Quiet = true,
     .Setup = UploadProject},
    // ---- the configuration editor's Download and Upload ----------------------------------------
    {.Name = "ConfigDownloadProgrammerUnplugged",
     .Peers = UNPLUGGED "ORVA_SIM_FAULTS=0x01/0xFC=disconnect",
     .Steps = CONFIG "click Download\nclick Close\n" GONE,
     .Next = "",
     .Expect = {LOST_BOX, "^after\\|log\\|.*TR configuration downloaded error", GONE_SHOWN},
     .Refuse = {"^box\\|1\\|TR configuration download error", GONE_REFUSED}},
    {.Name = "ConfigUploadProgrammerSilent",
     .Peers = VIRTUAL "ORVA_SIM_FAULTS=0x07/0xF6=noreply*2",
     .Steps = CONFIG "click Upload\nclick Close\n",
     .Next = CONFIG "click Upload\nclick Close\n",
     .Expect = {LOST_BOX, "^after\\|log\\|.*TR configuration uploaded error",
                "^next\\|log\\|.*TR configuration uploaded: .* OK"},
     .Refuse = {"^box\\|1\\|TR configuration uploaded error"},
     .Peer = "spi"},
    // ---- the service mode: Connect waits for a module out of reach until the user aborts -------
    {.Name = "ServiceModeConnectAbortedModuleAway",
     .Peers = VIRTUAL "ORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_SERVICE_FAULT=away",
     .Steps = KSM_PAGE "click Connect\n" CONNECT_SENT("1") "click Abort\n",
     .Next = "click Connect\n" CONNECT_SENT("2") "click Abort\n",
     .Expect = {"^after\\|log\\|.*KSM service mode: Communication aborted",
                "^after\\|action\\|ActionKSMConnect\\|on$"},
     .Refuse = {"^after\\|log\\|.*KSM access allowed", "^box\\|[12]\\|"},
     .Peer = "service",
     .Quiet = true},
    // ---- the service mode's backup and restore: the module in service answers one block with an
    // error code or keeps silent half way, the tool's programmer is pulled out half way ----------
    {.Name = "ServiceModeBackupErrorReplyHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=error:5@0106*1",
     .Steps = KSM_CONNECTED "click Backup\n",
     .Next = KSM_BACKUP,
     .Expect = {"^box\\|1\\|KRO error: Incorrect Data length$", KSM_READ_ERROR, KSM_SAVED},
     .Refuse = {"^after\\|log\\|.*Backup data saved"},
     .Peer = "service"},
    {.Name = "ServiceModeBackupModuleSilentHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=away@0106*1",
     .Steps = KSM_CONNECTED "click Backup\n",
     .Next = KSM_BACKUP,
     .Expect = {"^box\\|1\\|KRO error: no response\\.$", KSM_READ_ERROR, KSM_SAVED},
     .Refuse = {"^after\\|log\\|.*Backup data saved"},
     .Peer = "service"},
    // On the real clock: the silent module's wait gives the user the time to reach Abort, after
    // which nothing is said wrong and nothing is asked to be saved.
    {.Name = "ServiceModeBackupAbortedHalfWay",
     .Peers = "ORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_SERVICE_FAULT=away@0106*1",
     .Steps = KSM_CONNECTED "click Backup\n" BACKUP_AT_NODE_BLOCK "click Abort\n",
     .Next = KSM_BACKUP,
     .Expect = {"^after\\|log\\|.*Communication aborted</FONT>$", KSM_SAVED},
     .Refuse = {"^after\\|log\\|.*Backup data saved", "^box\\|[12]\\|"},
     .Peer = "service"},
    {.Name = "ServiceModeBackupToolUnpluggedHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=unplug@0106",
     .Steps = KSM_CONNECTED "click Backup\n" KSM_GONE,
     .Next = "",
     .Expect = {LOST_BOX, KSM_ENDED, GONE_SHOWN},
     .Refuse = {"^after\\|log\\|.*Backup data saved", KSM_READ_ERROR, GONE_REFUSED}},
    {.Name = "ServiceModeRestoreErrorReplyHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=error:5@0107*1",
     .Steps = KSM_CONNECTED KSM_BACKUP KSM_RESTORE,
     .Next = KSM_RESTORE,
     .Expect = {"^box\\|1\\|KRO error: Incorrect Data length$", KSM_RESTORED},
     .Refuse = {"^after\\|log\\|.*Restore network data from"},
     .Peer = "service"},
    {.Name = "ServiceModeRestoreToolUnpluggedHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=unplug@0107",
     .Steps = KSM_CONNECTED KSM_BACKUP KSM_RESTORE KSM_GONE,
     .Next = "",
     .Expect = {LOST_BOX, KSM_ENDED, GONE_SHOWN},
     .Refuse = {"^after\\|log\\|.*Restore network data from", GONE_REFUSED}},
    // ---- the service mode's restore with the module silent half way -----------------------------
    {.Name = "ServiceModeRestoreModuleSilentHalfWay",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=away@0107*1",
     .Steps = KSM_CONNECTED KSM_BACKUP KSM_RESTORE,
     .Next = KSM_RESTORE,
     .Expect = {"^box\\|1\\|KRO error: no response\\.$", KSM_RESTORED},
     .Refuse = {"^after\\|log\\|.*Restore network data from"},
     .Peer = "service"},
    // ---- the service mode's Clone (the MID wizard's KRO Clone) on a module whose OS takes it: the
    // module refuses a node block or keeps silent half way, the tool's programmer is pulled out, the
    // user aborts, closes or escapes the wizard half way. A failed clone leaves the wizard before
    // its transfer with the module's MID as it was, and the next transfer takes the module over. --
    {.Name = "ServiceModeCloneErrorReplyHalfWay",
     .Peers = CLONE_TOOL "ORVA_SIM_SERVICE_FAULT=error:5@0107*1",
     .Steps = CLONE_READY "click Next >\n" CLONE_FAILED_SHOWN,
     .Next = CLONE_AGAIN,
     .Expect = {"^box\\|1\\|KRO error: Incorrect Data length$", CLONE_FAILED, CLONE_DONE},
     .Refuse = {CLONE_REPORTED_DONE},
     .Peer = "service",
     .Setup = WriteServiceCloneFiles},
    {.Name = "ServiceModeCloneModuleSilentHalfWay",
     .Peers = CLONE_TOOL "ORVA_SIM_SERVICE_FAULT=away@0107*1",
     .Steps = CLONE_READY "click Next >\n" CLONE_FAILED_SHOWN,
     .Next = CLONE_AGAIN,
     .Expect = {"^box\\|1\\|KRO error: no response\\.$", CLONE_FAILED, CLONE_DONE},
     .Refuse = {CLONE_REPORTED_DONE},
     .Peer = "service",
     .Setup = WriteServiceCloneFiles},
    // The wizard offers no step on a session its programmer took away, from the failed request on
    // (before the window has noticed the programmer gone); the session's end is told as on the
    // other roads that lose the tool.
    {.Name = "ServiceModeCloneToolUnpluggedHalfWay",
     .Peers = CLONE_TOOL "ORVA_SIM_SERVICE_FAULT=unplug@0107",
     .Steps = CLONE_READY "click Next >\ntext LabelHeader\nenabled Next >\nclick Close\n" KSM_GONE,
     .Next = "",
     .Expect = {LOST_BOX, KSM_ENDED, GONE_SHOWN, "^text\\|LabelHeader\\|KRO Clone - step 3 of 5$",
                "^enabled\\|Next >\\|no$"},
     .Refuse = {CLONE_REPORTED_DONE, GONE_REFUSED},
     .Setup = WriteServiceCloneFiles},
    // On the real clock: the silent module's wait gives the user the time to reach Abort.
    {.Name = "ServiceModeCloneAbortedHalfWay",
     .Peers = CLONE_REAL_TOOL "ORVA_SIM_SERVICE_FAULT=away@0107*1",
     .Steps = CLONE_READY "click Next >\n" CLONE_AT_NODE_BLOCK "click Abort\n" CLONE_FAILED_SHOWN,
     .Next = CLONE_AGAIN,
     .Expect = {"^after\\|log\\|.*KSM service: Communication aborted</FONT>$", CLONE_FAILED, CLONE_DONE},
     .Refuse = {CLONE_REPORTED_DONE, "^box\\|[12]\\|"},
     .Peer = "service",
     .Setup = WriteServiceCloneFiles},
    CLONE_LEFT_HALF_WAY("ServiceModeCloneEscapedHalfWay", "press Escape"),
    CLONE_LEFT_HALF_WAY("ServiceModeCloneClosedHalfWay", "click Close"),
    // ---- the MID scan: the tool's programmer pulled out as the scan starts, or not answering ----
    {.Name = "MIDScanToolUnplugged",
     .Peers = KSM_TOOL "ORVA_SIM_SERVICE_FAULT=unplug@eeee0000",
     .Steps = KSM_PAGE "click Scan MID\n" KSM_GONE,
     .Next = "",
     .Expect = {LOST_BOX, GONE_SHOWN},
     .Refuse = {GONE_REFUSED}},
    {.Name = "MIDScanToolSilent",
     .Peers = KSM_TOOL "ORVA_SIM_FAULTS=0x01/0xF0=noreply",
     .Steps = KSM_PAGE "click Scan MID\n",
     // The next scan hears the modules on the air.
     .Next = "click Scan MID\nuntil ^midscan\\|list\\|([2-9]|[1-9][0-9]+)$\n"
             "until ^midscan\\|log\\|([2-9]|[1-9][0-9]+)$\nclick Stop\nrow 2\n",
     .Expect = {LOST_BOX, "^row\\|2\\|"},
     .Refuse = {},
     .Peer = "service"},
};

// The unity build compiles this file with others: its road words end here.
#undef VIRTUAL
#undef INFO
#undef INFO_SHOWN
#undef ERASE
#undef UPLOAD
#undef CONFIG
#undef LOST_BOX
#undef GONE
#undef UNPLUGGED
#undef KSM_GONE
#undef GONE_SHOWN
#undef GONE_REFUSED
#undef KSM_TOOL
#undef KSM_PAGE
#undef KSM_CONNECTED
#undef KSM_BACKUP
#undef CONNECT_SENT
#undef BACKUP_AT_NODE_BLOCK
#undef KSM_RESTORE
#undef KSM_READ_ERROR
#undef KSM_ENDED
#undef KSM_SAVED
#undef KSM_RESTORED
#undef CLONE_TOOL
#undef CLONE_REAL_TOOL
#undef CLONE_READY
#undef CLONE_WIZARD
#undef CLONE_FAILED_SHOWN
#undef CLONE_FAILED
#undef CLONE_AT_NODE_BLOCK
#undef CLONE_AGAIN
#undef CLONE_DONE
#undef CLONE_REPORTED_DONE
#undef CLONE_LEFT_HALF_WAY
#undef ERASED
#undef UPLOADED

} // namespace

INSTANTIATE_TEST_SUITE_P(Module, FaultRoad, ::testing::ValuesIn(kModuleRows), RowName);

} // namespace faultroads
