#pragma once

#include <QString>

#include <functional>

class TMemIniFile;
struct TTransportLists;

// The settings file "ORVA_IDE.idecnfg" in the program's folder "ORVA IDE4" under the common
// application-data folder. The file is read whole, changed in memory and written back whole
// through a temporary file, so a failed save keeps the old file. Keys and sections the program
// does not write are kept. Passwords never reach the file: their keys stay, empty, and the
// passwords go to the secret store.
class TSetupIDEFile {
public:
    static QString DefaultDataPath(); // ends in a separator
    static QString FileName();        // the settings file in SetupIDE.DataPath
    static bool Exists();

    // Reads the options and the recent-project list into SetupIDE and creates the objects of
    // the start: the current project, the hardware tables, the version lists, and the firmware,
    // marker and user-gateway definitions (the user gateways go to the UDP transport's list).
    static void LoadIDEsetup(TTransportLists& lists);
    // Reads [Devices], [Clouds], [UDPMode], [UDP] and [COM]. Damaged entries are skipped.
    static void LoadDevices(TTransportLists& lists);
    // Reads [GW] into SetupIDE.GWUserName. Damaged entries are skipped.
    static void LoadGWUserName();
    // Writes the whole settings file; reports "Error writing to ORVA_IDE.idecnfg!" and returns
    // false when it cannot be written.
    static bool SaveIDEsetup(const TTransportLists& lists);

    // Puts the path at the head of the recent-project list (an entry already there moves up, the
    // tenth falls off) and refreshes; a path already first changes nothing. Paths compare exactly.
    static void AddProjectRecent(const QString& projectPath);
    // Sets each recent entry's Available flag from the disk, then lets the main window rebuild the
    // menu and home-page list through OnProjectRecentChanged.
    static void UpdateProjectRecent();
    // Removes recent entry `index` (1 to 10): the later entries move up a place and the tenth is
    // emptied; then refreshes. An index out of range changes nothing.
    static void RemoveProjectRecent(int index);
    // Empties every recent entry of this program and refreshes; other programs' lists stay.
    static void ClearProjectRecent();
    static inline std::function<void()> OnProjectRecentChanged;

    // True when the text is not empty and holds hexadecimal digits only.
    static bool CheckCharHEX(const QString& text);

    // The program's folder, ending in a separator: the default of several folders.
    static QString ProgramDir();
};
