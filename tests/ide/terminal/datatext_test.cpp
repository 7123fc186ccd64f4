/*
 * Checks the conversions between dotted byte text and bytes, and between a stored request and the
 * terminal fields. ParseDataText and ConvertDecHex rewrite the text they are given in place, so
 * the tests compare the result, the returned flag and the warning together. The header tests run
 * in opposite directions: GetKROHeaderText builds text from the fields, and SetKROHeaderText
 * splits text back into fields and data. Most tests are tables whose loop makes new objects for
 * each row, so one row's warning or field content cannot reach the next.
 */
#include "logs/datatext.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

const QString kHex = "Incorrect hex number.";
const QString kDec = "Incorrect decimal number.";

// The text is replaced in both outcomes. On success it becomes fixed-width bytes, each closed by a
// dot, so "1.a.ff" turns into "01.0A.FF.". On failure it holds only the piece that could not be
// read, as in "123." leaving "123". Leading dots are skipped, but an empty piece between two bytes
// is an error, so "12..34" fails with an empty text. With vChr the text is emptied and the call
// still succeeds.
TEST(DataText, ParseDataTextReadsLenientlyAndWritesCanonically) {
    const struct {
        const char* in;
        Tview kind;
        bool ok;
        const char* out;
        QString message;
    } cases[] = {
        {"1.a.ff", vHEX, true, "01.0A.FF.", {}},
        {"..12.34", vHEX, true, "12.34.", {}},
        {"7.255", vDEC, true, "007.255.", {}},
        {"", vHEX, true, "", {}},
        {"...", vHEX, true, "", {}},
        {"...", vDEC, true, "", {}},
        {"12..34", vHEX, false, "", kHex},
        {"123.", vHEX, false, "123", kHex},
        {"1g", vHEX, false, "1g", kHex},
        {"1000", vDEC, false, "1000", kDec},
        {"256", vDEC, false, "256", kDec}, // a byte never exceeds 255
        {"-1", vDEC, false, "-1", kDec},
        {"1.2", vChr, true, "", {}},
    };
    for (const auto& c : cases) {
        TMessageRecorder rec;
        QString text = c.in;
        // Seed 0 keeps the check byte out of this test: it must still be 0 after the call, even
        // for rows that parse several bytes.
        uint8_t check = 0;
        EXPECT_EQ(ParseDataText(text, c.kind, check), c.ok) << c.in;
        EXPECT_EQ(text.toStdString(), c.out) << c.in;
        EXPECT_EQ(check, 0) << c.in;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(rec.Messages.empty()) << c.in;
        } else {
            // A fatal assertion is needed here, because the next line reads Messages[0] and would
            // run past an empty list.
            ASSERT_EQ(rec.Messages.size(), 1u) << c.in;
            const TMessageRequest& m = rec.Messages[0];
            EXPECT_EQ(m.Text, c.message);
            EXPECT_EQ(m.TitleMsg, mtWarning);
            EXPECT_EQ(m.Button, cbOK);
            EXPECT_EQ(m.NWidth, 300);
            EXPECT_EQ(m.ImageIndex, 0);
            EXPECT_EQ(m.InfoType, 0);
        }
    }
}

// The bytes are combined by exclusive or, and only when the check byte arrives as 0x5F: 0x5F ^
// 0x01 is 0x5E, and 0x5E ^ 0x02 is 0x5C. The seed is judged once, before the first byte. The
// running value 0x5E goes on folding, while 0x5E given as the seed comes back unchanged.
TEST(DataText, CheckByteFoldsOnlyFromItsSeed) {
    const struct {
        const char* in;
        Tview kind;
        uint8_t seed;
        uint8_t check;
    } cases[] = {
        {"01.02.", vHEX, 0x5F, 0x5C},
        {"01.02.", vHEX, 0x00, 0x00},
        {"001.002.", vDEC, 0x5F, 0x5C},
        {"FF", vHEX, 0x5F, 0xA0},
        {"01.02.", vHEX, 0x5E, 0x5E},
        {"01.zz.03", vHEX, 0x5F, 0x5E}, // bytes before the bad piece stay folded
    };
    for (const auto& c : cases) {
        TMessageRecorder rec;
        QString text = c.in;
        uint8_t check = c.seed;
        ParseDataText(text, c.kind, check);
        EXPECT_EQ(check, c.check) << c.in;
    }
}

// Direction 0 reads decimal and writes hex, and 1 does the reverse. Direction 2 empties the text
// and reports success. A failure leaves just the bad piece: "1.2345" ends as "2345" although the 1
// before it was valid, so a caller that needs the whole input must keep a copy.
TEST(DataText, ConvertDecHexBothWays) {
    const struct {
        uint8_t direction;
        const char* in;
        bool ok;
        const char* out;
        QString message;
    } cases[] = {
        {0, "10.255", true, "0A.FF.", {}},  {1, "0A.FF.", true, "010.255.", {}},
        {1, "a", true, "010.", {}},         {0, "...", true, "", {}},
        {1, "...", true, "", {}},           {0, "300.1", false, "300", kDec},
        {0, "1.2345", false, "2345", kDec}, {1, "1.ABC", false, "ABC", kHex},
        {2, "1.2", true, "", {}},
    };
    for (const auto& c : cases) {
        TMessageRecorder rec;
        QString text = c.in;
        EXPECT_EQ(ConvertDecHex(c.direction, text), c.ok) << c.in;
        EXPECT_EQ(text.toStdString(), c.out) << c.in;
        ASSERT_EQ(rec.Messages.size(), c.message.isEmpty() ? 0u : 1u) << c.in;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(rec.Messages[0].Text, c.message);
        }
    }
}

// Each flag says whether the text before it is hexadecimal, so {"004", false} is decimal 4. The
// default HWPID 1234 is hexadecimal and gives the bytes 12.34, or 018.052 in decimal.
TTerminalFields Header(const char* nadr, bool nadrHex, const char* pnum, bool pnumHex, const char* pcmd,
                       bool pcmdHex, const char* hwpid = "1234", bool hwpidHex = true) {
    TTerminalFields f;
    f.EditTermNAdr = {nadr, nadrHex};
    f.EditTermPNum = {pnum, pnumHex};
    f.EditTermPCmd = {pcmd, pcmdHex};
    f.EditTermHWProfile = {hwpid, hwpidHex};
    return f;
}

// Forms 0 and 1 write single bytes in hex or decimal, whatever base the fields use, so the decimal
// PCMD "004" becomes "04" in form 0. Form 2 joins the field texts as they stand, which keeps NADR
// in one piece: "0102." and not "01.02.". A KROVersionID of 1 adds the HWPID at the end.
TEST(DataText, HeaderFormsFromTheFields) {
    const TTerminalFields f = Header("0102", true, "03", true, "004", false);
    const struct {
        uint8_t form;
        uint8_t versionID;
        const char* out;
    } cases[] = {
        {0, 0, "01.02.03.04."},     {0, 1, "01.02.03.04.12.34."},
        {1, 0, "001.002.003.004."}, {1, 1, "001.002.003.004.018.052."},
        {2, 0, "0102.03.004."},     {2, 1, "0102.03.004.1234."},
    };
    for (const auto& c : cases) {
        TTerminal t;
        t.KROVersionID = c.versionID;
        // The old content must be gone afterwards, which shows that the header replaces the text
        // and is not appended to it.
        QString text = "old";
        EXPECT_TRUE(GetKROHeaderText(c.form, text, f, t));
        EXPECT_EQ(text.toStdString(), c.out) << int(c.form) << " " << int(c.versionID);
    }
}

// A false result can still leave text behind, namely the fields converted before the bad one. With
// PNUM 300 the two NADR bytes "01.02." remain, so callers have to look at the result and not at
// whether the text is empty.
TEST(DataText, HeaderFieldsThatHoldNoByteGiveNoHeader) {
    const struct {
        TTerminalFields f;
        const char* partial;
    } cases[] = {
        {Header("xyz", true, "03", true, "04", true), ""},
        {Header("0102", true, "300", false, "04", true), "01.02."}, // PNUM is one byte
        {Header("0102", true, "03", true, "", true), "01.02.03."},
    };
    for (const auto& c : cases) {
        TTerminal t;
        QString text;
        EXPECT_FALSE(GetKROHeaderText(0, text, c.f, t));
        EXPECT_EQ(text, c.partial);
    }
}

// One stored request and the fields expected from it. The three views choose the base in which the
// fields and the data are shown, independent of the base that form says the request was stored in.
// An expected "-" means the field must keep what it held before the call.
struct TSetCase {
    const char* in;
    uint8_t form;
    bool service;
    uint8_t versionID;
    bool lock;
    Tview nadrView, pnumView, dataView;
    const char* nadr;
    const char* pnum;
    const char* pcmd;
    const char* hwpid;
    const char* data;
};

// NADR is shown as one number of two bytes: 01.02 is 0x0102, which reads "00258" in a decimal
// view. In form 2 the header and the data are separated by spaces, and an entry with no HWPID
// fills that field with FFFF. When a header byte is bad, that piece is dropped: "01.02.ZZ.04.0A."
// leaves "04.0A." as data.
TEST(DataText, StoredRequestsFillTheHeaderFieldsAndTheData) {
    const TSetCase cases[] = {
        // full hexadecimal request, fields in hexadecimal
        {"01.02.03.04.12.34.0A.0B.", 0, false, 1, false, vHEX, vHEX, vHEX, "0102", "03", "04", "1234",
         "0A.0B."},
        // the same without HWPID, fields and data in decimal
        {"01.02.03.04.0A.0B.", 0, false, 0, false, vDEC, vDEC, vDEC, "00258", "003", "004", "-", "010.011."},
        // service mode: PNUM and PCMD only
        {"03.04.0A.", 0, true, 1, false, vHEX, vHEX, vHEX, "-", "03", "04", "-", "0A."},
        // full decimal request
        {"001.002.003.004.018.052.010.", 1, false, 1, false, vHEX, vHEX, vHEX, "0102", "03", "04", "1234",
         "0A."},
        // a locked NADR is consumed but kept
        {"01.02.03.04.0A.", 0, false, 0, true, vHEX, vHEX, vHEX, "-", "03", "04", "-", "0A."},
        {"001.002.003.004.010.", 1, false, 0, true, vHEX, vHEX, vDEC, "-", "03", "04", "-", "010."},
        // a bad PNUM ends the header quietly; the rest is still the data
        {"01.02.ZZ.04.0A.", 0, false, 0, false, vHEX, vHEX, vHEX, "0102", "-", "-", "-", "04.0A."},
        // a decimal header byte above 255 is no byte
        {"001.002.300.004.010.", 1, false, 0, false, vHEX, vHEX, vHEX, "0102", "-", "-", "-", "04.0A."},
        // send history entries
        {"0102.03.004.1234.    0A.0B.", 2, false, 1, false, vHEX, vHEX, vHEX, "0102", "03", "04", "1234",
         "0A.0B."},
        {"00258.003.004.04660.    010.", 2, false, 1, false, vHEX, vDEC, vHEX, "0102", "003", "004", "1234",
         "0A."},
        {"0102.03.04.    0A.0B.", 2, false, 1, false, vHEX, vHEX, vHEX, "0102", "03", "04", "FFFF", "0A.0B."},
        {"0102.03.04.    0A.0B.", 2, false, 1, false, vHEX, vHEX, vDEC, "0102", "03", "04", "FFFF",
         "010.011."},
        {"0102.03.04.    0A.", 2, false, 1, true, vHEX, vHEX, vHEX, "-", "03", "04", "FFFF", "0A."},
    };
    for (const TSetCase& c : cases) {
        TMessageRecorder rec;
        TTerminal t;
        t.KROVersionID = c.versionID;
        t.LockNAdr = c.lock;
        t.EditNAdrKRO = c.nadrView;
        // PNUM and PCMD share one view column. The HWPID view is fixed to hex, so the stored
        // decimal 04660 is expected as "1234".
        t.EditPNumKRO = t.EditPCmdKRO = c.pnumView;
        t.EditHWProfileKRO = vHEX;
        t.EditDataKRO = c.dataView;
        TTerminalFields f = Header("-", true, "-", true, "-", true, "-");
        f.EditTermPCmd.Text = "-";
        SetKROHeaderText(c.in, c.form, c.service, f, t);
        EXPECT_EQ(f.EditTermNAdr.Text.toStdString(), c.nadr) << c.in;
        EXPECT_EQ(f.EditTermPNum.Text.toStdString(), c.pnum) << c.in;
        EXPECT_EQ(f.EditTermPCmd.Text.toStdString(), c.pcmd) << c.in;
        EXPECT_EQ(f.EditTermHWProfile.Text.toStdString(), c.hwpid) << c.in;
        EXPECT_EQ(f.ComboBoxTermSend.Text.toStdString(), c.data) << c.in;
        // Rows with a bad header byte must stay silent too, unlike ParseDataText, which warns
        // about a piece it cannot read.
        EXPECT_TRUE(rec.Messages.empty()) << c.in;
    }
}

// The substitute HWPID follows the view of its field: 0xFFFF is written as 65535 when
// EditHWProfileKRO is vDEC.
TEST(DataText, HistoryHwpidWithoutOneShowsFFFFInItsView) {
    TTerminal t;
    t.KROVersionID = 1;
    t.EditHWProfileKRO = vDEC;
    TTerminalFields f;
    SetKROHeaderText("0102.03.04.    0A.", 2, false, f, t);
    EXPECT_EQ(f.EditTermHWProfile.Text, "65535");
}

} // namespace
