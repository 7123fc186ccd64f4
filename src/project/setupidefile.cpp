/*
 * Loads and saves the program's settings, an ini file in which devices, cloud accounts and
 * gateways are binary values under their keys. LoadIDEsetup comes first: it sets the data path,
 * fills the global SetupIDE and loads the firmware table that LoadDevices looks into. SaveIDEsetup
 * rebuilds the list sections from memory, so LoadDevices and LoadGWUserName must have run too, or
 * their entries vanish from the file. Passwords belong in the secret store; a process-wide table
 * of those found as clear text links the decoders, which fill it, with the encoders, which empty
 * it.
 */
#include "project/setupidefile.h"

#include "common/binarystream.h"
#include "common/instancetable.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "common/usergw.h"
#include "platform/appdata.h"
#include "platform/secretstore.h"
#include "state/networksettings.h"
#include "state/project.h"
#include "state/setupide.h"
#include "state/transportlists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

const QString SIDE = QStringLiteral("IDE");
const QString SLog = QStringLiteral("Log");
const QString SProject = QStringLiteral("Project");
const QString SDevices = QStringLiteral("Devices");
const QString SClouds = QStringLiteral("Clouds");
// LoadDevices reads this section, but SaveIDEsetup neither writes nor erases it, so its entries
// outlive a save.
const QString SUDPMode = QStringLiteral("UDPMode");
const QString SUDP = QStringLiteral("UDP");
const QString SCOM = QStringLiteral("COM");
const QString SGW = QStringLiteral("GW");
const QString SProjectRecent = QStringLiteral("ProjectRecent");

// Keys of the passwords in the secret store.
const QString SecretGWTool = QStringLiteral("gateway-tool");
// The keys of accounts and of their gateways both begin with this, so one ForgetClearPasswords
// call covers them. SecretCloudGateway spells the prefix out itself; a change here has to be made
// there as well.
const QString SecretCloudPrefix = QStringLiteral("cloud/");
QString SecretCloud(int32_t account) {
    return SecretCloudPrefix + QString::number(account);
}
// Account 5 with gateway 2000001A gives cloud/5/gateway/2000001A. The account is part of the key,
// so the same gateway under two accounts can have two passwords. Passwords already stored are
// found by this exact form.
QString SecretCloudGateway(int32_t account, const QString& gateway) {
    return QStringLiteral("cloud/%1/gateway/%2").arg(account).arg(gateway);
}

// A password that a file of an older release holds in the clear: the text as the file has it and
// the password it gives.
struct TClearPassword {
    // FileText is uncut, Password is cut to the length of its field: with a limit of 8, abcdefghij
    // gives abcdefgh. A save compares the cut form with the value in memory but puts the full text
    // back.
    QString FileText;
    QString Password;
};

// The clear passwords of the settings file last read, by their key in the secret store. Each stays
// in the file as it was until the store takes it, so none is lost where no store runs.
QHash<QString, TClearPassword>& ClearPasswords() {
    static QHash<QString, TClearPassword> passwords;
    return passwords;
}
// Whether the Output log has said that the file read still holds clear passwords.
bool ClearPasswordsSaid = false;

// Forgets the clear passwords whose key starts with prefix, before their part of the file is read.
void ForgetClearPasswords(const QString& prefix) {
    ClearPasswords().removeIf([&](const auto& entry) { return entry.key().startsWith(prefix); });
}

// A password read from the file (files of older releases hold them in the clear) wins over the
// secret store; a save moves it there.
QString PasswordFromFileOrStore(const QString& fromFile, const QString& secretKey, int maxLength) {
    // An empty field is what a save leaves behind once the store holds the password, so the store
    // is asked.
    if (fromFile.isEmpty())
        return ReadSecret(secretKey).left(maxLength);
    const QString password = fromFile.left(maxLength);
    // FileTextOfPassword looks this record up by the same key; without it a save would write an
    // empty field even if the store had refused the password.
    ClearPasswords().insert(secretKey, TClearPassword{fromFile, password});
    return password;
}

// What a save writes into the file for a password: nothing, unless it is a clear password of the
// file that the secret store does not take (none runs, or it refuses). That one stays as the file
// had it, and the Output log says so once for the file read. A password changed since it was read
// is no longer the file's: its old clear copy is dropped and the new one goes to the store only.
QString FileTextOfPassword(const QString& secretKey, const QString& password) {
    auto& clear = ClearPasswords();
    const auto it = clear.find(secretKey);
    if (it == clear.end())
        return QString();
    // The order of the tests matters. A changed password is not sent to the store here;
    // SaveIDEsetup does that at its end. An unchanged one is sent at once, before the file is
    // written, because the store's answer decides whether the clear text may leave the file.
    if (password != it->Password || WriteSecret(secretKey, password)) {
        clear.erase(it);
        return QString();
    }
    if (!ClearPasswordsSaid) {
        ClearPasswordsSaid = true;
        LogToOutput(
            QStringLiteral("Passwords of an older ORVA_IDE.idecnfg are still stored there in the clear: "
                           "no secret store took them."));
    }
    return it->FileText;
}

// The detour over uint32_t keeps sign bits out of the shift: 0xA1000002, negative as int32_t,
// gives 0xA1 and not 0xFFA1.
uint16_t TopByte(int32_t id) {
    return static_cast<uint16_t>(static_cast<uint32_t>(id) >> 24);
}

// Eight digits in upper case with leading zeros, so 0x1A2B becomes 00001A2B. Used as a key, the
// text goes back to the same id through ReadHexKey.
QString IdText(int32_t id) {
    return QStringLiteral("%1").arg(static_cast<uint32_t>(id), 8, 16, QLatin1Char('0')).toUpper();
}

// quick counts from 1, so 1 to 3 address slots 0 to 2, and other values leave the slots alone. If
// several entries claim a slot, the last one set wins; LoadDevices goes through USB, cloud, UDP
// and then COM. For USB and cloud entries device is an id, for UDP and COM entries it is the key
// in their list.
void SetQuickSlot(uint8_t quick, TDeviceInterface interface, int32_t account, int32_t device,
                  bool keepAccount = false) {
    if (quick < 1 || quick > 3)
        return;
    TQuickDeviceSlot& slot = SetupIDE.QuickDevice[quick - 1];
    slot.Interface = interface;
    if (!keepAccount)
        slot.AccountID = account;
    slot.DeviceID = device;
}

// The character check comes first because toUInt with base 16 would also take a 0x prefix. Up to
// eight digits fit into 32 bits, and FFFFFFFF becomes -1. The check also sorts out other keys of
// the device section, such as GWPWD.
bool ReadHexKey(const QString& key, int32_t& id) {
    if (!TSetupIDEFile::CheckCharHEX(key) || key.size() > 8)
        return false;
    bool ok = false;
    id = static_cast<int32_t>(key.toUInt(&ok, 16));
    return ok;
}

// On failure value is 0, which is a possible key as well, so the result has to be tested before
// value is used.
bool ReadDecimalKey(const QString& key, int32_t& value) {
    bool ok = false;
    value = key.toInt(&ok, 10);
    return ok;
}

// --- USB devices --------------------------------------------------------------------------------

bool DecodeUSBDevice(const QByteArray& bytes, TUSBDeviceInfo& info) {
    TBinaryReader r(bytes);
    const QString alias = r.ReadString().left(12);
    info.Ver_I = r.ReadInt32();
    info.UpdateFW_Ver = r.ReadInt32();
    const uint8_t quick = r.ReadByte();
    info.UpdateFWShow = r.ReadByte();
    info.Lock = r.ReadByte();
    // Bytes after Lock are not looked at, so a longer value still loads.
    if (!r.Ok())
        return false;
    // On failure info may already hold the version numbers, so the caller has to discard it;
    // LoadDevices uses a new object for each key.
    info.Alias.SetText(alias);
    // A number above 3 has no slot. It becomes Quick_No, and the device itself is kept.
    info.QuickDevice = quick <= 3 ? static_cast<TQuick>(quick) : Quick_No;
    return true;
}

// ID, SN and DType are not in the value, since LoadDevices gets them back from the key.
QByteArray EncodeUSBDevice(const TUSBDeviceInfo& info) {
    TBinaryWriter w;
    w.WriteString(info.Alias.Text());
    w.WriteInt32(info.Ver_I);
    w.WriteInt32(info.UpdateFW_Ver);
    w.WriteByte(info.QuickDevice);
    w.WriteByte(info.UpdateFWShow);
    w.WriteByte(info.Lock);
    return w.Bytes();
}

// --- Cloud accounts -----------------------------------------------------------------------------

bool DecodeCloud(const QByteArray& bytes, int32_t key, TCloudInfo& cloud) {
    TBinaryReader r(bytes);
    cloud.Key = key;
    cloud.Server = r.ReadString();
    cloud.Alias = r.ReadString().left(30);
    cloud.Version = r.ReadString();
    cloud.UserName = r.ReadString().left(100);
    const QString password = r.ReadString();
    // One word carries two fields: Mode in the low byte and Flag in bit 8. 0x103 therefore means
    // Mode 3 with Flag set, and EncodeCloud packs the two in the same way.
    const uint32_t modeWord = r.ReadUInt32();
    cloud.Mode = static_cast<uint8_t>(modeWord & 0xFF);
    cloud.Flag = (modeWord & 0x100) != 0;
    cloud.LastCount = r.ReadInt32();
    const int32_t count = r.ReadInt32();
    if (!r.Ok() || count < 0)
        return false;
    // The count is not limited beforehand; one that is too large for the bytes ends at the first
    // gateway that cannot be read in full.
    for (int32_t i = 0; i < count; ++i) {
        TGWInfo gw;
        gw.IDText = r.ReadString().left(8);
        gw.Alias = r.ReadString().left(12);
        const QString gwPassword = r.ReadString();
        gw.State[1] = r.ReadByte();
        gw.State[2] = r.ReadByte();
        gw.QuickDevice = r.ReadByte();
        if (!r.Ok())
            return false;
        bool ok = false;
        gw.ID = static_cast<int32_t>(gw.IDText.toUInt(&ok, 16));
        gw.Type = TopByte(gw.ID);
        // The key is built from the account and the ID text after its cut to eight characters;
        // EncodeCloud arrives at the same key from cloud.Key and gw.IDText.
        gw.Password = PasswordFromFileOrStore(gwPassword, SecretCloudGateway(key, gw.IDText), 8);
        // The layout does not hold these fields, so they read N/A after a load.
        const QString na = QStringLiteral("N/A");
        gw.IP = gw.Registration = gw.PasswordChange = gw.LastCommunication = na;
        gw.Users = QStringList{na};
        cloud.Gateways.insert(gw.ID, gw);
    }
    cloud.Password = PasswordFromFileOrStore(password, SecretCloud(key), 20);
    return true;
}

// Encoding has side effects: FileTextOfPassword may write to the secret store and drop entries
// from the table of clear passwords. The password fields are written even when empty, because
// DecodeCloud finds what follows them by position alone.
QByteArray EncodeCloud(const TCloudInfo& cloud) {
    TBinaryWriter w;
    w.WriteString(cloud.Server);
    w.WriteString(cloud.Alias);
    w.WriteString(cloud.Version);
    w.WriteString(cloud.UserName);
    // The passwords live in the secret store.
    w.WriteString(FileTextOfPassword(SecretCloud(cloud.Key), cloud.Password));
    w.WriteUInt32(uint32_t(cloud.Mode) | (cloud.Flag ? 0x100u : 0u));
    w.WriteInt32(cloud.LastCount);
    w.WriteInt32(static_cast<int32_t>(cloud.Gateways.size()));
    for (const TGWInfo& gw : cloud.Gateways) {
        w.WriteString(gw.IDText);
        w.WriteString(gw.Alias);
        w.WriteString(FileTextOfPassword(SecretCloudGateway(cloud.Key, gw.IDText), gw.Password));
        w.WriteByte(gw.State[1]);
        w.WriteByte(gw.State[2]);
        w.WriteByte(gw.QuickDevice);
    }
    return w.Bytes();
}

// --- UDP gateways -------------------------------------------------------------------------------

bool DecodeUDP(const QByteArray& bytes, TUDPGWInfo& gw) {
    TBinaryReader r(bytes);
    gw.State1 = r.ReadByte();
    gw.Alias = r.ReadString().left(12);
    gw.ID = r.ReadInt32();
    gw.IP = r.ReadString();
    gw.PublicIP = r.ReadString();
    gw.LocalIndex = r.ReadInt32();
    gw.LocalPort = r.ReadInt32();
    gw.RemotePort = r.ReadInt32();
    gw.MAC = r.ReadString();
    gw.RemoteHost = r.ReadString();
    gw.HostName = r.ReadString().left(15);
    gw.FWVersion = r.ReadString();
    gw.OSVersion = r.ReadString();
    gw.WAN = r.ReadBool();
    gw.NameService = r.ReadBool();
    gw.State2 = r.ReadByte();
    // The second state byte carries the broadcast flag of the entry in its lowest bit.
    gw.Broadcast = (gw.State2 & 1) != 0;
    gw.QuickDevice = r.ReadByte();
    gw.Mode = r.ReadByte();
    // UserType is stored only for ids with the top byte 0x20. EncodeUDP has to make the same test,
    // and ID has to be read before this point.
    if (TopByte(gw.ID) == 0x20)
        gw.UserType = r.ReadString().left(12);
    return r.Ok();
}

QByteArray EncodeUDP(const TUDPGWInfo& gw) {
    TBinaryWriter w;
    w.WriteByte(gw.State1);
    w.WriteString(gw.Alias);
    w.WriteInt32(gw.ID);
    w.WriteString(gw.IP);
    w.WriteString(gw.PublicIP);
    w.WriteInt32(gw.LocalIndex);
    w.WriteInt32(gw.LocalPort);
    w.WriteInt32(gw.RemotePort);
    w.WriteString(gw.MAC);
    w.WriteString(gw.RemoteHost);
    w.WriteString(gw.HostName);
    w.WriteString(gw.FWVersion);
    w.WriteString(gw.OSVersion);
    w.WriteBool(gw.WAN);
    w.WriteBool(gw.NameService);
    // Broadcast decides bit 0 and the other bits pass through: State2 0x05 with Broadcast off is
    // written as 0x04. A change to bit 0 of State2 alone is therefore lost.
    w.WriteByte(uint8_t((gw.State2 & ~1u) | (gw.Broadcast ? 1u : 0u)));
    w.WriteByte(gw.QuickDevice);
    w.WriteByte(gw.Mode);
    if (TopByte(gw.ID) == 0x20)
        w.WriteString(gw.UserType);
    return w.Bytes();
}

// --- COM devices --------------------------------------------------------------------------------

bool DecodeCOM(const QByteArray& bytes, TCOMDeviceInfo& dev) {
    TBinaryReader r(bytes);
    dev.State = r.ReadByte();
    dev.Alias = r.ReadString().left(12);
    dev.ID = r.ReadInt32();
    dev.Ver_I = r.ReadInt32();
    dev.QuickDevice = r.ReadByte();
    dev.Port = r.ReadString();
    dev.BaudRate = r.ReadByte();
    dev.StopBits = r.ReadByte();
    dev.DataBits = r.ReadByte();
    dev.Parity = r.ReadByte();
    dev.FlowControl = r.ReadByte();
    const uint8_t protocol = r.ReadByte();
    // pKRO is the highest value accepted; a larger one becomes pNone, so the rest of the entry
    // still loads.
    dev.Protocol = protocol <= pKRO ? static_cast<TCOMProtocol>(protocol) : pNone;
    return r.Ok();
}

QByteArray EncodeCOM(const TCOMDeviceInfo& dev) {
    TBinaryWriter w;
    w.WriteByte(dev.State);
    w.WriteString(dev.Alias);
    w.WriteInt32(dev.ID);
    w.WriteInt32(dev.Ver_I);
    w.WriteByte(dev.QuickDevice);
    w.WriteString(dev.Port);
    w.WriteByte(dev.BaudRate);
    w.WriteByte(dev.StopBits);
    w.WriteByte(dev.DataBits);
    w.WriteByte(dev.Parity);
    w.WriteByte(dev.FlowControl);
    w.WriteByte(dev.Protocol);
    return w.Bytes();
}

// A device the settings lock this instance to is taken in the instance table at once, so that other
// instances and the console tool see it as used and locked before it is even connected.
void LockInstanceDevice(int32_t id) {
    if (!InstanceDevice)
        return;
    // The lock object lives until the function returns, so the four writes below fall under one
    // lock.
    TInstanceTableLock lock;
    InstanceDevice->Used = 1;
    InstanceDevice->Lock = 1;
    InstanceDevice->ID = id;
    InstanceDevice->DType = TopByte(id);
}

} // namespace

QString TSetupIDEFile::ProgramDir() {
    // Ends in a separator, as LoadIDEsetup appends a file name to it directly.
    return QCoreApplication::applicationDirPath() + QDir::separator();
}

QString TSetupIDEFile::DefaultDataPath() {
    return CommonAppDataPath() + QStringLiteral("/ORVA IDE4/");
}

QString TSetupIDEFile::FileName() {
    // The fallback makes this usable before LoadIDEsetup has set DataPath. The file name is
    // appended as it is, so DataPath has to end in a slash.
    const QString dataPath = SetupIDE.DataPath.isEmpty() ? DefaultDataPath() : SetupIDE.DataPath;
    return dataPath + QStringLiteral("ORVA_IDE.idecnfg");
}

bool TSetupIDEFile::Exists() {
    return QFileInfo(FileName()).isFile();
}

// Moves the path to the front and keeps the order of the others: with A, B, C in the list, adding
// C gives C, A, B. Paths are compared as exact text. If the path is in front already, the method
// returns without checking the files again or calling OnProjectRecentChanged.
void TSetupIDEFile::AddProjectRecent(const QString& projectPath) {
    auto& list = SetupIDE.ProjectRecent;
    int found = ProjectRecentCount - 1; // not found: the last entry falls off
    for (int k = 0; k < ProjectRecentCount; ++k) {
        if (list[k].FileName == projectPath) {
            found = k;
            break;
        }
    }
    if (found == 0 && list[0].FileName == projectPath)
        return;
    // Runs from the back to the front, so that an entry is copied on before it is overwritten.
    for (int k = found; k > 0; --k)
        list[k] = list[k - 1];
    list[0] = TFileRecent{projectPath, false};
    UpdateProjectRecent();
}

// index counts from 1, like the keys in the file, and values outside the list are ignored. With
// index 2 the third entry moves to second place, and so on. With index ProjectRecentCount the loop
// does not run and the last entry is just cleared.
void TSetupIDEFile::RemoveProjectRecent(int index) {
    if (index < 1 || index > ProjectRecentCount)
        return;
    auto& list = SetupIDE.ProjectRecent;
    for (int n = index; n < ProjectRecentCount; ++n)
        list[size_t(n - 1)] = list[size_t(n)];
    list[ProjectRecentCount - 1].FileName.clear();
    UpdateProjectRecent();
}

// Clears the names alone; UpdateProjectRecent then sets Available to false, since an empty name is
// not available.
void TSetupIDEFile::ClearProjectRecent() {
    for (TFileRecent& entry : SetupIDE.ProjectRecent)
        entry.FileName.clear();
    UpdateProjectRecent();
}

void TSetupIDEFile::UpdateProjectRecent() {
    // Checks the disk for each entry that has a name. The callback follows after the loop, so it
    // sees the new flags.
    for (TFileRecent& entry : SetupIDE.ProjectRecent)
        entry.Available = !entry.FileName.isEmpty() && QFileInfo(entry.FileName).isFile();
    if (OnProjectRecentChanged)
        OnProjectRecentChanged();
}

bool TSetupIDEFile::CheckCharHEX(const QString& text) {
    if (text.isEmpty())
        return false;
    // The range test has to stand first: isxdigit is defined only for values of an unsigned char
    // and EOF, and a QChar can be larger.
    for (QChar c : text)
        if (c.unicode() > 0x7F || !isxdigit(c.unicode()))
            return false;
    return true;
}

void TSetupIDEFile::LoadIDEsetup(TTransportLists& lists) {
    TSetupIDE& s = SetupIDE;
    // Has to come first, since FileName() on the next line builds on DataPath.
    s.DataPath = DefaultDataPath();
    const TMemIniFile ini(FileName(), IniLimit::Settings);
    const QString program = ProgramDir();

    s.CenterWindow = ini.ReadBool(SIDE, "CenterWindow", true);
    s.Editor = ini.ReadInteger(SIDE, "Editor", 1);
    s.ExternalEditor = ini.ReadString(SIDE, "ExtEditor", QString());
    s.ExternalEditorVS = ini.ReadInteger(SIDE, "ExtEditorVS", 8);
    s.AutoOpenEditor = ini.ReadBool(SIDE, "AutoOpen", false);
    s.MissingFile = ini.ReadBool(SIDE, "MissingFile", true);
    s.ControlFile = ini.ReadBool(SIDE, "ControlFile", true);
    s.WarningRFProg = ini.ReadBool(SIDE, "WarningRFProg", true);
    s.WarningOS = ini.ReadBool(SIDE, "WarningOS", false);
    s.WarningSelect = ini.ReadBool(SIDE, "WarningSelect", true);
    s.WarningErase = ini.ReadBool(SIDE, "WarningErase", true);
    // The key does not match the field's name. SaveIDEsetup uses the same WarningConnectRF key, so
    // the two have to stay in step.
    s.ConnectRFProg = ini.ReadBool(SIDE, "WarningConnectRF", true);
    s.WarningUpload = ini.ReadBool(SIDE, "WarningUpload", true);
    s.ShowHint = ini.ReadBool(SIDE, "ShowHint", true);
    s.HelpLeng = ini.ReadInteger(SIDE, "Help", 0);
    s.IDEUpdate = ini.ReadBool(SIDE, "IDEUpdate", true);
    // The default is the value SetupIDE already has. SaveIDEsetup does not write this key, nor
    // DNSURL, ExtraCOMPorts and TimeOutProg; as it does not erase the IDE section either, these
    // entries stay as the file has them.
    s.UpdateURL = ini.ReadString(SIDE, "UpdateURL", s.UpdateURL);
    // Reset first, so the fallback for DNSURL is that of a fresh object and not the result of an
    // earlier load.
    NetworkSettings = TNetworkSettings{};
    NetworkSettings.DNSURL = ini.ReadString(SIDE, "DNSURL", NetworkSettings.DNSURL);
    // Empty parts are dropped, so A;;B gives two ports and an empty text gives none.
    NetworkSettings.ExtraCOMPorts =
        ini.ReadString(SIDE, "ExtraCOMPorts", QString()).split(u';', Qt::SkipEmptyParts);
    s.Update = ini.ReadInteger(SIDE, "Update", 0);
    s.ORVANews = ini.ReadBool(SIDE, "ORVANews", true);
    s.News = ini.ReadInteger(SIDE, "News", 0);
    // The type check of added files and the help language are not choices the file may change.
    s.ControlFile = true;
    s.HelpLeng = 0;

    s.Compiler = ini.ReadString(SIDE, "Compiler", QString());
    s.CompilerOptions = ini.ReadString(SIDE, "Options", QStringLiteral("-a -bu -Q -Vn -cif -F -eL -dc"));
    s.ShowBuildWindow = ini.ReadInteger(SIDE, "Build", 1);
    s.ClearDebugReset = ini.ReadBool(SIDE, "ClearDebugRes", true);
    s.ClearDebugUpload = ini.ReadBool(SIDE, "ClearDebugUpl", true);
    TSound& snd = s.Sound;
    const QString def = QStringLiteral("Default");
    snd.UploadBeep = ini.ReadBool(SIDE, "BeepUpload", true);
    snd.DebugBeep = ini.ReadBool(SIDE, "BeepDebug", true);
    snd.BuildWarningBeep = ini.ReadBool(SIDE, "BeepBuildW", true);
    snd.BuildErrorBeep = ini.ReadBool(SIDE, "BeepBuildE", true);
    snd.RFConnectBeep = ini.ReadBool(SIDE, "BeepRF", true);
    snd.MessageBeep = ini.ReadBool(SIDE, "BeepMessage", true);
    snd.UploadDefault = ini.ReadBool(SIDE, "SoundUploadD", true);
    snd.DebugDefault = ini.ReadBool(SIDE, "SoundDebugD", true);
    snd.BuildWDefault = ini.ReadBool(SIDE, "SoundBuildWD", true);
    snd.BuildEDefault = ini.ReadBool(SIDE, "SoundBuildED", true);
    snd.RFConnectDefault = ini.ReadBool(SIDE, "SoundRFD", true);
    snd.RFFilterOverflowDefault = ini.ReadBool(SIDE, "SoundRFSD", true);
    snd.UploadWav = ini.ReadString(SIDE, "SoundUpload", def);
    snd.DebugWav = ini.ReadString(SIDE, "SoundDebug", def);
    snd.BuildWWav = ini.ReadString(SIDE, "SoundBuildW", def);
    snd.BuildEWav = ini.ReadString(SIDE, "SoundBuildE", def);
    snd.RFConnectWav = ini.ReadString(SIDE, "SoundRF", def);
    snd.RFFilterOverflowWav = ini.ReadString(SIDE, "SoundRFS", def);
    s.AutoMonitorFile.Active = ini.ReadBool(SIDE, "FileMonitor", false);
    s.AutoMonitorFile.BuildUpload = ini.ReadBool(SIDE, "FileMonitorUpload", false);
    s.AutoMonitorFile.Show = ini.ReadBool(SIDE, "FileMonitorShow", true);
    s.TimeOutProg = ini.ReadInteger(SIDE, "TimeOutProg", 200);
    s.ClipBoardSeparator = ini.ReadInteger(SIDE, "ClipBoardSeparator", 32);
    s.ORVNETNMLog = ini.ReadInteger(SIDE, "ORVNETNMLog", 0);

    s.DMSaveOnlyAlias = ini.ReadBool(SDevices, "SaveOnlyAlias", false);
    // Done before the read, so a password recorded by an earlier load is not taken for one that
    // the file holds now.
    ForgetClearPasswords(SecretGWTool);
    ClearPasswordsSaid = false;
    // Three cases: without the key there is no password, an empty value leads to the secret store,
    // and a text is a clear password. That is why SaveIDEsetup writes the key even when its value
    // is empty.
    s.GWToolPWD = ini.ValueExists(SDevices, "GWPWD")
                      ? PasswordFromFileOrStore(ini.ReadString(SDevices, "GWPWD", QString()), SecretGWTool, 8)
                      : QString();
    const int expand = ini.ReadInteger(SDevices, "Expand", 0xFFFF);
    TDeviceManagerTree& t = s.DeviceManagerTree;
    // The position in this array is the bit number in Expand: bit 0 is Usb, bit 6 is Cloud, bit 8
    // is Com. So 0x41 sets Usb and Cloud alone, and the default 0xFFFF sets all nine. The array in
    // SaveIDEsetup has to keep the same order.
    bool* flags[] = {&t.Usb,      &t.Usb_PK, &t.Usb_GW, &t.Usb_GSM, &t.Usb_Eth,
                     &t.Usb_Wifi, &t.Cloud,  &t.Udp,    &t.Com};
    for (int k = 0; k < 9; ++k)
        *flags[k] = (expand >> k & 1) != 0;

    s.ProjectDir = ini.ReadString(SProject, "Dir", program);
    // The key may be present with an empty value, which the default in the read does not cover.
    // DefaultProject gets the same treatment below.
    if (s.ProjectDir.isEmpty())
        s.ProjectDir = program;
    s.SaveProjektDir = s.ProjectDir;
    s.OpenProjektDir = s.ProjectDir;
    s.LogDir = ini.ReadString(SLog, "Dir", program);
    s.AutoSave = ini.ReadBool(SProject, "AutoSave", false);
    s.AutoSaveDesktop = ini.ReadBool(SProject, "AutoSaveDesktop", false);
    s.AutoSaveEdit = ini.ReadBool(SProject, "AutoSaveEdit", false);
    s.OpenProject = ini.ReadInteger(SProject, "OpenProject", 3);
    s.DefaultProject = ini.ReadString(SProject, "Default", QString());
    if (s.DefaultProject.isEmpty())
        s.DefaultProject = program + QStringLiteral("default.orvaprj");

    // Empty entries close up: the used entries always form the head of the list.
    s.ProjectRecent.fill(TFileRecent{});
    int used = 0;
    // used counts the names taken over: 1=A, 2 empty and 3=B give the list A, B. The files are not
    // looked for here, so Available is not up to date until UpdateProjectRecent runs.
    for (int k = 1; k <= ProjectRecentCount; ++k) {
        const QString name = ini.ReadString(SProjectRecent, QString::number(k), QString());
        if (!name.isEmpty())
            s.ProjectRecent[used++].FileName = name;
    }
    s.ProjectRecentFile = ini.ReadString(SProjectRecent, "File", s.ProjectRecent[0].FileName);

    // The project object has to exist before its two layout streams can be emptied.
    CreateCurrentProject();
    CurrentProject->FLayoutEditStream.clear();
    CurrentProject->FLayoutDebugStream.clear();

    s.KRO.Version = TKRO::KnownVersions();
    const QList<TVersion> firstGatewayVersion{TVersion{QStringLiteral("1.00"), 0x100}};
    s.GWTool = TGWToolVersions{firstGatewayVersion, firstGatewayVersion, firstGatewayVersion};

    s.LoadHWDefinition();
    LoadFirmwareDefinition(s.Firmware, s.PathConfiguration);
    // The callback below adds one entry per definition, so the list is emptied first to keep a
    // second load from adding to the old entries.
    lists.UDPUserInfo.clear();
    LoadUserGWDefinition(s.PathConfiguration,
                         [&lists](const QString& name, const QString& url, const QString& image) {
                             lists.UserInfoAdd(name, url, image);
                         });
    LoadMarkerDefinition(s.Markers, s.PathConfiguration);
    s.AktPages = 0;
}

void TSetupIDEFile::LoadDevices(TTransportLists& lists) {
    const TMemIniFile ini(FileName(), IniLimit::Settings);
    TSetupIDE& s = SetupIDE;
    s.DevicesInfo.clear();
    lists.LockedDevice.reset();

    for (const QString& key : ini.ReadSection(SDevices)) {
        if (key.compare("SaveOnlyAlias", Qt::CaseInsensitive) == 0 ||
            key.compare("Expand", Qt::CaseInsensitive) == 0)
            continue;
        int32_t id = 0;
        if (!ReadHexKey(key, id))
            continue;
        const auto bytes = ini.ReadBinary(SDevices, key);
        TUSBDeviceInfo info;
        // An entry that cannot be decoded is passed over and the others still load. As
        // SaveIDEsetup rebuilds the section from memory, such an entry is gone from the file after
        // the next save.
        if (!bytes || !DecodeUSBDevice(*bytes, info))
            continue;
        info.ID = id;
        info.SN.SetText(key.left(8));
        info.DType = TopByte(id);
        if (info.Lock) {
            // If several devices are marked as locked, the last one read stays in LockedDevice and
            // in the instance table.
            lists.LockedDevice = id;
            LockInstanceDevice(id);
        }
        s.DevicesInfo.insert(id, info);
        // Passing true leaves the slot's AccountID as it was, since a USB device has no account.
        SetQuickSlot(info.QuickDevice, iUSB, 0, id, true);
    }

    lists.CloudsInfo.clear();
    // Has to precede the loop, because DecodeCloud records clear passwords in the table while it
    // runs.
    ForgetClearPasswords(SecretCloudPrefix);
    for (const QString& key : ini.ReadSection(SClouds)) {
        if (key.isEmpty())
            continue;
        // These two keys hold raw bytes and not accounts. They are kept undecoded, and
        // SaveIDEsetup writes them back as they are; a value that cannot be read becomes an empty
        // array.
        if (key.compare("NameH", Qt::CaseInsensitive) == 0 ||
            key.compare("UserH", Qt::CaseInsensitive) == 0) {
            const auto bytes = ini.ReadBinary(SClouds, key);
            (key.compare("NameH", Qt::CaseInsensitive) == 0 ? lists.CloudNameH : lists.CloudUserH) =
                bytes.value_or(QByteArray());
            continue;
        }
        int32_t account = 0;
        const auto bytes = ini.ReadBinary(SClouds, key);
        TCloudInfo cloud;
        // The order of the tests counts: ReadDecimalKey sets account, from which DecodeCloud
        // builds the keys for the secret store, and bytes may be dereferenced only after its own
        // test.
        if (!ReadDecimalKey(key, account) || !bytes || !DecodeCloud(*bytes, account, cloud))
            continue;
        for (const TGWInfo& gw : std::as_const(cloud.Gateways))
            SetQuickSlot(gw.QuickDevice, iCloud, account, gw.ID);
        lists.CloudsInfo.insert(account, cloud);
    }

    lists.UDPModes.clear();
    for (const QString& key : ini.ReadSection(SUDPMode))
        lists.ProtocolAdd(key, ini.ReadInteger(SUDPMode, key, 34));
    // A file without stored modes still yields one, with the same number that serves as the
    // default above.
    if (lists.UDPModes.isEmpty())
        lists.ProtocolAdd(QStringLiteral("ORVA gateway"), 34);

    lists.UDPInfo.clear();
    for (const QString& key : ini.ReadSection(SUDP)) {
        if (key.isEmpty())
            continue;
        if (key.compare("Host", Qt::CaseInsensitive) == 0 || key.compare("MAC", Qt::CaseInsensitive) == 0) {
            const auto bytes = ini.ReadBinary(SUDP, key);
            (key.compare("Host", Qt::CaseInsensitive) == 0 ? lists.UDPHost : lists.UDPMAC) =
                bytes.value_or(QByteArray());
            continue;
        }
        int32_t entry = 0;
        const auto bytes = ini.ReadBinary(SUDP, key);
        TUDPGWInfo gw;
        if (!ReadDecimalKey(key, entry) || !bytes || !DecodeUDP(*bytes, gw))
            continue;
        gw.Key = entry;
        // Connect, IDText, Type and Flag are not part of the stored value. The text and the type
        // follow from ID, and an entry starts out as not connected.
        gw.Connect = false;
        gw.IDText = IdText(gw.ID);
        gw.Type = TopByte(gw.ID);
        gw.Flag = 1;
        // The slot refers to the entry by its key in UDPInfo and not by the gateway's ID; the -1
        // stands where a cloud gateway has its account.
        SetQuickSlot(gw.QuickDevice, iUDP, -1, entry);
        lists.UDPInfo.insert(entry, gw);
    }

    lists.COMInfo.clear();
    for (const QString& key : ini.ReadSection(SCOM)) {
        int32_t entry = 0;
        const auto bytes = ini.ReadBinary(SCOM, key);
        TCOMDeviceInfo dev;
        if (key.isEmpty() || !ReadDecimalKey(key, entry) || !bytes || !DecodeCOM(*bytes, dev))
            continue;
        dev.Key = entry;
        dev.Connect = false;
        dev.IDText = IdText(dev.ID);
        dev.DType = TopByte(dev.ID);
        const auto firmware = s.Firmware.constFind(dev.DType);
        if (firmware != s.Firmware.constEnd() && !firmware->isEmpty()) {
            // A null result means that no firmware is offered, and the version is then 0. A device
            // type without definitions skips this block and keeps the defaults of TCOMDeviceInfo.
            // The table comes from LoadIDEsetup, so a call before that finds no updates.
            const TCfgFirm* offered = OfferedFirmware(*firmware, int(dev.Ver_I), s.PathFirmware);
            dev.UpdateFW = offered != nullptr;
            dev.UpdateFW_Ver = offered ? offered->VerI : 0;
        }
        SetQuickSlot(dev.QuickDevice, iCOM, -1, entry);
        lists.COMInfo.insert(entry, dev);
    }
}

void TSetupIDEFile::LoadGWUserName() {
    const TMemIniFile ini(FileName(), IniLimit::Settings);
    SetupIDE.GWUserName.clear();
    // Keys are gateway ids in hexadecimal, and the value is a single string. Entries with another
    // kind of key or a damaged string are left out.
    for (const QString& key : ini.ReadSection(SGW)) {
        int32_t id = 0;
        const auto bytes = ini.ReadBinary(SGW, key);
        if (!ReadHexKey(key, id) || !bytes)
            continue;
        TBinaryReader r(*bytes);
        const QString name = r.ReadString();
        if (!r.Ok())
            continue;
        SetupIDE.GWUserName.insert(id, TGWUser{id, name});
    }
}

bool TSetupIDEFile::SaveIDEsetup(const TTransportLists& lists) {
    const TSetupIDE& s = SetupIDE;
    // Starts from what the file holds now, so keys that are not written below survive. The list
    // sections are erased before they are written, because entries deleted in memory would
    // otherwise come back at the next load.
    TMemIniFile ini(FileName(), IniLimit::Settings);
    ini.SetPrivate(true);

    ini.WriteBool(SIDE, "CenterWindow", s.CenterWindow);
    ini.WriteInteger(SIDE, "Editor", s.Editor);
    ini.WriteString(SIDE, "ExtEditor", s.ExternalEditor);
    ini.WriteInteger(SIDE, "ExtEditorVS", s.ExternalEditorVS);
    ini.WriteBool(SIDE, "AutoOpen", s.AutoOpenEditor);
    ini.WriteBool(SIDE, "MissingFile", s.MissingFile);
    ini.WriteBool(SIDE, "ControlFile", s.ControlFile);
    ini.WriteBool(SIDE, "WarningRFProg", s.WarningRFProg);
    ini.WriteBool(SIDE, "WarningOS", s.WarningOS);
    ini.WriteBool(SIDE, "WarningSelect", s.WarningSelect);
    ini.WriteBool(SIDE, "WarningConnectRF", s.ConnectRFProg);
    ini.WriteBool(SIDE, "WarningErase", s.WarningErase);
    ini.WriteBool(SIDE, "WarningUpload", s.WarningUpload);
    ini.WriteBool(SIDE, "ShowHint", s.ShowHint);
    ini.WriteInteger(SIDE, "Help", s.HelpLeng);
    ini.WriteBool(SIDE, "IDEUpdate", s.IDEUpdate);
    ini.WriteInteger(SIDE, "Update", s.Update);
    ini.WriteBool(SIDE, "ORVANews", s.ORVANews);
    ini.WriteInteger(SIDE, "News", s.News);
    ini.WriteString(SIDE, "Compiler", s.Compiler);
    ini.WriteString(SIDE, "Options", s.CompilerOptions);
    ini.WriteInteger(SIDE, "Build", s.ShowBuildWindow);
    ini.WriteBool(SIDE, "ClearDebugRes", s.ClearDebugReset);
    ini.WriteBool(SIDE, "ClearDebugUpl", s.ClearDebugUpload);
    const TSound& snd = s.Sound;
    ini.WriteBool(SIDE, "BeepUpload", snd.UploadBeep);
    ini.WriteBool(SIDE, "BeepDebug", snd.DebugBeep);
    ini.WriteBool(SIDE, "BeepBuildW", snd.BuildWarningBeep);
    ini.WriteBool(SIDE, "BeepBuildE", snd.BuildErrorBeep);
    ini.WriteBool(SIDE, "BeepRF", snd.RFConnectBeep);
    ini.WriteBool(SIDE, "BeepMessage", snd.MessageBeep);
    ini.WriteBool(SIDE, "SoundUploadD", snd.UploadDefault);
    ini.WriteBool(SIDE, "SoundDebugD", snd.DebugDefault);
    ini.WriteBool(SIDE, "SoundBuildWD", snd.BuildWDefault);
    ini.WriteBool(SIDE, "SoundBuildED", snd.BuildEDefault);
    ini.WriteBool(SIDE, "SoundRFD", snd.RFConnectDefault);
    ini.WriteBool(SIDE, "SoundRFSD", snd.RFFilterOverflowDefault);
    ini.WriteString(SIDE, "SoundUpload", snd.UploadWav);
    ini.WriteString(SIDE, "SoundDebug", snd.DebugWav);
    ini.WriteString(SIDE, "SoundBuildW", snd.BuildWWav);
    ini.WriteString(SIDE, "SoundBuildE", snd.BuildEWav);
    ini.WriteString(SIDE, "SoundRF", snd.RFConnectWav);
    ini.WriteString(SIDE, "SoundRFS", snd.RFFilterOverflowWav);
    ini.WriteBool(SIDE, "FileMonitor", s.AutoMonitorFile.Active);
    ini.WriteBool(SIDE, "FileMonitorUpload", s.AutoMonitorFile.BuildUpload);
    ini.WriteBool(SIDE, "FileMonitorShow", s.AutoMonitorFile.Show);
    ini.WriteInteger(SIDE, "ClipBoardSeparator", s.ClipBoardSeparator);
    ini.WriteInteger(SIDE, "ORVNETNMLog", s.ORVNETNMLog);

    ini.WriteString(SLog, "Dir", s.LogDir);

    ini.WriteString(SProject, "Dir", s.ProjectDir);
    ini.WriteBool(SProject, "AutoSave", s.AutoSave);
    ini.WriteBool(SProject, "AutoSaveDesktop", s.AutoSaveDesktop);
    ini.WriteBool(SProject, "AutoSaveEdit", s.AutoSaveEdit);
    ini.WriteInteger(SProject, "OpenProject", s.OpenProject);
    ini.WriteString(SProject, "Default", s.DefaultProject);

    ini.EraseSection(SDevices);
    // Written only when set, as a missing key loads as false.
    if (s.DMSaveOnlyAlias)
        ini.WriteBool(SDevices, "SaveOnlyAlias", true);
    // An empty value says the password is in the secret store.
    if (!s.GWToolPWD.isEmpty())
        ini.WriteString(SDevices, "GWPWD", FileTextOfPassword(SecretGWTool, s.GWToolPWD));
    const TDeviceManagerTree& t = s.DeviceManagerTree;
    const bool flags[] = {t.Usb, t.Usb_PK, t.Usb_GW, t.Usb_GSM, t.Usb_Eth, t.Usb_Wifi, t.Cloud, t.Udp, t.Com};
    int expand = 0;
    // Packs the flags by their position in the array: Usb and Cloud alone give 1 + 64 = 0x41, and
    // all nine give 0x1FF.
    for (int k = 0; k < 9; ++k)
        expand |= flags[k] ? 1 << k : 0;
    ini.WriteInteger(SDevices, "Expand", expand);
    for (const TUSBDeviceInfo& info : s.DevicesInfo) {
        // In this mode a device without an alias is not saved at all, so its versions, quick
        // number and lock are not kept either.
        if (s.DMSaveOnlyAlias && info.Alias.IsEmpty())
            continue;
        // LoadDevices takes the key back as both ID and SN and accepts only hexadecimal keys of up
        // to eight characters, so the text used here has to be of that form.
        const QString key = info.SN.IsEmpty() ? IdText(info.ID) : info.SN.Text();
        ini.WriteBinary(SDevices, key, EncodeUSBDevice(info));
    }

    ini.EraseSection(SClouds);
    ini.WriteBinary(SClouds, "NameH", lists.CloudNameH);
    ini.WriteBinary(SClouds, "UserH", lists.CloudUserH);
    for (const TCloudInfo& cloud : lists.CloudsInfo)
        ini.WriteBinary(SClouds, QString::number(cloud.Key), EncodeCloud(cloud));

    ini.EraseSection(SUDP);
    ini.WriteBinary(SUDP, "Host", lists.UDPHost);
    ini.WriteBinary(SUDP, "MAC", lists.UDPMAC);
    for (const TUDPGWInfo& gw : lists.UDPInfo)
        ini.WriteBinary(SUDP, QString::number(gw.Key), EncodeUDP(gw));

    ini.EraseSection(SCOM);
    for (const TCOMDeviceInfo& dev : lists.COMInfo)
        ini.WriteBinary(SCOM, QString::number(dev.Key), EncodeCOM(dev));

    ini.EraseSection(SGW);
    // The eight-digit id is the key that ReadHexKey takes apart in LoadGWUserName, and the value
    // is the one string read there.
    for (const TGWUser& user : s.GWUserName) {
        TBinaryWriter w;
        w.WriteString(user.UserName);
        ini.WriteBinary(SGW, IdText(user.ID), w.Bytes());
    }

    ini.EraseSection(SProjectRecent);
    ini.WriteString(SProjectRecent, "File", s.ProjectRecentFile);
    // Empty places are written too. Place 0 goes to key 1, matching the loop in LoadIDEsetup.
    for (int k = 0; k < ProjectRecentCount; ++k)
        ini.WriteString(SProjectRecent, QString::number(k + 1), s.ProjectRecent[k].FileName);

    // Returning here keeps passwords changed since the load out of the store when the file could
    // not be written.
    if (!ini.UpdateFile()) {
        InfoShow(0, mtError, QStringLiteral("Error writing to ORVA_IDE.idecnfg!"), cbOK, 350, 2);
        return false;
    }

    // The passwords go to the secret store only once the file is written.
    WriteSecret(SecretGWTool, s.GWToolPWD);
    // Covers the passwords that FileTextOfPassword did not send, such as changed or newly entered
    // ones. The keys must be built exactly as in DecodeCloud, or the next load will not find the
    // passwords.
    for (const TCloudInfo& cloud : lists.CloudsInfo) {
        WriteSecret(SecretCloud(cloud.Key), cloud.Password);
        for (const TGWInfo& gw : cloud.Gateways)
            WriteSecret(SecretCloudGateway(cloud.Key, gw.IDText), gw.Password);
    }
    return true;
}
