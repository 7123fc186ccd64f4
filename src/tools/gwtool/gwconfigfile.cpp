/*
 * Stores a gateway's configuration bytes in an INI file and reads them back. A save blanks the
 * login elements, works out the check byte over the result and writes both as one binary value
 * beside type, ID and version. An open tests identity, presence, length and check byte in that
 * order. The faults thrown on the way meet in one catch that picks the message, and the caller's
 * image is assigned only after the last test.
 */
#include "tools/gwtool/gwconfigfile.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "tools/gwtool/gwconfig.h"
#include "tools/gwtool/gwvalues.h"

#include <QDateTime>
#include <QFileInfo>

using enum TGWElementKind;

namespace {

// Config means another type or version, Crc missing or damaged content, and Other a file that does
// not load, does not decode or is too short. The catch turns each into its own message.
enum class TOpenFault { Config, Crc, Other };

// `image` is taken by value, so blanking leaves the caller's bytes alone.
QByteArray Blanked(const TGWConfig& model, QByteArray image) {
    ZeroElement(image, model.Find(401));
    ZeroElement(image, model.Find(402));
    return image;
}

} // namespace

// The bytes 01 02 give 0x5F ^ 0x01 = 0x5E, then 0x5E ^ 0x02 = 0x5C. Empty input gives 0x5F.
uint8_t GWConfigCheckByte(const QByteArray& bytes) {
    uint8_t x = 0x5F;
    for (char c : bytes)
        x ^= uint8_t(c);
    return x;
}

bool GWImageHoldsSecrets(const TGWConfig& model, const QByteArray& image) {
    for (const auto& [id, e] : model.Element) {
        if (e.Kind != ConfigEditPwd || (id >= 401 && id <= 404))
            continue;
        // One non-zero byte is enough to count as a secret; an element with no bytes compares 0
        // with 0 and does not count.
        if (ElementBytes(image, e).count('\0') != ElementBytes(image, e).size())
            return true;
    }
    return false;
}

bool SaveGWConfigFile(const QString& fileName, const TGWFileIdentity& id, const TGWConfig& model,
                      const QByteArray& image) {
    const QByteArray data = Blanked(model, image);
    // Earlier content of the file (other sections) is dropped: the file holds this gateway only.
    TMemIniFile ini;
    ini.SetFileName(fileName);
    ini.SetPrivate(true);
    const QString section = DeviceTypeToStr(uint8_t(id.Type));
    ini.WriteString(section, QStringLiteral("Created"),
                    QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    // Padded to three decimal digits: type 8 is written as 008.
    ini.WriteString(section, QStringLiteral("Type"),
                    QStringLiteral("%1").arg(id.Type, 3, 10, QLatin1Char('0')));
    ini.WriteString(section, QStringLiteral("ID"), id.ID);
    ini.WriteString(section, QStringLiteral("Version"),
                    QStringLiteral("%1").arg(id.Version, 3, 10, QLatin1Char('0')));
    // The check byte covers the blanked bytes and goes last, where the open expects it at index
    // `configSize`.
    ini.WriteBinary(section, QStringLiteral("Data"), data + QByteArray(1, char(GWConfigCheckByte(data))));
    if (!ini.UpdateFile()) {
        LogToOutput(
            QStringLiteral("<FONT color=\"#D20000\">GW tool: Saving configuration data error </FONT><B>") +
            TextToHTML(fileName) + QStringLiteral("</B>"));
        InfoShow(0, mtError, QStringLiteral("Saving configuration data error."), cbClose, 300, 2);
        return false;
    }
    QString line =
        QStringLiteral("GW tool: Configuration saved: <B>") + TextToHTML(fileName) + QStringLiteral("</B>");
    if (GWImageHoldsSecrets(model, data))
        line += QStringLiteral(" (the file holds the gateway's keys and PINs)");
    LogToOutput(line);
    return true;
}

bool OpenGWConfigFile(const QString& fileName, int type, uint8_t version, int configSize,
                      const TGWConfig& model, QByteArray& image) {
    const auto logFailure = [&fileName] {
        LogToOutput(
            QStringLiteral("<FONT color=\"#D20000\">GW tool: Opening configuration data error </FONT><B>") +
            TextToHTML(fileName) + QStringLiteral("</B>"));
    };
    // A missing file is a failed open like the others: its box and its red line.
    if (!QFileInfo(fileName).isFile()) {
        InfoShow(0, mtError, QStringLiteral("Configuration file does not exist."), cbClose, 300, 2);
        logFailure();
        return false;
    }
    try {
        const TMemIniFile ini(fileName, IniLimit::GatewayConfig);
        if (!ini.IsLoaded())
            throw TOpenFault::Other;
        const QStringList sections = ini.ReadSections();
        if (sections.isEmpty())
            throw TOpenFault::Crc;
        // Only the first section is read. Its name is not compared; the Type value decides whether
        // the file fits.
        const QString s = sections.first();
        if (ini.ReadInteger(s, QStringLiteral("Version"), 0) != version ||
            ini.ReadInteger(s, QStringLiteral("Type"), -1) != type)
            throw TOpenFault::Config;
        if (!ini.ValueExists(s, QStringLiteral("Data")))
            throw TOpenFault::Crc;
        const std::optional<QByteArray> data = ini.ReadBinary(s, QStringLiteral("Data"));
        if (!data)
            throw TOpenFault::Other;
        if (!model.Has(401) || !model.Has(402))
            throw TOpenFault::Crc;
        // One byte more than the configuration is needed for the check byte: with a size of 248
        // the block must hold 249 bytes, and index 248 is the check. Further bytes are ignored.
        if (data->size() < configSize + 1)
            throw TOpenFault::Other;
        QByteArray bytes = data->left(configSize);
        if (GWConfigCheckByte(bytes) != uint8_t(data->at(configSize)))
            throw TOpenFault::Crc;
        // Blanked again after the check, so login bytes present in a file do not reach the caller.
        image = Blanked(model, bytes);
        return true;
    } catch (TOpenFault fault) {
        const QString text =
            fault == TOpenFault::Config
                ? QStringLiteral("Opened file does not contain configuration data for connected device.")
            : fault == TOpenFault::Crc
                ? QStringLiteral("Invalid or corrupted data in the configuration file.")
                : QStringLiteral("Openning configuration data error.");
        InfoShow(0, mtError, text, cbClose, 300, 2);
        logFailure();
        return false;
    }
}
