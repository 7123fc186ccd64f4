#pragma once

#include <QString>

#include <cstdint>

struct TUpload;

// The value fields of the network pages by their tag: 0 external EEPROM address, 1 length,
// 2 checksum, 4 hardware profile; 3 the node address fields.
enum TValueFieldTag : int {
    vfEEAddress = 0,
    vfLength = 1,
    vfCheckSum = 2,
    vfNodeAddress = 3,
    vfHWPID = 4,
};

// What a field admits: shown digits after "0x", the range, and the multiple its value must be (0: any).
struct TValueFieldRule {
    int Digits = 4;
    uint16_t Min = 0;
    uint16_t Max = 0xFFFF;
    uint8_t Divisor = 0;
};
// The length takes multiples of 20 while the image type is the plug-in.
TValueFieldRule ValueFieldRule(int tag, bool pluginType);

// The check of a field's text when it is left: 0 accepted, 1 no number, 2 not the required multiple.
// A number outside the range becomes the nearer bound; Text is the field's text rewritten ("0x" and
// hexadecimal digits when typed with an "x", else decimal); a refusal has the balloon's title and text.
struct TValueFieldCheck {
    int Result = 0;
    uint16_t Value = 0;
    QString Text;
    QString Title;
    QString Message;
};
TValueFieldCheck CheckValueFieldText(const QString& text, int tag, bool pluginType);
// The balloon's title and text for a refusal (result 1 or 2) of a field.
void ValueFieldRefusalText(int result, int tag, bool pluginType, QString& title, QString& message);

// An accepted address, length or checksum goes into the upload job (other tags change nothing).
void StoreUploadValue(TUpload& upload, int tag, uint16_t value);
