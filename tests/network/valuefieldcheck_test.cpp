/*
 * Checks the text rules of the upload page's number fields and the step that stores a checked
 * number in the job. A table of inputs runs through CheckValueFieldText, which gives a result
 * code, the value, the rewritten text and the message to show. A second test passes numbers to
 * StoreUploadValue for each field tag.
 */
#include "network/valuefieldcheck.h"
#include "state/orvnetmap.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFieldCheck, RoundsRewritesAndRefusesByTheFieldsRules) {
    const QString notation = "Valid notation is hexadecimal (0x0000 - 0xFFFF) or \r\ndecimal (0 - 65535).";
    const QString addressNotation = "Valid notation is hexadecimal (0x01 - 0xEF) or \r\ndecimal (1 - 239).";
    // Result 0 is accepted, 1 is unreadable text, and 2 is a number that breaks the field's
    // multiple rule.
    struct Case {
        const char* Text;
        int Tag;
        bool Plugin;
        int Result;
        uint16_t Value;
        const char* Shown;
        QString Title, Message;
    };
    // The typed notation is kept: 70000 is cut to 65535, but 0x12345 to 0xFFFF. A length of 100
    // fails for 64 and passes for plug-ins as 5 * 20.
    const Case cases[] = {
        {"0x40", vfEEAddress, false, 0, 0x40, "0x0040", {}, {}},
        {"128", vfEEAddress, false, 0, 128, "128", {}, {}},
        {"", vfEEAddress, false, 0, 0, "0", {}, {}},
        {"0x41", vfEEAddress, false, 2, 0x41, "0x0041", "Incorrect value format.",
         "Supplied value must be multiple of 64. \r\n"},
        {"100", vfLength, false, 2, 100, "100", "Incorrect value format.",
         "Supplied value must be multiple of 64. \r\n"},
        // With the plug-in type the length is counted in data lines of 20 bytes.
        {"100", vfLength, true, 0, 100, "100", {}, {}},
        {"90", vfLength, true, 2, 90, "90", "Incorrect value format.",
         "Supplied value must be multiple of 20. \r\n"},
        // Read lower-cased and without blanks; the checksum takes any value.
        {" 0X1f f", vfCheckSum, false, 0, 0x1FF, "0x01FF", {}, {}},
        {"70000", vfHWPID, false, 0, 0xFFFF, "65535", {}, {}},
        {"0x12345", vfHWPID, false, 0, 0xFFFF, "0xFFFF", {}, {}},
        {"0x", vfHWPID, false, 1, 0, "0x", "Invalid value format.", notation},
        {"12-3", vfCheckSum, false, 1, 0, "12-3", "Invalid value format.", notation},
        // Node addresses: two digits, 1 to 239, a number outside set to the nearer bound.
        {"0", vfNodeAddress, false, 0, 1, "1", {}, {}},
        {"0x1FF", vfNodeAddress, false, 0, 0xEF, "0xEF", {}, {}},
        {"0x3", vfNodeAddress, false, 0, 3, "0x03", {}, {}},
        {"300", vfNodeAddress, false, 0, 239, "239", {}, {}},
        {"abc", vfNodeAddress, false, 1, 0, "abc", "Invalid value format.", addressNotation},
    };
    for (const Case& c : cases) {
        const TValueFieldCheck r = CheckValueFieldText(QString::fromLatin1(c.Text), c.Tag, c.Plugin);
        EXPECT_EQ(r.Result, c.Result) << c.Text;
        // Unreadable text yields no number worth comparing; text, title and message are still
        // checked.
        if (r.Result != 1) {
            EXPECT_EQ(r.Value, c.Value) << c.Text;
        }
        EXPECT_EQ(r.Text, QString::fromLatin1(c.Shown)) << c.Text;
        EXPECT_EQ(r.Title, c.Title) << c.Text;
        EXPECT_EQ(r.Message, c.Message) << c.Text;
    }
}

TEST(ValueFieldCheck, OnlyAddressLengthAndChecksumGoIntoTheUploadJob) {
    TUpload u;
    StoreUploadValue(u, vfEEAddress, 0x0840);
    // 140 is 7 * 20 but no multiple of 64; storing does not repeat the field check.
    StoreUploadValue(u, vfLength, 140);
    StoreUploadValue(u, vfCheckSum, 0xBEEF);
    // Stored last, so a tag written to the wrong member would spoil a value checked below.
    StoreUploadValue(u, vfHWPID, 0x1234);
    StoreUploadValue(u, vfNodeAddress, 5);
    EXPECT_EQ(u.Address, 0x0840);
    EXPECT_EQ(u.Length, 140);
    EXPECT_EQ(u.CheckSum, 0xBEEF);
}

} // namespace
