#pragma once

#include "common/orvaos.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TDeviceCommands;
class TProgrammingHost;
class TmyUSBDevice;
struct TModuleInfo;

// The OS change's decisions without the wizard's window: whether a module's OS agrees with the OS
// definition, which OS versions are offered, and the images a change uploads in their order.

// "3.07D (0751)".
QString OSDisplayText(const QString& os, const QString& build);

// Builds of OS 3.08 and 3.09 that differ from their listed checksum but are known: such a module is
// re-identified with the listed checksum and has the area below its application cleared first.
bool KnownOSVariant(uint8_t osB, uint16_t checkSum);

// Whether the module's OS (version text, build, checksum) agrees with the definition's list of its
// series (forceRM4x, or an empty older list, takes the newer one). A known variant takes the
// checksum of the entry with its version text and sets clearBelowApplication.
bool CheckModuleOS(const TORVAOS& orvaOS, TModuleInfo& module, bool forceRM4x, bool& clearBelowApplication);

// The entry of the module's present OS in the definition: SPI looks the module's checksum up in its
// series (the older series must also match the build); nullptr when there is none.
const TListOS* NewOSListSPI(const TORVAOS& orvaOS, const TModuleInfo& module);
// RF programming looks up the checksum chosen as the modules' present OS.
const TListOS* NewOSListRFPGM(const TORVAOS& orvaOS, bool rm4x, uint16_t checkSum);

// One choice of the present OS for RF programming.
struct TOldOSChoice {
    QString Text;
    uint16_t CheckSum = 0;
};
// The OSs the modules to be changed may run now, by the tool's version and series and by the OS of
// the tool's own module, ascending by build; empty when none suits.
std::vector<TOldOSChoice> OldOSChoices(const TORVAOS& orvaOS, bool rm4x, uint8_t toolVersion,
                                       uint8_t toolOSB);

// Reads the module on the programmer: programming mode, its MID and identification, then programming
// mode ends again. False (reported) when programming mode failed or the MID or identification could
// not be read or shown.
bool ReadConnectedModule(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& window);

// A file name of the definition as a name inside its folder (folder parts dropped).
QString DefinitionFileName(const QString& name);
// The RF-programming variant of an image file: its name without the extension + "-RFPGM.orva".
QString RFPGMVariant(const QString& fileName);

// One image of a change and the module's pause after it: none, the plug-in initialisation (3 s),
// or the RF-programmed modules' start between the two parts of a target (700 steps of 10 ms).
struct TOSImage {
    enum TPause { NoPause, PluginInit, PartStart };
    QString Path;
    TPause Pause = NoPause;
};

// The images of a change in their order. SPI: "ClearBelowAPPLICATION.orva" for a known variant, or
// the 3.06 patch, then the target (two parts when its name holds "1of2"). RF programming: the 3.06
// patch when the present OS is "3.06D (0707)", then the RF-programming variants of the target.
std::vector<TOSImage> SPIChangeImages(const QString& programFolder, const TOSItem& target, uint8_t osB,
                                      bool clearBelowApplication);
std::vector<TOSImage> RFPGMChangeImages(const QString& programFolder, const TOSItem& target,
                                        const QString& oldOSText);

// The first image from index `from` on whose file is not installed, empty when all are.
QString MissingImage(const std::vector<TOSImage>& images, int from);
// What the user is told of a file of the installation that is missing: its name and the folder
// it belongs in. The images and plug-ins come from the modules' maker and are not shipped.
QString MissingFileText(const QString& path);

// Runs the images of a change in their order. A failed upload stops the run; every run, after a
// failure as after a completed change, starts again from the first image.
class TOSChangeRun {
public:
    void SetImages(std::vector<TOSImage> images);
    const std::vector<TOSImage>& Images() const { return FImages; }
    int Next() const { return FNext; }
    // upload: true when the file was written; pause: the module's pause after an image.
    bool Run(const std::function<bool(const QString& path)>& upload,
             const std::function<void(TOSImage::TPause)>& pause);

private:
    std::vector<TOSImage> FImages;
    int FNext = 0;
};
