/*
 * Turns the text of a value field into a checked number for an upload job. CheckValueFieldText
 * takes the field's limits from ValueFieldRule, lets ValidateEditText judge and rewrite a copy of
 * the text, and fetches the wording of a refusal. StoreUploadValue checks nothing itself, so a
 * caller looks at Result first.
 */
#include "network/valuefieldcheck.h"

#include "common/texthelpers.h"
#include "state/orvnetmap.h"

TValueFieldRule ValueFieldRule(int tag, bool pluginType) {
    TValueFieldRule r;
    switch (tag) {
    case vfEEAddress:
        r.Divisor = 64;
        break;
    case vfLength:
        r.Divisor = pluginType ? 20 : 64;
        break;
    case vfNodeAddress:
        r.Digits = 2;
        r.Min = 1;
        r.Max = 239;
        break;
    // The checksum and the hardware profile keep the defaults: four digits, 0 to 0xFFFF, any
    // multiple.
    default:
        break;
    }
    return r;
}

TValueFieldCheck CheckValueFieldText(const QString& text, int tag, bool pluginType) {
    const TValueFieldRule rule = ValueFieldRule(tag, pluginType);
    TValueFieldCheck c;
    c.Text = text;
    c.Result = ValidateEditText(c.Text, rule.Digits, rule.Min, c.Value, rule.Divisor, rule.Max);
    ValueFieldRefusalText(c.Result, tag, pluginType, c.Title, c.Message);
    return c;
}

// Any result other than 1 or 2 leaves both texts empty. The divisor is looked up again, so for a
// plug-in a length of 64 is refused with "multiple of 20", while an address of 20 is refused with
// "multiple of 64".
void ValueFieldRefusalText(int result, int tag, bool pluginType, QString& title, QString& message) {
    title.clear();
    message.clear();
    if (result == 1) {
        title = QStringLiteral("Invalid value format.");
        message =
            tag == vfNodeAddress
                ? QStringLiteral("Valid notation is hexadecimal (0x01 - 0xEF) or \r\ndecimal (1 - 239).")
                : QStringLiteral("Valid notation is hexadecimal (0x0000 - 0xFFFF) or \r\ndecimal (0 - "
                                 "65535).");
    } else if (result == 2) {
        title = QStringLiteral("Incorrect value format.");
        message = QStringLiteral("Supplied value must be multiple of ") +
                  (ValueFieldRule(tag, pluginType).Divisor == 20 ? QStringLiteral("20. ")
                                                                 : QStringLiteral("64. ")) +
                  QStringLiteral("\r\n");
    }
}

void StoreUploadValue(TUpload& upload, int tag, uint16_t value) {
    switch (tag) {
    case vfEEAddress:
        upload.Address = value;
        break;
    case vfLength:
        upload.Length = value;
        break;
    case vfCheckSum:
        upload.CheckSum = value;
        break;
    default:
        break;
    }
}
