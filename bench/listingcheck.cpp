// Checks a 50,000-line compiler listing of an RM-4x application against the module's restriction
// rules and compares the time with reading the same listing and splitting it into lines, measured
// and reading the C source it quotes, measured in the same run (target: the check takes less than
// twice as long as those two reads). Also sorts 10,000 compiler output lines into the Build log and
// the grids.
#include "ide/build/listingcheck.h"
#include "common/hwdefinition.h"
#include "ide/build/compilermessages.h"
#include "logs/outputlogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Only the two number columns are uppercased, because toUpper runs before the text is appended, so
// symbol names keep their case. Line(0x3A00, 0x3001, "MOVLW 0x12") starts with "3A00 3001" and
// ends with the text unchanged.
QString Line(uint32_t address, uint16_t code, const QString& text) {
    return QStringLiteral("%1 %2       ")
               .arg(address, 4, 16, QLatin1Char('0'))
               .arg(code, 4, 16, QLatin1Char('0'))
               .toUpper() +
           text;
}

// A source and its listing: every C statement quoted and followed by one or two instructions.
void WriteFiles(const QString& source, const QString& listing, int listingLines) {
    // These three source lines come back as quotes at the top of the listing below, so a change in
    // one list needs the same change in the other.
    QStringList c{QStringLiteral("#define CUSTOM_HANDLER_ADDRESS 0x3A20"),
                  QStringLiteral("void APPLICATION(void)"), QStringLiteral("{")};
    QStringList lst{QStringLiteral("listing"),
                    QStringLiteral("                  ; #define CUSTOM_HANDLER_ADDRESS 0x3A20"),
                    QStringLiteral("                  ; void APPLICATION(void)"),
                    QStringLiteral("                APPLICATION"), QStringLiteral("                  ; {")};
    static const char* const kInstructions[] = {"MOVLW 0x12",    "MOVWF counter",  "MOVF  0x21,W",
                                                "BTFSC 0x0B,2",  "CALL  sendByte", "INCF  index,1",
                                                "ADDWF total,W", "GOTO  m014"};
    // Every instruction takes one address, and the column is padded to at least four digits. With
    // 50,000 lines the last address is 0xA869; a listing long enough to pass 0xFFFF would widen
    // the column.
    uint32_t address = 0x3A00;
    // The length is tested only between passes and a pass adds two to four lines, so the listing
    // can end up to three lines over the requested count.
    for (int i = 0; lst.size() < listingLines; ++i) {
        const QString statement = QStringLiteral("    value%1 = value%1 + %2;").arg(i % 97).arg(i % 13);
        c << statement;
        lst << QStringLiteral("                  ; ") + statement;
        // The code word follows the counter, not the mnemonic beside it: its low byte repeats
        // every 256 passes, so i = 0x105 gives 0x3005.
        lst << Line(address, 0x3000 + (i & 0xFF), QString::fromLatin1(kInstructions[i % 8]));
        ++address;
        if (i % 3 == 0) {
            // Every third statement gets a second instruction, with a code from 0x0080 to 0x00FF.
            // For i = 3 that is 0x0083 beside "ADDWF total,W".
            lst << Line(address, 0x0080 | (i & 0x7F), QString::fromLatin1(kInstructions[(i + 3) % 8]));
            ++address;
        }
        if (i % 40 == 0)
            lst << QString();
    }
    // The closing brace goes into the source only; the listing ends without quoting it.
    c << QStringLiteral("}");
    QFile fc(source), fl(listing);
    // Without the Text flag the CRLF ends are written as they stand. Both files are closed by
    // their destructors on return, so the data is flushed before main reads it.
    fc.open(QIODevice::WriteOnly);
    fc.write(c.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    fl.open(QIODevice::WriteOnly);
    fl.write(lst.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
}

// Takes the element at size / 2 after sorting: the eighth of 15 times, or the upper of the middle
// two for an even count. One slow run therefore hardly moves the figure. runs must be at least 1.
template <typename F> double MedianMs(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("app.c"));
    const QString listing = dir.filePath(QStringLiteral("app.lst"));
    constexpr int kListingLines = 50000;
    WriteFiles(source, listing, kListingLines);

    THWDefinition hw;
    hw.LoadHWDefinition();
    hw.ApplyProjectOS(8, 12);
    // A reference into hw, so hw has to outlive the measurements below.
    const TTypeModule& module = hw.TypeModule[8];

    constexpr int kRuns = 15;
    qsizetype lines = 0;
    qsizetype sourceBytes = 0;
    // The baseline splits the listing into lines but reads the source only as raw bytes. Both
    // sizes are kept from the last run for the report.
    const double readMs = MedianMs(kRuns, [&] {
        lines = ReadListingLines(listing).size();
        QFile c(source);
        c.open(QIODevice::ReadOnly);
        sourceBytes = c.readAll().size();
    });
    int warnings = 0;
    // Log, messages and result are made anew in each run, so warnings do not add up over the 15
    // runs; making them counts as part of the check's time.
    const double checkMs = MedianMs(kRuns, [&] {
        TLineLog log(10001);
        TBuildMessages messages(log);
        TListingResult result;
        CheckListing(source, module.RestrickReg, module.Procesor.FlashStart, messages, result);
        warnings = messages.WarningCount;
    });
    std::printf("listing of %lld lines and a source of %lld bytes: read (and split the listing) %.2f ms, "
                "check %.2f ms (%d warnings), ratio %.2f (target < 2): %s\n",
                static_cast<long long>(lines), static_cast<long long>(sourceBytes), readMs, checkMs,
                warnings, checkMs / readMs, checkMs < 2 * readMs ? "met" : "MISSED");

    // 10,000 lines of compiler output of every kind.
    QStringList output{QStringLiteral("Compiler banner")};
    // The banner is already in the list, so the loop stops at 10,001 entries: 2,000 lines of each
    // of the five kinds.
    for (int i = 0; output.size() <= 10000; ++i) {
        switch (i % 5) {
        case 0:
            output << QStringLiteral("Message: bank switching %1 optimised").arg(i);
            break;
        case 1:
            output << QStringLiteral("Warning app.c %1: comparison is always true").arg(i);
            break;
        case 2:
            output << QStringLiteral("Error[%1] app.c %1 : undefined symbol <x%1>").arg(i);
            break;
        case 3:
            output << QStringLiteral("Compiling app.c, page %1").arg(i);
            break;
        default:
            output << QStringLiteral("Code: %1%% of page 0").arg(i);
        }
    }
    const QString text = output.join(QStringLiteral("\r\n"));
    // The text is joined beforehand, so only the sorting and the set-up of its log are timed.
    const double sortMs = MedianMs(kRuns, [&] {
        TLineLog log(10001);
        TBuildMessages messages(log);
        messages.SortCompilerOutput(text, QStringLiteral("app"));
    });
    std::printf("sorting %lld compiler lines: %.2f ms\n", static_cast<long long>(output.size() - 1), sortMs);
    // The exit code depends on the listing check alone; the sorting time is printed without a
    // target.
    return checkMs < 2 * readMs ? 0 : 1;
}
