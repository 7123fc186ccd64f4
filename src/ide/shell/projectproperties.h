#pragma once

#include "common/texthelpers.h"
#include "common/typemodule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class TProjectTree;

// The rules behind the Project Properties page and the home page that need no widget: the OS
// choices of a module type, what a change of the module or OS box sets, the web-information pages,
// the enabled build commands, the check of a renamed tree folder and the tree's hints.

// Sub-pages of the properties pager, numbered as ShowProjectProperties takes them.
enum TPropertiesPage : uint8_t {
    ppKeep = 0,
    ppFile = 1,
    ppModule = 2,
    ppBuild = 3,
    ppDebug = 4,
    ppProgramming = 5
};

// The OS box of a module type: the texts offered and the largest OS row. Empty with no maximum for
// a type outside 0 to 12.
struct TModuleOSChoice {
    QStringList Texts;
    std::optional<uint16_t> OSMax;
};
TModuleOSChoice ModuleOSChoice(const QList<TOS>& osTable, int moduleType);
// The OS row a position of the OS box stands for, and the position that shows an OS row (clamped
// to the box).
int ModuleOSFromComboIndex(int moduleType, int comboIndex);
int ComboIndexFromModuleOS(int moduleType, int moduleOS, int itemCount);

// A change of the module box (DeviceChanged) or of the OS box, as the page saw it.
struct TModuleChangeInput {
    bool DeviceChanged = false;
    int ModuleType = 0;    // the module box's position
    int OSIndexBefore = 0; // the OS box's position before any refill
    uint16_t OSMaxBefore = 0;
    uint16_t OSMaxAfter = 0; // after the refill of a module change
    int OSCount = 0;         // entries of the OS box after the refill
    bool AdminMode = false;
};
// What to set: nothing for a type above 12.
struct TModuleChange {
    int OSComboIndex = 0;
    uint16_t ModuleOS = 0;
    bool WebModuleInfoVisible = true;
};
std::optional<TModuleChange> ModuleBoxChange(const TModuleChangeInput& in);

// The web-information buttons by tag (0 module, 1 OS, 2 MCU, 3 KRO guide, 4 compiler vendor); an
// empty address where the module type has no page.
QString WebInfoUrl(int tag, int moduleType);

// Build commands: Build Target and Clean Target need a C source; Build Target + Upload (and its
// popup twin) also a ready device. Remove Item follows the project tree's selection instead.
struct TBuildActionStates {
    bool Build = false;
    bool CleanTarget = false;
    bool BuildUpload = false;
};
TBuildActionStates BuildActionStates(bool hasSources, bool deviceReady);

// The messages a refused folder name gets, in the order shown; empty when the name is accepted.
QStringList FolderRenameErrors(bool nameExists, const QString& text);

// The end of an in-place edit of the focused tree folder's caption: an accepted name that a sibling
// folder already has, or an empty one, is refused with its messages (false). A cancelled edit is
// remembered in treeEditCancelled.
bool EditProjectAfterOperation(const TProjectTree& tree, const QString& text, bool accepted,
                               bool& treeEditCancelled);

// Caption of the protocol node of the project tree.
QString KroNodeCaption(bool on, const QString& versionText);

// Puts the fixed nodes' hints into the tree (Value true) or clears them.
void SetTreeHints(TProjectTree& tree, bool value);

// Build settings page.
inline const QString DefaultCompilerOptions = QStringLiteral("-a -bu -Q -Vn -cif -dc");
// Where the step browse starts: the folder that holds the project folder.
QString StepBrowseFolder(const QString& projectDir);
// The description box keeps at most this many characters.
constexpr int kDescriptionLength = 1024;
