#pragma once

#include "common/typemcu.h"

#include <QString>

#include <cstdint>
#include <vector>

// The kind of one project item; the ordinal is stored in the project file.
enum TFileType : uint8_t {
    cFile,
    hFile,
    asmFile,
    varFile,
    ihexFile,
    orvaFile,
    prjFile,
    cnfgFile,
    anyFile,
    fFolder,
    cnfgZipFile
};
constexpr int FileTypeCount = cnfgZipFile + 1;

// One project item: a file or a folder of one of the five project lists.
struct TFileInPrj {
    QString Name;        // text shown in the project tree, as a rule the file name
    QString AbsPath;     // absolute path
    QString RelPath;     // path relative to the project file's folder
    QString ArchivePath; // path used when the project file of an archive copy is written
    TFileType FileType = cFile;
    TPICType ProcType = MCUUNKNOWN; // MCU a HEX image is built for; HEX list only
    bool Using = false;             // selected: radio button, or check box for plug-ins
    bool Exists = false;            // the file was found at the last check
    int32_t Parent = -1; // index of the folder entry in the same list that holds the entry, -1 none
    bool Expand = false; // a folder entry is shown expanded

    bool operator==(const TFileInPrj&) const = default;
};

using TListFile = std::vector<TFileInPrj>;
using PListFile = TListFile*;
