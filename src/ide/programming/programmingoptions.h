#pragma once

#include <QString>

struct TEraseMask;
struct TProgMask;
class TProject;

// The project's programming choices as the Programming menu, its toolbar popups and the project
// properties edit them. Each item carries a tag naming the field it stands for.

// Erase submenu and erase popup: 1 Flash, 2 Extended Flash, 3 internal EEPROM, 4 application
// info, 5 external EEPROM.
bool* EraseMaskField(TEraseMask& mask, int tag);
// Erase Before Upload boxes: 0 Flash, 1 Extended Flash, 2 internal EEPROM, 3 application info,
// 4 external EEPROM.
bool* EraseBeforeField(TEraseMask& mask, int tag);
// Upload submenu: 1 Flash, 2 internal EEPROM, 3 plug-ins, 4 TR configuration, 5 external EEPROM.
bool* UploadMenuField(TProgMask& mask, int tag);
// Upload popup: 0 Flash, 1 internal EEPROM, 2 plug-ins, 3 TR configuration, 4 external EEPROM.
bool* UploadPopupField(TProgMask& mask, int tag);

// Stores a check mark into the project's field; true when the field changed (the project is then
// marked modified).
bool SetProjectFlag(TProject& project, bool* field, bool value);

// The extended-Flash erase exists for module types 2 to 12; the external EEPROM for an OS index
// above 5.
bool HasExtendedFlash(int moduleType);
bool HasExternalEeprom(int moduleOS);
// A TR configuration is uploaded to module types 2 to 12 with an OS index of 2 or more.
bool HasTRConfiguration(int moduleType, int moduleOS);

// Erase Before Upload switched: the Extended Flash box is usable only with a ready device and a
// module type that has it; otherwise it is cleared. Returns whether the box is enabled.
bool ApplyEraseBefore(TProject& project, bool on, bool deviceReady);

// Status panel 11's hint title after a verification box changed; image 13 shown when enabled.
QString VerificationHintTitle(const TProject& project, bool* showImage);
