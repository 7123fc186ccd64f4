/*
 * Writes and reads backup files of TR modules, an INI layout with a "Backup" heading section
 * followed by a section per module MID, and reads MID files. Block data is packed by EncodeBlocks
 * with a count and a check byte, and DecodeBlocks accepts it back when both agree. LoadBackup
 * chooses a section, checks it against the connected module and leaves a single entry in
 * BackupData, while SaveBackup writes the entries found there and then empties the list. Failures
 * inside are thrown through Fail and turned into dialogs and log lines at the end of each method,
 * so callers see just true or false. The details of the connected module come from the shared
 * BackupEnvironment.
 */
#include "common/htmltext.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "common/texthelpers.h"
#include "platform/regularfile.h"
#include "platform/shellhelpers.h"
#include "project/backupfile.h"
#include "state/project.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// These texts serve as error codes: the catch blocks compare what() with them to choose the dialog
// text. They must stay distinct, and any other text ends in the general message.
const char* const kErrVersion = "Backup Version Error";
const char* const kErrDevice = "Backup Device Error";
const char* const kErrMID = "Backup MID Error";
const char* const kErrCRC = "Backup CRC Error";
const char* const kErrMIDFile = "MID file error";
const char* const kErrMIDFormat = "Format MID file error";
constexpr qint64 kMaxMIDFileSize = 1 << 20;

struct TBackupFail : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const char* what) {
    throw TBackupFail(what);
}

// XOR of the bytes, starting from the seed: 01 02 gives 5F ^ 01 ^ 02 = 5C. Passing a result in as
// the next seed continues the sum over several pieces.
uint8_t CheckByte(const uint8_t* data, size_t size, uint8_t seed = 0x5F) {
    for (size_t i = 0; i < size; ++i)
        seed ^= data[i];
    return seed;
}

// "DataC" / "DataN": the block count, the check byte, then `length` bytes of every block.
QByteArray EncodeBlocks(const std::vector<TBackupBlock>& blocks, int length) {
    // The count is stored in two bytes.
    if (blocks.size() > 0xFFFF)
        Fail("Too many blocks");
    QByteArray out;
    // Low byte first: 300 blocks give 2C 01. The third byte holds the place of the check byte,
    // known after the loop.
    out.append(char(blocks.size() & 0xFF)).append(char(blocks.size() >> 8)).append('\0');
    uint8_t check = 0x5F;
    for (const TBackupBlock& b : blocks) {
        out.append(reinterpret_cast<const char*>(b.data()), length);
        // Carrying the check from block to block gives the same value as one pass over the joined
        // data, which is how DecodeBlocks tests it.
        check = CheckByte(b.data(), size_t(length), check);
    }
    out[2] = char(check);
    return out;
}

// Reads blocks back; the value must hold exactly its count of blocks and the right check byte.
std::vector<TBackupBlock> DecodeBlocks(const std::optional<QByteArray>& value, int length) {
    if (!value || value->size() < 3)
        Fail(kErrCRC);
    const auto* bytes = reinterpret_cast<const uint8_t*>(value->constData());
    const int count = bytes[0] | bytes[1] << 8;
    // Two blocks of 19 bytes need exactly 41 bytes. A file written with the other block length
    // fails here, unless it holds no blocks.
    if (value->size() != 3 + qsizetype(count) * length)
        Fail(kErrCRC);
    if (CheckByte(bytes + 3, size_t(value->size() - 3)) != bytes[2])
        Fail(kErrCRC);
    // Blocks start zeroed, so bytes beyond a short length read as 0.
    std::vector<TBackupBlock> blocks(size_t(count), TBackupBlock{});
    for (int i = 0; i < count; ++i)
        std::copy_n(bytes + 3 + i * length, length, blocks[size_t(i)].begin());
    return blocks;
}

// The module block of a backup lies in blocks 1 and 2 of the coordinator or node data.
void CopyModuleBlock(const std::vector<TBackupBlock>& blocks, std::array<uint8_t, 16>& mid) {
    if (blocks.size() < 3)
        Fail(kErrCRC); // fewer blocks than the module block needs
    // Bytes 14 to 18 of block 1, then 3 to 13 of block 2, make the 16 bytes. Byte 18 is the last
    // of a 19-byte block, so the same offsets work for both block lengths.
    std::copy_n(blocks[1].begin() + 14, 5, mid.begin());
    std::copy_n(blocks[2].begin() + 3, 11, mid.begin() + 5);
}

// Two hexadecimal digits, nothing else.
bool HexPair(QStringView text, uint8_t& value) {
    if (text.size() != 2)
        return false;
    int v = 0;
    for (QChar c : text) {
        // isDigit() also accepts digits of other scripts, hence the ASCII limit.
        const int d = c.isDigit() && c.unicode() < 128             ? c.unicode() - '0'
                      : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                      : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                                                                   : -1;
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    value = uint8_t(v);
    return true;
}

} // namespace

// One instance for the whole program, created on first use. It is returned by reference, so what
// is set through it is what LoadBackup and LoadMID see.
TBackupEnvironment& BackupEnvironment() {
    static TBackupEnvironment environment;
    return environment;
}

// The mask drops bit 7 of the low byte before comparing: 0x0280 counts as 0x0200 and gives 19,
// 0x0380 counts as 0x0300 and gives 49. Saving and loading must agree on this length, as the file
// doesn't store it.
int BackupBlockLength(uint16_t kroVersion) {
    return (kroVersion & 0xFF7F) < 0x300 ? 19 : 49;
}

QString TProject::UpTypeToString(TKROUpload UpType) {
    switch (UpType) {
    case upKRO_HEX:
        return QStringLiteral("Custom KRO Handler");
    case upKRO_ORVA:
        return QStringLiteral("ORVA Plug-in");
    case upKRO_OS:
        return QStringLiteral("ORVA OS Change");
    default:
        return QString();
    }
}

// BackupData must be filled beforehand. It is emptied on success and on a failed write, but kept
// when the user declines to replace an existing file.
bool TProject::SaveBackup(const QString& FileName, bool BackupMID) {
    if (QFileInfo::exists(FileName)) {
        const int answer = InfoShow(0, mtConfirmation,
                                    QStringLiteral("File backup \"") + QFileInfo(FileName).fileName() +
                                        QStringLiteral("\" already exists.\rReplace it?"),
                                    cbYesNo, 380, 1);
        if (answer != 1)
            return false;
    }
    const int length = BackupBlockLength(Terminal.KROVersion);
    bool ok = true;
    try {
        TMemIniFile ini(FileName, IniLimit::NetworkFile);
        // A trial write before anything is cleared, so a file that can't be written is reported
        // while its contents are still there.
        if (!ini.IsLoaded() || !ini.UpdateFile())
            Fail("Cannot write");
        // Without this, sections of modules from the replaced file would remain beside the new
        // ones.
        ini.Clear();
        // Must be the first section written: LoadBackup takes the second one as the first module
        // and counts this one when it looks for several modules.
        ini.WriteString("Backup", "Created",
                        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                            QStringLiteral("  Project: ") + FName + QStringLiteral("  ORVA IDE: ") +
                            ProgramVersionText());
        for (const TBackupData& b : BackupData) {
            ini.WriteString(b.MID, "Device", b.Device);
            ini.WriteString(b.MID, "Version", b.Version);
            // Empty block lists are left out; LoadBackup tests whether the value exists and treats
            // a missing one it needs as corrupted data.
            if (!b.BackupDataC.empty())
                ini.WriteBinary(b.MID, "DataC", EncodeBlocks(b.BackupDataC, length));
            if (!b.BackupDataN.empty())
                ini.WriteBinary(b.MID, "DataN", EncodeBlocks(b.BackupDataN, length));
            if (BackupMID) {
                // The length is given because the second byte is zero and would end a plain C
                // string. 16 as a two-byte count, the check byte and 16 data bytes make the 19
                // bytes LoadBackup expects.
                QByteArray tr("\x10\x00", 2);
                tr.append(char(CheckByte(FBackupDataMID.data(), FBackupDataMID.size())));
                tr.append(reinterpret_cast<const char*>(FBackupDataMID.data()), 16);
                ini.WriteBinary(b.MID, "DataTR", tr);
            } else {
                ini.WriteInteger(b.MID, "Address", b.Address);
            }
        }
        if (!ini.UpdateFile())
            Fail("Cannot write");
    } catch (const std::exception&) {
        Log(QStringLiteral("<FONT color=\"#D20000\">Saving backup data error </FONT><B>") +
            TextToHTML(FileName) + QStringLiteral("</B>"));
        ShowError(QStringLiteral("Saving backup data error."), 300);
        ok = false;
    }
    BackupData.clear();
    return ok;
}

// With KRO set the file must suit the role and version of the connected module; without it the
// Device stored in the file decides which data is read. Cancelling returns false with no error
// message.
bool TProject::LoadBackup(bool KRO, const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) {
        ShowError(QStringLiteral("Backup file does not exist."), 300);
        return false;
    }
    TBackupEnvironment& env = BackupEnvironment();
    const uint16_t protocol = Terminal.KROVersion & 0xFF7F;
    const int length = BackupBlockLength(Terminal.KROVersion);
    const QString sought = env.ModuleMID;
    QString expected;
    bool result = false;
    // Asked when the chosen section belongs to another module than the connected one.
    auto accessPasswordConfirmed = [&] {
        return InfoShow(0, mtConfirmation,
                        QStringLiteral("Opened file does not contain backup data for TR module MID ") +
                            sought +
                            QStringLiteral(
                                ".\rThe restored TR module must contain the same Access Password like "
                                "backed up TR module to\rsuccessfully finish the restore process. Use TR "
                                "Configuration to set Access Password.\rAre you sure the Access "
                                "Password is correct ?"),
                        cbYesNo, 300, 1) == 1;
    };
    try {
        // A confirmation from an earlier load must not carry over to this one.
        env.RestoreConfirmed = false;
        TMemIniFile ini(FileName, IniLimit::NetworkFile);
        const QStringList sections = ini.ReadSections();
        if (!ini.IsLoaded() || sections.isEmpty())
            Fail(kErrCRC);

        if (KRO) {
            // Bit 0 of ServiceFlags stands for coordinator data and bit 1 for node data: 3 expects
            // "CoordinatorNode", 2 expects "Node", and the rest expect "Coordinator". Without KRO
            // the value stays empty until a matching section supplies it.
            if (env.ServiceMode && (env.ServiceFlags & 3) == 3)
                expected = QStringLiteral("CoordinatorNode");
            else if (env.ServiceMode && (env.ServiceFlags & 2))
                expected = QStringLiteral("Node");
            else
                expected = QStringLiteral("Coordinator");
        }

        QString section;
        bool cancelled = false;
        // More than two sections means the heading and at least two modules, so there is something
        // to choose from.
        if ((expected == QLatin1String("CoordinatorNode") || expected == QLatin1String("Node")) &&
            sections.size() > 2 && protocol >= 0x300) {
            QList<TBackupChoice> rows;
            // The heading section has no Device value, so this filter drops it along with modules
            // of another role.
            for (const QString& s : sections)
                if (ini.ReadString(s, "Device", QString()) == expected)
                    rows.append({ini.ReadString(s, "Address", QString()), s});
            std::sort(rows.begin(), rows.end(),
                      [](const TBackupChoice& a, const TBackupChoice& b) { return a.MID < b.MID; });
            // No chooser and an empty answer both count as cancelling.
            section = env.ChooseBackup ? env.ChooseBackup(rows, sought) : QString();
            if (section.isEmpty())
                cancelled = true;
            else if (section.compare(sought, Qt::CaseInsensitive) != 0 && !accessPasswordConfirmed())
                cancelled = true;
        } else {
            for (const QString& s : sections)
                if (s.compare(sought, Qt::CaseInsensitive) == 0) {
                    // Keeps the MID as spelled in the file for the reads below and for the entry.
                    section = s;
                    break;
                }
            if (!section.isEmpty()) {
                const QString device = ini.ReadString(section, "Device", QString());
                if (!KRO)
                    expected = device;
                else if (device != expected)
                    Fail(kErrDevice);
            } else {
                // Below protocol 0x300, data of another module is refused outright instead of
                // asking about the password.
                if (protocol < 0x300)
                    Fail(kErrMID);
                // The heading comes first, so the first module is at position 1.
                if (sections.size() < 2)
                    Fail(kErrCRC);
                // Without the sought MID the wizard's file has no entry to tell what it is for: the
                // identity data of another module is never written into this one.
                section = sections[1];
                // Without KRO, expected is still empty here, so an entry that names a Device is
                // refused.
                if (ini.ReadString(section, "Device", QString()) != expected)
                    Fail(kErrDevice);
                if (!accessPasswordConfirmed())
                    cancelled = true;
            }
        }

        if (!cancelled) {
            if (KRO) {
                const uint8_t major =
                    env.ServiceMode ? env.ServiceVersion : uint8_t(Terminal.KROVersion >> 8);
                const QString version = ini.ReadString(section, "Version", QString());
                bool isHex = false;
                // The part before the dot is read as hexadecimal and compared with the high byte
                // of the version: "3.08" fits 0x0308, and "10.1" means 16. A missing version gives
                // no number and fails.
                const uint value = version.section(u'.', 0, 0).toUInt(&isHex, 16);
                if (!isHex || value != major)
                    Fail(kErrVersion);
            }

            // From here on the earlier BackupData is gone. A decoding error below leaves this
            // entry partly filled, so it counts only when true is returned.
            BackupData.assign(1, TBackupData{});
            TBackupData& entry = BackupData[0];
            entry.MID = section;
            entry.Device = ini.ReadString(section, "Device", QString());
            entry.Version = ini.ReadString(section, "Version", QString());
            // Limited before the cast, which would otherwise turn 300 into 44; it becomes 255. A
            // file without an address gives 0.
            entry.Address = uint8_t(std::clamp(ini.ReadInteger(section, "Address", 0), 0, 255));

            const bool toolActive = RAKT.Active;
            if ((KRO && ((env.ServiceMode && (env.ServiceFlags & 1)) || !toolActive)) ||
                (!KRO && expected == QLatin1String("Coordinator"))) {
                if (!ini.ValueExists(section, "DataC"))
                    Fail(kErrCRC);
                entry.BackupDataC = DecodeBlocks(ini.ReadBinary(section, "DataC"), length);
                // Decoding checks the data first, so FBackupDataMID isn't overwritten from blocks
                // with a wrong check byte.
                CopyModuleBlock(entry.BackupDataC, FBackupDataMID);
            }
            if ((KRO && env.ServiceMode && (env.ServiceFlags & 2)) ||
                (!KRO && expected == QLatin1String("Node"))) {
                if (!ini.ValueExists(section, "DataN"))
                    Fail(kErrCRC);
                entry.BackupDataN = DecodeBlocks(ini.ReadBinary(section, "DataN"), length);
                // When both kinds of data are read, the module block of the node data is the one
                // that stays.
                CopyModuleBlock(entry.BackupDataN, FBackupDataMID);
            }
            if (!KRO && expected == QLatin1String("TR")) {
                const std::optional<QByteArray> tr = ini.ReadBinary(section, "DataTR");
                // The test for a missing value comes before the size, and the size before the
                // first bytes, so nothing is read that isn't there.
                if (!ini.ValueExists(section, "DataTR") || !tr || tr->size() != 19 || (*tr)[0] != 16 ||
                    (*tr)[1] != 0)
                    Fail(kErrCRC);
                const auto* bytes = reinterpret_cast<const uint8_t*>(tr->constData());
                if (CheckByte(bytes + 3, 16) != bytes[2])
                    Fail(kErrCRC);
                std::copy_n(bytes + 3, 16, FBackupDataMID.begin());
            }
            result = true;
        }
    } catch (const std::exception& e) {
        // Exceptions from elsewhere, such as a failed allocation, arrive here too and get the
        // general text.
        const QString what = QString::fromLatin1(e.what());
        QString text;
        if (what == QLatin1String(kErrVersion))
            text =
                QStringLiteral("Opened file does not correspond to the KRO version of connected TR module.");
        else if (what == QLatin1String(kErrDevice))
            text = QStringLiteral("Opened file is not intended for KRO ") + expected;
        else if (what == QLatin1String(kErrMID))
            text = QStringLiteral("Opened file does not contain backup data for TR module MID ") + sought +
                   QStringLiteral(".");
        else if (what == QLatin1String(kErrCRC))
            text = QStringLiteral("Invalid or corrupted data in the backup file.");
        else
            text = QStringLiteral("Openning backup data error.");
        ShowError(text, 300);
        Log(QStringLiteral("<FONT color=\"#D20000\">Opening backup data error </FONT><B>") +
            TextToHTML(FileName) + QStringLiteral("</B>"));
    }
    // Reached after success, cancelling and errors alike, since the catch block lets nothing
    // through. The early return for a missing file skips it.
    if (env.CloseProgress)
        env.CloseProgress();
    return result;
}

// Uses the first line that isn't blank or a comment and ignores what follows. A file without such
// a line gives false with no message.
bool TProject::LoadMID(const QString& FileName) {
    const TBackupEnvironment& env = BackupEnvironment();
    try {
        // A MID file is one line of 72 characters with a few comment lines: a FIFO, a device or
        // anything larger than a comfortable bound is refused rather than read without end.
        QByteArray content;
        if (ReadRegularFile(FileName, kMaxMIDFileSize, content) != TReadFile::Ok)
            Fail("Cannot read");
        // Latin-1 turns each byte into one character, so odd bytes can't change the length checked
        // below; they fail as bad digits instead.
        const QStringList lines = QString::fromLatin1(content).split(QRegularExpression("\r\n|\r|\n"));
        QString data;
        bool found = false;
        for (const QString& line : lines) {
            const QString text = line.trimmed();
            if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u'$') || text.startsWith(u';'))
                continue;
            data = text;
            found = true;
            break;
        }
        if (!found)
            return false;
        // The last dot may be missing: 23 groups of 3 and one of 2 make 71.
        if (data.size() == 71)
            data.append(u'.');
        // Exactly 24 groups of two hexadecimal digits, each followed by ".".
        if (data.size() != 72)
            Fail(kErrMIDFormat);
        std::array<uint8_t, 24> bytes{};
        for (int g = 0; g < 24; ++g) {
            // Group 2, for example, has its digits at 6 and 7 and its dot at 8.
            if (!HexPair(QStringView(data).mid(g * 3, 2), bytes[size_t(g)]) || data[g * 3 + 2] != u'.')
                Fail(kErrMIDFormat);
        }
        // Stored before the MID is compared, because the mismatch message shows the bytes from
        // here. After a false result it may therefore hold another module's data.
        FCloneDataMID = bytes;

        bool match = true;
        if (env.ServiceMode) {
            // ServiceMID has the same byte order as the file, so it is compared straight.
            for (int i = 0; i < 4; ++i)
                match = match && FCloneDataMID[size_t(20 + i)] == env.ServiceMID[size_t(i)];
        } else {
            const QString mid = env.ModuleMID;
            // The MID text starts with the highest byte, while the file has it last: "8100A1B2"
            // needs byte 23 = 81, 22 = 00, 21 = A1 and 20 = B2. A text of another length, such as
            // an empty one, counts as a mismatch.
            match = mid.size() == 8;
            for (int i = 0; match && i < 4; ++i) {
                uint8_t value = 0;
                match =
                    HexPair(QStringView(mid).mid(i * 2, 2), value) && value == FCloneDataMID[size_t(23 - i)];
            }
        }
        if (!match)
            Fail(kErrMIDFile);
        return true;
    } catch (const std::exception& e) {
        const QString what = QString::fromLatin1(e.what());
        if (what == QLatin1String(kErrMIDFile)) {
            // Printed from byte 23 down to 20, so it reads like the MID text of the module. A
            // mismatch is shown to the user but not logged.
            ShowError(QStringLiteral("This file is intended only for TR module with MID: ") +
                          UpperHex(FCloneDataMID[23], 2) + UpperHex(FCloneDataMID[22], 2) +
                          UpperHex(FCloneDataMID[21], 2) + UpperHex(FCloneDataMID[20], 2),
                      340);
            return false;
        }
        if (what == QLatin1String(kErrMIDFormat))
            ShowError(QStringLiteral("Invalid or corrupted data in the MID file."), 340);
        else
            ShowError(QStringLiteral("Openning MID data error."), 300);
        Log(QStringLiteral("<FONT color=\"#D20000\">Opening MID data error </FONT><B>") +
            TextToHTML(FileName) + QStringLiteral("</B>"));
        return false;
    }
}
