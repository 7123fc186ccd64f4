/*
 * Maps a module type and a position of the OS box to a row of the OS table and back, and holds
 * small rules for build commands, web addresses, folder names, tree hints and the browse folder.
 * The OS functions share OSRange, whose first row is the offset between position and row;
 * ModuleBoxChange repeats these offsets as the literals 0, 1 and 7, so both must change together.
 * No state is kept here.
 */
#include "ide/shell/projectproperties.h"

#include "common/messagesink.h"
#include "project/projecttree.h"

#include <QDir>

#include <algorithm>

namespace {

// First OS row offered and the row of the last entry, by module series.
struct TOSRange {
    int First;
    int Last;
};

// The ranges overlap: rows 7 and 8 belong to types 2 to 7 and also to types 8 to 12, so a row
// alone does not tell the module type. Other types, negative ones included, get no range.
std::optional<TOSRange> OSRange(int moduleType) {
    if (moduleType == 0 || moduleType == 1)
        return TOSRange{0, 0};
    if (moduleType >= 2 && moduleType <= 7)
        return TOSRange{1, 8};
    if (moduleType >= 8 && moduleType <= 12)
        return TOSRange{7, 12};
    return std::nullopt;
}

const QString kSite = QStringLiteral("https://www.orva-ide.example/");

} // namespace

TModuleOSChoice ModuleOSChoice(const QList<TOS>& osTable, int moduleType) {
    TModuleOSChoice choice;
    const std::optional<TOSRange> range = OSRange(moduleType);
    if (!range)
        return choice;
    // A table shorter than the range cuts the texts but not the maximum: with five rows, type 2
    // offers rows 1 to 4 while OSMax is still 8.
    for (int row = range->First; row <= range->Last && row < osTable.size(); ++row)
        choice.Texts << osTable[row].Text;
    choice.OSMax = uint16_t(range->Last);
    return choice;
}

int ModuleOSFromComboIndex(int moduleType, int comboIndex) {
    const std::optional<TOSRange> range = OSRange(moduleType);
    return range ? comboIndex + range->First : comboIndex;
}

int ComboIndexFromModuleOS(int moduleType, int moduleOS, int itemCount) {
    const std::optional<TOSRange> range = OSRange(moduleType);
    const int index = range ? moduleOS - range->First : 0;
    // Row 9 of type 10 gives 9 - 7 = 2. A row below the range ends at 0, one beyond the box at its
    // last entry; the inner max keeps the upper bound at 0 for an empty box, as clamp needs bounds
    // in order.
    return std::clamp(index, 0, std::max(0, itemCount - 1));
}

std::optional<TModuleChange> ModuleBoxChange(const TModuleChangeInput& in) {
    // A module change that leaves the maximum the same keeps the chosen position; only a different
    // maximum moves it.
    const bool listChanged = in.DeviceChanged && in.OSMaxAfter != in.OSMaxBefore;
    const int last = std::max(0, in.OSCount - 1);
    TModuleChange c;
    const int t = in.ModuleType;
    if (t == 0 || t == 1) {
        c.OSComboIndex = listChanged ? last : in.OSIndexBefore;
        // A box without a selection, position -1, counts as position 0 for the row, while
        // OSComboIndex keeps the -1.
        c.ModuleOS = uint16_t(std::max(0, c.OSComboIndex));
    } else if (t >= 2 && t <= 7) {
        // Position 7 plus the offset 1 is row 8, the end of this series' range; OSCount plays no
        // part here.
        c.OSComboIndex = listChanged ? 7 : in.OSIndexBefore;
        c.ModuleOS = uint16_t(std::max(0, c.OSComboIndex) + 1);
        c.WebModuleInfoVisible = t != 3;
    } else if (t >= 8 && t <= 12) {
        c.OSComboIndex = listChanged ? last : in.OSIndexBefore;
        // For type 10, position 3 gives row 10 in either mode, position 4 gives 11 in admin mode
        // but 12 in user mode, and position 5 gives 12 in both.
        int os = std::max(0, c.OSComboIndex) + 7;
        // The user mode skips one OS row above position 3; the last position would then name a row
        // past the OS table, so it stays on the last row.
        if (!in.AdminMode && c.OSComboIndex > 3)
            os = std::min(os + 1, 12);
        c.ModuleOS = uint16_t(os);
    } else {
        return std::nullopt;
    }
    return c;
}

QString WebInfoUrl(int tag, int moduleType) {
    switch (tag) {
    case 0: {
        static const char* const models[] = {"rm-21",   "rm-22b", "rm-21", nullptr, "rm-23", "rm-24", "rm-25",
                                             "rm-27-j", "rm-41",  "rm-44", "rm-45", "rm-46", "rm-47"};
        // The range is tested first because the type indexes the array; type 3 has a null entry
        // and so no page.
        if (moduleType < 0 || moduleType > 12 || !models[moduleType])
            return QString();
        return kSite + QStringLiteral("products/") + QString::fromLatin1(models[moduleType]);
    }
    case 1:
        return kSite + QStringLiteral("download/orva-os");
    case 2:
        if (moduleType == 0 || moduleType == 1)
            return QStringLiteral("https://www.microchip.com/en-us/product/PIC16F886");
        if (moduleType >= 2 && moduleType <= 12)
            return QStringLiteral("https://www.microchip.com/en-us/product/PIC16F1938");
        return QString();
    case 3:
        return kSite + QStringLiteral("download/kro-technical-guide");
    case 4:
        return QStringLiteral("https://www.bknd.com/");
    default:
        return QString();
    }
}

TBuildActionStates BuildActionStates(bool hasSources, bool deviceReady) {
    return {hasSources, hasSources, hasSources && deviceReady};
}

QStringList FolderRenameErrors(bool nameExists, const QString& text) {
    QStringList errors;
    if (nameExists)
        errors << QStringLiteral("A folder with the name '") + text +
                      QStringLiteral("' already exists.\rPlease choose another name.");
    if (text.isEmpty())
        errors << QStringLiteral("You must enter name.");
    return errors;
}

bool EditProjectAfterOperation(const TProjectTree& tree, const QString& text, bool accepted,
                               bool& treeEditCancelled) {
    const TTreeNode* item = tree.FTreeItem;
    // Without a focused item there is nothing to check: the given answer passes through and
    // treeEditCancelled keeps its value.
    if (!item)
        return accepted;
    if (!accepted) {
        treeEditCancelled = true;
        return false;
    }
    treeEditCancelled = false;
    const QStringList errors =
        FolderRenameErrors(tree.FolderNameExists(item->Parent, tree.AbsoluteIndex(item), text), text);
    for (const QString& e : errors)
        InfoShow(0, mtError, e, cbClose, 350, 2);
    return errors.isEmpty();
}

QString KroNodeCaption(bool on, const QString& versionText) {
    return on ? QStringLiteral("<html>KRO version: ") + versionText : QStringLiteral("<html>KRO");
}

void SetTreeHints(TProjectTree& tree, bool value) {
    auto hint = [value](TTreeNode* node, const char* text) {
        if (node)
            node->Hint = value ? QString::fromLatin1(text) : QString();
    };
    TTreeNode* module = tree.Top(TProjectTree::ModuleNode);
    // A missing module node or an index beyond its children gives nullptr, which hint skips.
    const auto child = [module](int i) { return module && i < module->Count() ? module->Child(i) : nullptr; };
    hint(child(TProjectTree::ModuleTypeItem), "Select TR module");
    hint(child(TProjectTree::KroItem), "");
    hint(child(TProjectTree::AutoUploadItem), "Auto upload on programming mode detection");
    hint(child(TProjectTree::RFProgItem), "Wireless upload");
    hint(tree.Top(TProjectTree::SourceRoot), "C files to build");
    hint(tree.Top(TProjectTree::HexRoot), "HEX files to upload");
    hint(tree.Top(TProjectTree::PluginRoot), "ORVA files to upload");
    hint(tree.Top(TProjectTree::ConfigRoot), "TR configuration files to upload");
    tree.Changed();
}

QString StepBrowseFolder(const QString& projectDir) {
    QString dir = QDir::fromNativeSeparators(projectDir);
    // Trailing slashes go first, or the last slash would only end the project folder itself:
    // "C:/Work/Prj/" becomes "C:/Work/Prj" and yields "C:/Work".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // For "/prj" the only slash is the root, and left(0) would return an empty text instead.
    return slash == 0 ? QStringLiteral("/") : dir.left(slash);
}
