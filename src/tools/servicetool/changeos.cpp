/*
 * Decides whether and how a module's OS can be changed, and runs the change as an ordered list of
 * image files. Over SPI, CheckModuleOS may replace the module's checksum, which NewOSListSPI then
 * uses as its key, so the check has to come first; its clearBelowApplication result feeds
 * SPIChangeImages. For RF programming, a choice from OldOSChoices supplies the checksum for
 * NewOSListRFPGM and the text for RFPGMChangeImages. TOSChangeRun works through the finished list
 * and leaves the upload and the pauses to its caller's functions.
 */
#include "tools/servicetool/changeos.h"

#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "device/devicecommands.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kPatch306 = QStringLiteral("OS/PATCH_3060707_03.orva");
const QString kClearBelowApplication = QStringLiteral("Plug-ins/ClearBelowAPPLICATION.orva");

QString InFolder(const QString& folder, const QString& file) {
    return folder + u'/' + file;
}

// The images of a target: one, or the two parts of a name holding "1of2" (exactly that case); the
// second part's name has every "1of2" in any case replaced.
QStringList TargetParts(const QString& fileName) {
    const QString name = DefinitionFileName(fileName);
    if (!name.contains(QStringLiteral("1of2"), Qt::CaseSensitive))
        return {name};
    // "X_1of2.orva" gives itself and "X_2of2.orva", while "X_1OF2.orva" stays a single image
    // because the test above minds the case.
    return {name, QString(name).replace(QStringLiteral("1of2"), QStringLiteral("2of2"), Qt::CaseInsensitive)};
}

} // namespace

QString OSDisplayText(const QString& os, const QString& build) {
    return os + QStringLiteral(" (") + build + u')';
}

// Byte and checksum must belong together: 0xD476 is known with 0x38 but not with 0x39.
bool KnownOSVariant(uint8_t osB, uint16_t c) {
    if (osB == 0x38)
        return c == 0xD476 || c == 0x233B || c == 0xC58E;
    if (osB == 0x39)
        return c == 0xCD15 || c == 0x1CDA || c == 0xBE2D;
    return false;
}

bool CheckModuleOS(const TORVAOS& orvaOS, TModuleInfo& m, bool forceRM4x, bool& clearBelowApplication) {
    clearBelowApplication = false;
    const bool rm4x = forceRM4x || orvaOS.RM2x.isEmpty();
    const QMap<uint16_t, TListOS>& list = rm4x ? orvaOS.RM4x : orvaOS.RM2x;
    // With no entries there is nothing the module could contradict.
    if (rm4x && list.isEmpty())
        return true;
    for (const TListOS& l : list) {
        // A known variant is matched by version text alone, since its checksum is expected to
        // differ. If no entry has that text, the loop runs out and the module passes with its
        // checksum unchanged.
        if (rm4x && KnownOSVariant(m.OS_B, m.OS_CheckSum)) {
            if (l.OS == m.OS) {
                m.OS_CheckSum = l.CheckSum;
                clearBelowApplication = true;
                // Has to return at once: the test at the top of the loop reads the checksum that
                // was just replaced.
                return true;
            }
            continue;
        }
        // Build and checksum must point to the same entry. A module that shares one of them with
        // an entry but differs in the rest is refused; one that shares neither with any entry
        // passes. A full match does not end the loop, so a later entry can still refuse.
        if (l.OSbuild == m.OS_Build && (l.CheckSum != m.OS_CheckSum || l.OS != m.OS))
            return false;
        if (l.CheckSum == m.OS_CheckSum && (l.OSbuild != m.OS_Build || l.OS != m.OS))
            return false;
    }
    return true;
}

// The series follows from the module's type here, not from a flag as in CheckModuleOS. The result
// points into orvaOS and is valid only while that map lives unchanged.
const TListOS* NewOSListSPI(const TORVAOS& orvaOS, const TModuleInfo& m) {
    const bool newer = m.MType > 7;
    const QMap<uint16_t, TListOS>& series = newer ? orvaOS.RM4x : orvaOS.RM2x;
    const auto it = series.constFind(m.OS_CheckSum);
    // An entry without items offers no target to change to, so it counts as not found.
    if (it == series.cend() || it->Items.isEmpty())
        return nullptr;
    if (!newer && it->OSbuild != m.OS_Build)
        return nullptr;
    return &*it;
}

// No module is at hand to compare a build with, so the checksum alone decides. The pointer leads
// into orvaOS, as in NewOSListSPI.
const TListOS* NewOSListRFPGM(const TORVAOS& orvaOS, bool rm4x, uint16_t checkSum) {
    const QMap<uint16_t, TListOS>& series = rm4x ? orvaOS.RM4x : orvaOS.RM2x;
    const auto it = series.constFind(checkSum);
    return it == series.cend() || it->Items.isEmpty() ? nullptr : &*it;
}

std::vector<TOldOSChoice> OldOSChoices(const TORVAOS& orvaOS, bool rm4x, uint8_t toolVersion,
                                       uint8_t toolOSB) {
    std::vector<TOldOSChoice> out;
    if (!rm4x && toolVersion == 0x12 && !orvaOS.RM2x.isEmpty()) {
        // The oldest tools change only the OS listed with the checksum 0.
        const auto it = orvaOS.RM2x.constFind(0);
        if (it != orvaOS.RM2x.cend())
            out.push_back({OSDisplayText(it->OS, it->OSbuild), 0});
        return out;
    }
    struct TSortItem {
        uint16_t Key;
        int Build;
        const TListOS* Entry;
    };
    std::vector<TSortItem> items;
    // The build is hexadecimal text: "0751" becomes 0x751, so sorting and the limits below compare
    // numbers, not strings.
    const auto build = [](const TListOS& l) { return l.OSbuild.toInt(nullptr, 16); };
    // An empty older list falls through to the newer series, even when rm4x is false.
    if (!rm4x && !orvaOS.RM2x.isEmpty()) {
        for (const TListOS& l : orvaOS.RM2x)
            items.push_back({l.CheckSum, build(l), &l});
    } else {
        if (orvaOS.RM4x.isEmpty())
            return out;
        for (const TListOS& l : orvaOS.RM4x) {
            const int b = build(l);
            // The tool changes only modules whose OS its own module's OS can talk to.
            const bool suits = (toolOSB >= 0x42 && b >= 0x8B8) ||
                               (toolOSB == 0x40 && (b == 0x8B1 || b == 0x8B7)) ||
                               (toolOSB >= 0x37 && toolOSB <= 0x3F && b < 0x8B1);
            if (suits)
                items.push_back({l.CheckSum, b, &l});
        }
    }
    // Stable, so entries with equal builds keep the map's order of ascending keys.
    std::stable_sort(items.begin(), items.end(),
                     [](const TSortItem& a, const TSortItem& b) { return a.Build < b.Build; });
    for (const TSortItem& i : items)
        if (i.Key != 0)
            out.push_back({OSDisplayText(i.Entry->OS, i.Entry->OSbuild), i.Key});
    return out;
}

bool ReadConnectedModule(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& window) {
    // Programming mode ends and the device is given back however the read went.
    struct TRestore {
        TmyUSBDevice& Device;
        TDeviceCommands& Commands;
        TProgrammingHost& Window;
        ~TRestore() {
            Commands.EndProgMode();
            Device.SetManual(false);
            Window.SetBusyCursor(false);
        }
    };
    window.SetBusyCursor(true);
    device.SetManual(true);
    device.WaitCheckInactive();
    TRestore restore{device, commands, window};
    if (!commands.EnterProgMode(true)) {
        window.ShowModuleInfo(false);
        progtext::Error(progtext::ProgModeFailure(device.LinkLost()), 380);
        return false;
    }
    // The wizard decides on the identification it reads here: one left over from another module
    // must never pass for this one, so every failed read is reported and stops the step.
    device.PostAndWait(cmdReadProtectionMID);
    // The order counts: each step runs only if the one before it succeeded, so nothing is shown
    // from a read that failed.
    if (device.ResultLoad() != LOAD_OK || !commands.ReadModuleInfo() || !window.ShowModuleInfo(true)) {
        progtext::LoadErrorBox(device.LinkLost(), QStringLiteral("TR module information read error."), 320);
        return false;
    }
    return true;
}

QString DefinitionFileName(const QString& name) {
    // Backslashes are turned first because Qt takes them as separators only on Windows:
    // "A\B\X.orva" gives "X.orva" everywhere.
    return QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
}

QString RFPGMVariant(const QString& fileName) {
    // Only the last extension goes: "X.1of2.orva" becomes "X.1of2-RFPGM.orva".
    return QFileInfo(fileName).completeBaseName() + QStringLiteral("-RFPGM.orva");
}

std::vector<TOSImage> SPIChangeImages(const QString& folder, const TOSItem& target, uint8_t osB,
                                      bool clearBelowApplication) {
    std::vector<TOSImage> out;
    // At most one plug-in precedes the target, and clearing wins over the patch.
    if (clearBelowApplication)
        out.push_back({InFolder(folder, kClearBelowApplication), TOSImage::PluginInit});
    else if (osB == 0x36)
        out.push_back({InFolder(folder, kPatch306), TOSImage::PluginInit});
    const QStringList parts = TargetParts(target.FileName);
    // Each part but the last is followed by a pause, so the list ends with NoPause.
    for (int i = 0; i < parts.size(); ++i)
        out.push_back({InFolder(folder, QStringLiteral("OS/") + parts[i]),
                       i + 1 < parts.size() ? TOSImage::PluginInit : TOSImage::NoPause});
    return out;
}

std::vector<TOSImage> RFPGMChangeImages(const QString& folder, const TOSItem& target,
                                        const QString& oldOSText) {
    std::vector<TOSImage> out;
    // Compared with the text that OSDisplayText builds; a change of that format would silently
    // drop the patch from the list.
    if (oldOSText == QLatin1String("3.06D (0707)"))
        out.push_back({InFolder(folder, kPatch306), TOSImage::PluginInit});
    const QStringList parts = TargetParts(target.FileName);
    for (int i = 0; i < parts.size(); ++i)
        out.push_back({InFolder(folder, QStringLiteral("OS/") + RFPGMVariant(parts[i])),
                       i + 1 < parts.size() ? TOSImage::PartStart : TOSImage::NoPause});
    return out;
}

QString MissingImage(const std::vector<TOSImage>& images, int from) {
    // A negative start counts as 0 and one past the end finds nothing missing. A folder of the
    // same name does not pass as a file.
    for (size_t i = size_t(std::max(from, 0)); i < images.size(); ++i)
        if (!QFileInfo(images[i].Path).isFile())
            return images[i].Path;
    return QString();
}

QString MissingFileText(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("The file \"") + info.fileName() + QStringLiteral("\" is not installed.\r") +
           QStringLiteral("Copy it into the folder \"") + QDir::toNativeSeparators(info.absolutePath()) +
           QStringLiteral("\" and try again.");
}

void TOSChangeRun::SetImages(std::vector<TOSImage> images) {
    FImages = std::move(images);
    FNext = 0;
}

bool TOSChangeRun::Run(const std::function<bool(const QString&)>& upload,
                       const std::function<void(TOSImage::TPause)>& pause) {
    // The position is a member so that Next() can tell the callbacks which image is in hand;
    // during a pause it is still the one just written. The callbacks must not call SetImages, as
    // `image` refers into the list.
    for (; FNext < int(FImages.size()); ++FNext) {
        const TOSImage& image = FImages[size_t(FNext)];
        if (!upload(image.Path)) {
            // The images written so far are no finished change: a new run sends them all again.
            FNext = 0;
            return false;
        }
        // The pause function may be left empty, but upload must be set, since it is called without
        // a test.
        if (image.Pause != TOSImage::NoPause && pause)
            pause(image.Pause);
    }
    FNext = 0;
    return true;
}
