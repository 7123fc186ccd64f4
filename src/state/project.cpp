/*
 * Owns the single project instance and answers questions about its file lists. An entry's Using
 * flag is the source of every selection; the FSelect fields are derived copies that go stale until
 * UpdateSelectFile runs again. Lookups by type go through ListForType, which returns pointers to
 * the project's own members, so callers must not free them.
 */
#include "state/project.h"

TProject* CurrentProject = nullptr;

TProject* CreateCurrentProject() {
    if (!CurrentProject)
        CurrentProject = new TProject;
    return CurrentProject;
}

void FreeCurrentProject() {
    delete CurrentProject;
    // Reset so that a later CreateCurrentProject builds a new project instead of returning the
    // freed one.
    CurrentProject = nullptr;
}

void TProject::Modifi() {
    FModifi = true;
    // Calling an empty std::function throws, and the handler may not be set.
    if (OnSaveEnabled)
        OnSaveEnabled(true);
}

void TProject::ForgetConnectAnnouncements() {
    if (RFProgrammer.Active)
        FViewInfoConnectRFProg = false;
    if (RAKT.Active)
        FViewInfoConnectRAKT = false;
}

namespace {
int32_t FirstUsing(const TListFile& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Using)
            return int32_t(i);
    return -1;
}
} // namespace

int32_t TProject::GetSelectIndexFile(TFileType FileT) {
    const TListFile* list = nullptr;
    if (FileT == ihexFile)
        list = &HexaFile;
    else if (FileT == cnfgFile)
        list = &ConfigFile;
    if (!list)
        return -1;
    IndexFile = int32_t(list->size());
    return FirstUsing(*list);
}

void TProject::UpdateSelectFile() {
    FSelectSourceFileIndex = FirstUsing(SourceFile);
    FSelectHexaFileIndex = FirstUsing(HexaFile);
    FSelectConfigFileIndex = FirstUsing(ConfigFile);
    // Plug-ins allow several selections: Using flags of false, true, true give 1 and 2. Without
    // the clear, old indexes would stay in front.
    FSelectPluginFileIndex.clear();
    for (size_t i = 0; i < PluginFile.size(); ++i)
        if (PluginFile[i].Using)
            FSelectPluginFileIndex.push_back(int32_t(i));
}

PListFile TProject::ListForType(TFileType FileT) {
    switch (FileT) {
    // These four types share one list, so a search for hFile can also match a cFile entry with the
    // same path.
    case cFile:
    case hFile:
    case asmFile:
    case varFile:
        return &SourceFile;
    case ihexFile:
        return &HexaFile;
    case orvaFile:
        return &PluginFile;
    case cnfgFile:
        return &ConfigFile;
    case anyFile:
        return &ImportFile;
    default:
        return nullptr;
    }
}

std::array<PListFile, 5> TProject::Lists() {
    return {&SourceFile, &HexaFile, &PluginFile, &ConfigFile, &ImportFile};
}

bool TProject::SearchFileinProject(const QString& FileName, TFileType TypeF, int32_t& Index) {
    // Set first, so that Index is -1 on both failing returns.
    Index = -1;
    const PListFile list = ListForType(TypeF);
    if (!list)
        return false;
    IndexFile = int32_t(list->size());
    bool found = false;
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].AbsPath == FileName) { // exact, case-sensitive; the last match wins
            Index = int32_t(i);
            found = true;
        }
    }
    return found;
}
