#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// What the IDE's command line asks for. Each argument is tested on its upper-cased form:
// "CONFIG:<folder>" chooses the definition folder, "USBDEV:<7 or 8 hex digits>" locks the instance
// to one USB device, anything else names a project file (the last one wins).
struct TIDECommandLine {
    bool HasConfig = false;
    QString ConfigFolder; // without a trailing separator
    bool ConfigExists = false;
    bool UsbLocked = false;
    uint32_t UsbID = 0; // the device's 32-bit ID; its top byte is the device type
    QString Project;    // as given, not upper-cased
};

// Reads the arguments (without the program name). folderExists tells whether a folder exists;
// tests give their own.
TIDECommandLine ParseIDECommandLine(const QStringList& args, bool (*folderExists)(const QString&) = nullptr);

// The message for a CONFIG: folder that does not exist.
QString InvalidConfigMessage(const QString& folder);

// The project the start opens: the command line's, else by the start-up setting (2 the last
// project, 3 the default project); empty for none.
QString StartProject(const QString& commandLineProject, uint8_t openProject, const QString& lastProject,
                     const QString& defaultProject);
