#pragma once

#include "tools/gwtool/gwconfig.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

struct TModuleInfo;
struct TTypeModule;

// An element whose bytes lie outside the data it is read from.
struct TGWDataError {};

// ---- Times in gateway data: six BCD bytes, day, month, year - 2000, hour, minute, second ----

// Each byte read as two decimal digits; empty for a digit above 9 or an impossible date.
std::optional<QDateTime> BcdToDateTime(const uint8_t* six);
// The six bytes that set a gateway's clock.
QByteArray DateTimeToBcd(const QDateTime& t);
uint8_t ToBcd(int value);

QString GWTimeText(const QDateTime& t); // "dd.mm.yyyy hh:mm:ss"

// ---- Configuration bytes <-> element values ----

// The data length of one Rx/Tx log record as an image gives it (elements 105 or 205 by family,
// 64 otherwise, never above 64).
int LogRecordLength(const TGWConfig& config, const QByteArray& image);

// Takes every configuration element's value from the configuration bytes into its record. Throws
// TGWDataError at the first element whose bytes lie outside `image`; the elements before it keep
// their new values.
void RefreshConfigValues(TGWConfig& config, const QByteArray& image);

// The configuration the element values give: `size` bytes, byte 0 the configuration version.
// Passwords (402 to 404) are never written here.
QByteArray BuildConfigImage(const TGWConfig& config, int size, uint8_t version);

// Writes text bytes at an element's place (at most its size; the rest of the element zero).
void PutElementBytes(QByteArray& image, const TElementGWCnfg& e, const QByteArray& bytes);
QByteArray ElementBytes(const QByteArray& image, const TElementGWCnfg& e);
void ZeroElement(QByteArray& image, const TElementGWCnfg* e);

QString IPText(const QByteArray& bytes, int at); // a.b.c.d from the stored bytes, last octet first
void PutIP(QByteArray& image, int at, const QString& text);

// ---- Information texts ----

// What the information texts are formed from besides the model.
struct TGWInfoSources {
    QByteArray InfoData, OnlineData, DeviceImage;
    uint8_t DeviceType = 0;
    QString SN, VerS;
    const TModuleInfo* Module = nullptr;
    const QList<TTypeModule>* ModuleTypes = nullptr;
    QDateTime Now; // PC local time
    QDateTime UtcNow;
};

struct TGWInfoText {
    QString Text;          // empty: the label stays as it is
    bool ClockSet = false; // elements 20, 307: GatewayClockOffsetMs follows the gateway clock
    qint64 GatewayClockOffsetMs = 0;
    bool UtcSet = false; // element 304
    qint64 UtcOffsetMs = 0;
    // Element 28 of the Wi-Fi type: -1 no picture and the caption hidden, else the icon shown.
    int WifiIcon = -1;
    bool WifiPicture = false;
};

// The text of one ConfigText element. Throws TGWDataError when its bytes lie outside the data.
TGWInfoText InfoText(const TGWConfig& config, const TElementGWCnfg& e, const TGWInfoSources& s);

// ---- Rules ----

// The controls the rules switch, found by Tag; a missing control is disabled and ignores changes.
class TGWControls {
public:
    virtual ~TGWControls() = default;
    virtual bool IsControlEnabled(int tag) const = 0;
    virtual void EnableControl(int tag, bool enabled) = 0;
    // The on/off state of an element's control as the rules read it.
    virtual bool GetControlState(int id) const = 0;
};

void ApplyRules(const TGWConfig& config, TGWControls& controls, bool all, int id);

// ---- Editing ----

// The Wi-Fi key edit for a security item (0 open, 1 WEP 64, 2 WEP 128, 3 WPA) and key format (0 hex,
// 1 ASCII).
struct TWifiKeyEdit {
    int MaxLength = 63;
    bool Hex = false;
    QString Hint;
};
TWifiKeyEdit WifiKeyEdit(int security, int format);
// Empty when the key fits the edit's length, else the warning.
QString WifiKeyLengthWarning(const QString& key, int maxLength);
// The key's bytes as the gateway stores them.
QByteArray WifiKeyBytes(const QString& key, bool hex);

// Characters the edits of elements 101 and 111 accept on Ethernet and Wi-Fi gateways.
bool EditCharAccepted(int id, QChar c);

// The number range of an interval edit by its unit (0 and 1 minutes or seconds, 2 hours); false for
// a unit that leaves the range.
bool IntervalRange(int unit, int& minimum, int& maximum);

// The list index of element 505 for a scanned network's security byte.
int SecurityIndex(uint8_t security);

// The upload's password checks: empty when they pass, else the warning and the element whose edit
// shows it (402 old, 403 new, 404 confirmation).
struct TPasswordCheck {
    QString Warning;
    int Element = 0;
};
TPasswordCheck CheckPasswords(const QString& current, const QString& oldPwd, const QString& newPwd,
                              const QString& confirm);

// The login password as compared with the old-password edit: the stored bytes without the zero
// tail, trimmed of blanks and control characters.
QString StoredPassword(const QByteArray& bytes);

// ---- The GSM modem dialogue ----

// The modem line of an online record (from byte 3 to the first zero, CR and LF removed), with PINs and
// other credentials masked.
QString ModemLine(const QByteArray& online);
QString MaskModemLine(const QString& line);
