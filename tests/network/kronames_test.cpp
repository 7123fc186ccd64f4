/*
 * Checks the helpers that turn raw mesh data into text: lists of addresses, manufacturer and
 * product names, and measured quantities with their formulas. The names and quantities are looked
 * up in the global SetupIDE.KRO tables, which the fixtures save, fill with a few known entries and
 * put back. The formula evaluator is tested on its own first, then through the formatting that
 * relies on it. Nearly all tests are tables of input and expected text.
 */
#include "logs/addressflags.h"
#include "logs/hwpidnames.h"
#include "logs/quantityexpression.h"
#include "logs/quantityformat.h"

#include "common/xmlelement.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// The braces zero the whole array first, so that addresses not listed count as unset.
TAddressFlags Flags(std::initializer_list<int> set) {
    TAddressFlags f{};
    for (int a : set)
        f[a] = 1;
    return f;
}

// The settings' KRO tables replaced for one test.
class WithKRO : public ::testing::Test {
protected:
    void SetUp() override { FOld = SetupIDE.KRO; }
    // GoogleTest calls TearDown after a failed ASSERT as well, so the changed tables do not reach
    // the next test.
    void TearDown() override { SetupIDE.KRO = FOld; }

private:
    TKRO FOld;
};

// Adds two peripherals. 0x5E has one good quantity (1), one whose formulas cannot be read (2) and
// two that test the number of digits (3 and 4); 0x71 has the single quantity 50.
class Quantities : public WithKRO {
protected:
    void SetUp() override {
        // Has to come first: without it TearDown would overwrite the settings with an empty FOld.
        WithKRO::SetUp();
        TPValIndex sensor;
        sensor.Value = 0x5E;
        sensor.Name = "Sensor";
        sensor.IndexName = "Sensor";
        TVTVal t;
        t.Value = 1;
        t.Name = "Temperature";
        // Reads a 16-bit raw value as signed sixteenths: 400 gives 25, and 65520 gives (65520 -
        // 65536) / 16 = -1.
        t.Expression = "if(x>=32768,(x-65536)/16,x/16)";
        // The two-byte FRC form is shifted by 32768 + 4, so a raw 32932 gives 160 / 16 = 10.
        t.ExpressionFRC2B = "(x-32768-4)/16";
        t.Decimal = 2;
        t.Units = "C";
        // This raw value is shown as Error; the formula alone would turn it into -2048.
        t.Error = 32768;
        sensor.ValueType.insert(1, t);
        TVTVal bad = t;
        bad.Value = 2;
        // Both formulas break off after the plus sign, so neither the plain nor the FRC text can
        // be calculated.
        bad.Expression = "x+";
        bad.ExpressionFRC2B = "x+";
        sensor.ValueType.insert(2, bad);
        TVTVal wide = t;
        wide.Value = 3;
        wide.Expression = "x/1000000";
        // More decimals than the eight significant digits can fill: 123456789 gives 123.456789, is
        // rounded to 123.45679 and then padded to 123.4567900.
        wide.Decimal = 7;
        wide.Error = 0;
        sensor.ValueType.insert(3, wide);
        // The same variable serves for the next quantity; the entry inserted above is a copy and
        // keeps its own values.
        wide.Value = 4;
        wide.Expression = "x";
        wide.Decimal = 1;
        sensor.ValueType.insert(4, wide);
        SetupIDE.KRO.DefinedPeripheral.PNum.insert(0x5E, sensor);
        TPValIndex light;
        light.Value = 0x71;
        // Name stays empty here, so the expected label Light[0] can only come from IndexName.
        light.IndexName = "Light";
        TVTVal power;
        power.Value = 50;
        power.Name = "Power";
        power.Expression = "x";
        power.Units = "%";
        light.ValueType.insert(50, power);
        SetupIDE.KRO.DefinedPeripheral.PNum.insert(0x71, light);
    }
};

// The opening tag handed to the formatting functions; they close it themselves after the name and
// index.
const QString kTag = "<FONT color=\"#018B1A\">";

} // namespace

TEST(AddressFlags, ListsRunsAndSingles) {
    // With fromZero false address 0 is left out, so the run 0 to 2 becomes <1,2>. Two neighbours
    // are already written as a run. The html flag escapes the angle brackets of the runs, while
    // the count keeps its bold tags in either case.
    struct Case {
        TAddressFlags flags;
        bool withCount, html, fromZero;
        const char* text;
    };
    const Case cases[] = {
        {Flags({0, 1, 2, 5, 7, 8}), false, false, true, "<0,2>, 5, <7,8>"},
        {Flags({0, 1, 2, 5, 7, 8}), false, false, false, "<1,2>, 5, <7,8>"},
        {Flags({0, 1, 2, 5, 7, 8}), true, true, true, "<B>[6]</B> &lt;0,2&gt;, 5, &lt;7,8&gt;"},
        {Flags({238, 239}), true, false, false, "<B>[2]</B> <238,239>"},
        {Flags({3}), false, false, false, "3"},
        {Flags({}), true, true, false, "<B>[0]</B> "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressFlagsToStr(c.flags, c.withCount, c.html, c.fromZero), QString(c.text));
}

TEST_F(WithKRO, ManufacturerAndProductNames) {
    SetupIDE.KRO.DefinedManufaktur.insert(0x003, TManufakture{0x003, "Odd maker", {{0x2, "Odd product"}}});
    SetupIDE.KRO.DefinedManufaktur.insert(0x002, TManufakture{0x002, "Even maker", {{0x21, "Even product"}}});
    // maker is the name asked for without a dash and makerDash with one; they differ only for
    // 0x002F, where an empty name becomes a dash. For maker 0x003 the product number sits in the
    // top four bits: 0x2003 gives 2, which is in the table, and 0x3003 gives 3, which is not.
    struct Case {
        uint16_t id;
        const char* maker;
        const char* makerDash;
        const char* product;
    };
    const Case cases[] = {
        {0x0000, "-", "-", "-"},
        {0x002F, "", "-", "Non-certified"},
        {0x2003, "Odd maker", "Odd maker", "Odd product"},
        {0x3003, "Odd maker", "Odd maker", "Unknown"},
        {0x8402 | 0x0400, "Even maker", "Even maker", "Even product"}, // bits 10-15 = 0x21
        {0x0006, "Unknown", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetManufacturerName(c.id, false), QString(c.maker)) << std::hex << c.id;
        EXPECT_EQ(GetManufacturerName(c.id, true), QString(c.makerDash)) << std::hex << c.id;
        EXPECT_EQ(GetProductName(c.id), QString(c.product)) << std::hex << c.id;
    }
}

TEST(QuantityExpression, EvaluatesArithmeticComparisonsAndIf) {
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("if(x>=32768,(x-65536)/16,x/16)", 65520), -1.0);
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("if(x>=32768,(x-65536)/16,x/16)", 400), 25.0);
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("x*0.5+1", 3), 2.5);
    // The condition holds only above 0: a negative one chooses the else branch.
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("if(x-5,1,2)", 3), 2.0);
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("if(x-5,1,2)", 5), 2.0);
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("if(x-5,1,2)", 6), 1.0);
    // Comparisons yield 1 or 0, so this is 1 + 0.
    EXPECT_DOUBLE_EQ(*EvaluateQuantityExpression("(x==3)+(x<2)", 3), 1.0);
    // Input that cannot be evaluated gives no result instead of a number: an unfinished formula,
    // an unknown name, a division by zero, an oversized formula and an empty one.
    EXPECT_FALSE(EvaluateQuantityExpression("x+", 1));
    EXPECT_FALSE(EvaluateQuantityExpression("y", 1));
    EXPECT_FALSE(EvaluateQuantityExpression("1/0", 1));
    EXPECT_FALSE(EvaluateQuantityExpression("x+" + QString(2000, '1'), 1));
    EXPECT_FALSE(EvaluateQuantityExpression("", 1));
}

TEST(QuantityExpression, ReadsEveryFormulaOfTheShippedStandardFile) {
    TXmlElement root;
    ASSERT_TRUE(LoadXmlFile(QDir(ORVA_CONFIG_DIR).filePath("ORVA_standard_1_00.xml"), root));
    int formulas = 0;
    // Held in a std::function so that the lambda can call itself by name for the child elements.
    std::function<void(const TXmlElement&)> walk = [&](const TXmlElement& e) {
        for (const auto& [name, value] : e.Attributes)
            if (name.startsWith("calculation")) {
                ++formulas;
                // The formula is read as the quantity texts read it (one of two raw values may
                // fall outside what it defines).
                EXPECT_TRUE(EvaluateQuantityExpression(value, 1) || EvaluateQuantityExpression(value, 0))
                    << value.toStdString();
            }
        for (const TXmlElement& c : e.Children)
            walk(c);
    };
    walk(root);
    // Without this the test would pass with nothing checked if no matching attribute were found.
    EXPECT_GT(formulas, 5);
}

TEST_F(Quantities, FormatQuantityValue) {
    // kind chooses between the plain formula and the FRC ones. For the FRC kinds the raw values 0
    // to 3 are states, not measurements, and give fixed texts.
    struct Case {
        uint8_t quantity;
        bool html;
        uint8_t kind;
        bool withName;
        int64_t raw;
        QString text;
    };
    // Put before FRC texts in HTML only. A missing one-byte formula gives an empty text without
    // it, whereas an unreadable formula still leaves it in place.
    const QString indent = "<ind width=70 pos=abs>";
    const Case cases[] = {
        {1, false, qkPlain, false, 400, "25.00 C"},
        {1, true, qkPlain, false, 65520, "<B>-1.00 C</B>"},
        {1, true, qkPlain, true, 400, "<B>" + kTag + "Sensor[3]</FONT> 25.00 C</B>"},
        {1, true, qkPlain, false, 32768, "<B><FONT color=\"#CA0211\">Error</FONT></B>"},
        {1, false, qkPlain, false, 32768, "Error"},
        {1, true, qkFRC2B, false, 32768 + 4 + 160, indent + "<B>10.00 C</B>"},
        {1, true, qkFRC2B, false, 0, indent + "<FONT color=\"#CA0211\">No FRC response</FONT>"},
        {1, true, qkFRC1B, false, 1, indent + "FRC not implemented"},
        {1, true, qkFRC2B, false, 2, indent + "<FONT color=\"#CA0211\">Sensor error</FONT>"},
        {1, false, qkFRC2B, false, 3, "Reserved"},
        {1, true, qkFRC1B, false, 50, ""},                  // no one-byte formula
        {2, true, qkPlain, false, 5, ""},                   // a formula that cannot be read
        {2, true, qkFRC2B, false, 32768 + 4 + 160, indent}, // the same keeps an FRC column's indent
        {2, false, qkFRC2B, false, 32768 + 4 + 160, ""},
        {9, true, qkPlain, false, 5, ""}, // no such quantity
        // Eight significant digits, then zeros up to the decimals asked for.
        {3, false, qkPlain, false, 123456789, "123.4567900 C"},
        {3, false, qkPlain, false, -1, "-0.0000010 C"},
        {4, false, qkPlain, false, 98765432, "98765432.0 C"},
        // More whole digits than that stay whole.
        {4, false, qkPlain, false, 1234567890, "1234567890.0 C"},
    };
    // The peripheral 0x5E and the index 3 are the same for all cases, hence Sensor[3] in the one
    // that asks for the name.
    for (const Case& c : cases)
        EXPECT_EQ(FormatQuantityValue(0x5E, c.quantity, 3, c.html, c.kind, c.withName, c.raw, kTag), c.text)
            << int(c.quantity) << " " << c.raw;
    // A peripheral missing from the tables gives an empty text, like an undefined quantity.
    EXPECT_EQ(FormatQuantityValue(0x10, 1, 3, true, qkPlain, false, 5, kTag), "");
}

TEST_F(Quantities, FormatQuantityItem) {
    EXPECT_EQ(FormatQuantityItem(0x5E, 1, 2, true, kTag), "<B>" + kTag + "Sensor[2]</FONT> Temperature</B>");
    // The flag makes no difference for an ordinary index; with index 0xFF and the flag false, the
    // next check expects nothing at all.
    EXPECT_EQ(FormatQuantityItem(0x5E, 1, 2, false, kTag), "<B>" + kTag + "Sensor[2]</FONT> Temperature</B>");
    EXPECT_EQ(FormatQuantityItem(0x5E, 1, 0xFF, false, kTag), "");
    // Here the quantity number is shown as a value too: 50 through the formula x with the unit %
    // gives 50 %.
    EXPECT_EQ(FormatQuantityItem(0x71, 50, 0, false, kTag),
              "<B>" + kTag + "Light[0]</FONT> Power <B>50 %</B></B>");
    EXPECT_EQ(FormatQuantityItem(0x5E, 7, 2, true, kTag), "");
    EXPECT_EQ(FormatQuantityItem(0x10, 1, 2, true, kTag), "");
}
