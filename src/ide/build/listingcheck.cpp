/*
 * Walks the compiler's listing once, beside the C source it quotes, and turns what it finds into
 * error and warning rows, log lines and breakpoints. Run keeps FCIndex on the source line that the
 * current listing line belongs to, and the checks take the line numbers and quoted text of their
 * rows from it. The CustomKroHandler and APPLICATION labels set pending flags that the first line
 * with an address resolves. Only code after the APPLICATION label is searched for debug calls,
 * instructions and registers. Format failures travel as EListingFormat to CheckListingFile, which
 * reports them and returns the partial result.
 */
#include "ide/build/listingcheck.h"

#include "common/ansitext.h"
#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/restrictreg.h"
#include "ide/build/compilermessages.h"
#include "logs/outputlogs.h"
#include "platform/regularfile.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

QStringList ReadListingLines(const QString& path) {
    // Only a regular file within the limit: a FIFO or a device in the listing's place would hold
    // the build for ever or read without end.
    QByteArray bytes;
    QString reason;
    if (ReadRegularFile(path, MaxListingSize, bytes, &reason) != TReadFile::Ok)
        throw EListingFormat("cannot read " + path.toStdString() + ": " + reason.toStdString());
    QString text = AnsiToString(bytes);
    // Folding the triple before the split keeps a list index plus 1 equal to the listing line
    // number that rows and breakpoints report.
    text.replace(QLatin1String("\r\r\n"), QLatin1String("\r\n"));
    return SplitTextLines(text);
}

namespace {

// Both constants only open a FONT element; the text that uses them has to close it.
const QString kRed = QStringLiteral("<FONT color=\"#D20000\">");
const QString kBlack = QStringLiteral("<FONT color=\"#000000\">");

// Pads with zeros to at least `digits` places, so Hex(0x80, 3) gives "080" and Hex(0x800, 4) gives
// "0800", the spelling that listing text is compared with.
QString Hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString WithoutBlanks(const QString& s) {
    QString r = s;
    r.remove(QLatin1Char(' '));
    return r;
}

// The text between `open` and the next ")" (or `close`), or a null string when open is absent.
QString Between(const QString& s, const QString& open, QChar close) {
    const qsizetype at = s.indexOf(open);
    if (at < 0)
        return QString();
    const qsizetype from = at + open.size();
    const qsizetype end = s.indexOf(close, from);
    // Without the closing character the rest of the line is taken.
    return end < 0 ? s.mid(from) : s.mid(from, end - from);
}

// A tag that reads as an integer: decimal, or hexadecimal after "$".
bool TagNumber(const QString& tag, int& value) {
    // value means something only on true: "$1A" gives 26 and "12" gives 12, while "count" or a
    // lone "$" gives false.
    const QString t = tag.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    return ok;
}

// The registers a listing text may name, found by the words after a blank or comma and by the
// " 0x" addresses, so that a long listing is not searched once per register.
class TRegisterIndex {
public:
    explicit TRegisterIndex(const QList<TRegistr>& registers) : FRegisters(registers) {
        for (int r = 0; r < registers.size(); ++r) {
            const QString& name = registers[r].Name;
            if (!name.isEmpty())
                FByFirst[name[0]].push_back(r);
            // Written with at least 2 upper-case digits, as " 0x" + the address.
            const uint32_t addr = registers[r].Addr;
            const uint32_t digits = addr > 0xFFF ? 4 : addr > 0xFF ? 3 : 2;
            // The digit count is part of the key because the match is on the written form: address
            // 0x0B is stored under 0x2000B and is found by " 0x0B", while " 0x00B" looks up
            // 0x3000B and misses it.
            FByAddress[addr | (digits << 16)].push_back(r);
        }
        FUsed.assign(registers.size(), false);
    }

    // Marks the registers that text names; false when none.
    bool Find(QStringView text) {
        bool any = false;
        // The marks are started afresh, so Used() speaks only of the text given to the latest
        // Find.
        std::fill(FUsed.begin(), FUsed.end(), false);
        const qsizetype n = text.size();
        for (qsizetype i = 0; i + 1 < n; ++i) {
            const QChar c = text[i];
            if (c != QLatin1Char(' ') && c != QLatin1Char(','))
                continue;
            // Only registers that share the first character are compared. The match is
            // case-sensitive and asks only that the text begins with the name.
            const auto it = FByFirst.constFind(text[i + 1]);
            if (it != FByFirst.constEnd())
                for (int r : *it)
                    if (!FUsed[r] && text.mid(i + 1).startsWith(FRegisters[r].Name))
                        any = FUsed[r] = true;
            // The bound leaves room for "0x" and the two digits that the shortest stored address
            // has.
            if (c == QLatin1Char(' ') && i + 4 < n && text[i + 1] == QLatin1Char('0') &&
                text[i + 2] == QLatin1Char('x')) {
                uint32_t value = 0;
                // Each prefix of two to four digits is looked up, so " 0x0B5" tries 0x0B and then
                // 0x0B5. A lower-case letter, like any other character that is not an upper-case
                // hexadecimal digit, ends the number.
                for (uint32_t digits = 1; digits <= 4 && i + 2 + digits < n; ++digits) {
                    const QChar d = text[i + 2 + digits];
                    const int v = d >= QLatin1Char('0') && d <= QLatin1Char('9')   ? d.unicode() - '0'
                                  : d >= QLatin1Char('A') && d <= QLatin1Char('F') ? d.unicode() - 'A' + 10
                                                                                   : -1;
                    if (v < 0)
                        break;
                    value = value * 16 + static_cast<uint32_t>(v);
                    if (digits < 2)
                        continue;
                    const auto at = FByAddress.constFind(value | (digits << 16));
                    if (at != FByAddress.constEnd())
                        for (int r : *at)
                            any = FUsed[r] = true;
                }
            }
        }
        return any;
    }
    bool Used(int r) const { return FUsed[r]; }

private:
    // A reference, not a copy: the list must outlive the index and stay unchanged, as the stored
    // positions point into it.
    const QList<TRegistr>& FRegisters;
    QHash<QChar, std::vector<int>> FByFirst;
    QHash<uint32_t, std::vector<int>> FByAddress;
    std::vector<bool> FUsed;
};

// A C source kept as its bytes with the places of its lines; a line is decoded only when the check
// quotes it, so a long source costs little more than reading it. A listing names its sources again at
// every switch between them: each is read once, and only a regular file of a source's size is read
// at all (a listing may name a device or a pipe, which would never end or never answer).
class TSourceLines {
public:
    static constexpr qint64 MaxSize = 16 << 20;

    // Makes the text of path the current one. Load throws before FText is set, so a failed read
    // leaves the former source in place. The absolute path as key lets a relative and a full
    // spelling share one entry.
    void Read(const QString& path) {
        const QString key = QFileInfo(path).absoluteFilePath();
        auto it = FRead.constFind(key);
        if (it == FRead.cend())
            it = FRead.insert(key, Load(path));
        FText = *it;
    }
    int Size() const { return FText ? static_cast<int>(FText->Lines.size()) : 0; }
    // Has no range check, unlike Line: index must lie within 0 and Size() - 1.
    std::string_view Bytes(int index) const {
        const auto& [from, length] = FText->Lines[index];
        return std::string_view(FText->Bytes.constData() + from, static_cast<size_t>(length));
    }
    // Gives a null string outside the source, so the checks may ask for FCIndex - 1, or for an
    // index of -1 or Size(), without testing it first.
    QString Line(int index) const {
        if (index < 0 || index >= Size())
            return QString();
        const auto& [from, length] = FText->Lines[index];
        return AnsiToString(QByteArray(FText->Bytes.constData() + from, length));
    }

private:
    struct TText {
        QByteArray Bytes;
        // Start and length of each line within Bytes, its line end left out.
        std::vector<std::pair<qsizetype, qsizetype>> Lines;
    };

    static std::shared_ptr<const TText> Load(const QString& path) {
        auto text = std::make_shared<TText>();
        QString reason;
        if (ReadRegularFile(path, MaxSize, text->Bytes, &reason) != TReadFile::Ok)
            throw EListingFormat("cannot read " + path.toStdString() + ": " + reason.toStdString());
        const char* data = text->Bytes.constData();
        const qsizetype n = text->Bytes.size();
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char c = data[i];
            if (c != '\r' && c != '\n')
                continue;
            text->Lines.push_back({start, i - start});
            // "\r\r\n", "\r\n", a lone "\r" and a lone "\n" each end one line. For "a\r\r\nb" the
            // pairs are {0, 1} and {4, 1}; counting the "\r" characters singly would shift every
            // later line number.
            if (c == '\r' && i + 2 < n && data[i + 1] == '\r' && data[i + 2] == '\n')
                i += 2;
            else if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        // A last line without a line end still counts, while a line end at the very end adds no
        // empty line.
        if (start < n)
            text->Lines.push_back({start, n - start});
        return text;
    }

    QHash<QString, std::shared_ptr<const TText>> FRead;
    // The current source; null until the first Read, when Size() is 0.
    std::shared_ptr<const TText> FText;
};

class TListingCheck {
public:
    TListingCheck(const QString& sourceFile, const TRestrictReg& rules, uint16_t flashStart,
                  TBuildMessages& messages, TListingResult& result)
        : FRules(rules), FFlashStart(flashStart), FMessages(messages), FResult(result),
          FRegisters(rules.Registers) {
        FSourceDir = QFileInfo(sourceFile).absolutePath();
        FCurrentFile = sourceFile;
        const QFileInfo info(sourceFile);
        // Only the last suffix is replaced: "main.c" leads to "main.lst" and "a.b.c" to "a.b.lst",
        // in the source's own folder.
        FListingFile = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".lst");
    }

    void Run();

private:
    QString CLine(int index) const { return FCLines.Line(index); }
    // The source text for a warning, cut at the first slash to drop a comment. A division is cut
    // as well: "x = a / 2;" is quoted as "x = a".
    QString CLineCut() const {
        QString s = CLine(FCIndex);
        const qsizetype slash = s.indexOf(QLatin1Char('/'));
        if (slash >= 0)
            s.truncate(slash);
        return s.trimmed();
    }
    QString AbsCurrent() const { return AbsoluteFrom(FCurrentFile, FSourceDir); }
    // A blank field throws just as a malformed one does, and that ends the whole check.
    uint32_t ParseHex(QStringView field) const {
        bool ok = false;
        const uint32_t v = field.trimmed().toUInt(&ok, 16);
        if (!ok)
            throw EListingFormat("not a hexadecimal field");
        return v;
    }

    void CheckHandler(const QString& address, const QString& code, int lineNumber);
    void CheckApplication(const QString& address, int lineNumber);
    void EntryPointError(const QString& entry, const QString& fixed, int declarationLine,
                         const QString& address, int lineNumber);
    void AddBreakpoint(const QString& address, int lineNumber);
    void CheckInstructions(QStringView text, int lineNumber);
    void CheckRegisters(QStringView text, const QString& code, int lineNumber);
    void ProhibitedUse(const QString& name, const QString& logWord, const QString& lstText, int lineNumber);

    const TRestrictReg& FRules;
    uint16_t FFlashStart;
    TBuildMessages& FMessages;
    TListingResult& FResult;
    TRegisterIndex FRegisters;
    QString FSourceDir;
    QString FListingFile;
    QString FCurrentFile;
    TSourceLines FCLines;
    // Index from 0 into FCLines. Before the APPLICATION label it rests on the definition of
    // APPLICATION, or on Size() when none was found; after a switch of file it is -1 until the
    // first quoted line.
    int FCIndex = 0;
    bool FInApplication = false;
    // Counted from 1, as the rows show it.
    int FApplicationLine = 0;
    // Upper-case digits without "0x"; empty until the define has been seen.
    QString FHandlerAddress;
    // Counted from 1. While it is 0 the label has not been met, which keeps a later line with the
    // same text from starting the check again.
    int FHandlerLine = 0;
    // This flag and the next are set at a label and cleared by the check itself, so each entry
    // point is judged by the first address that follows.
    bool FHandlerPending = false;
    bool FApplicationPending = false;
};

void TListingCheck::Run() {
    // No listing means no rows and no exception; ListingFound stays false for the caller to see.
    if (!QFileInfo::exists(FListingFile))
        return;
    FResult.ListingFound = true;
    const QStringList listing = ReadListingLines(FListingFile);
    FCLines.Read(FCurrentFile);
    // Stays past the end when no definition is found, so that CLine gives a null string instead of
    // an unrelated line.
    FCIndex = FCLines.Size();
    for (int i = 0; i < FCLines.Size(); ++i) {
        // The byte search is the cheap filter, and only lines with the word are decoded. Each
        // mention sets FApplicationLine until the definition ends the loop, so without a
        // definition the last mention is the line that an error row shows.
        if (FCLines.Bytes(i).find("APPLICATION") == std::string_view::npos)
            continue;
        FApplicationLine = i + 1;
        if (WithoutBlanks(FCLines.Line(i)).contains(QLatin1String("voidAPPLICATION("))) {
            FCIndex = i;
            break;
        }
    }

    const QLatin1String handlerName("CUSTOM_HANDLER_ADDRESS");
    for (int i = 1; i < listing.size(); ++i) {
        const QStringView line = listing[i];
        const int lineNumber = i + 1;
        // Inside the application an empty listing line counts as one source line, so FCIndex has
        // to move with it.
        if (line.isEmpty()) {
            if (FInApplication)
                ++FCIndex;
            continue;
        }
        // The layout relied on here: address in columns 0 to 3, instruction word in 5 to 8, text
        // from 16 on. Shorter lines give empty views.
        const QStringView address = line.left(4);
        const QStringView code = line.size() > 5 ? line.mid(5, 4) : QStringView();
        const QStringView text = line.size() > 16 ? line.mid(16) : QStringView();
        const bool hasAddress = !address.trimmed().isEmpty();
        const bool hasCode = !code.trimmed().isEmpty();

        // The define of the handler's address as the compiler saw it, quoted in the listing.
        if (FHandlerAddress.isEmpty() && text.contains(handlerName, Qt::CaseInsensitive)) {
            const QString upper = text.toString().toUpper();
            if (upper.contains(QLatin1String("#DEFINE"))) {
                // Only a "0X" after the name counts: "#define CUSTOM_HANDLER_ADDRESS 0x3e00" gives
                // "3E00". The upper case is what CheckHandler compares with.
                const qsizetype from = upper.indexOf(handlerName) + handlerName.size() - 1;
                const qsizetype x = upper.indexOf(QLatin1String("0X"), from);
                if (x >= 0)
                    FHandlerAddress = upper.mid(x + 2, 4);
            }
        }
        // The label counts only after the define, since without the fixed address there is nothing
        // to compare with.
        if (FHandlerLine == 0 && !FHandlerAddress.isEmpty() && !FHandlerPending &&
            text.trimmed().compare(QLatin1String("CUSTOMKROHANDLER"), Qt::CaseInsensitive) == 0) {
            FHandlerPending = true;
            FHandlerLine = FCIndex - 1;
            // Looks back from FCIndex over at most eleven source lines and takes the nearest
            // declaration; if there is none, the estimate above stands.
            for (int j = FCIndex; j >= std::max(FCIndex - 10, 0); --j)
                if (CLine(j).toUpper().contains(QLatin1String("BIT CUSTOMKROHANDLER()"))) {
                    FHandlerLine = j + 1;
                    break;
                }
        }
        if (FHandlerPending && hasAddress)
            CheckHandler(address.toString(), code.toString(), lineNumber);

        if (code == QLatin1String("0000") && text.contains(QLatin1String("ORG 0x3F00")))
            FResult.InterruptFlashUsed = true;

        // Tested before the general semicolon case, because this line has a semicolon too and
        // would otherwise count as source. The new file starts at -1, so that its first quoted
        // line brings FCIndex to 0.
        if (FInApplication && !hasAddress && !hasCode && text.contains(QLatin1String(" ; FILE "))) {
            FCurrentFile = text.mid(9).trimmed().toString();
            FCLines.Read(AbsCurrent());
            FCIndex = -1;
        } else if (text.contains(QLatin1Char(';'))) {
            // A quoted source line only moves the position. Leaving here keeps names in the C text
            // from being reported as instructions or registers.
            if (FInApplication)
                ++FCIndex;
            continue;
        }

        // Stands before the label test below, so the address comes from a line after the label,
        // not from the label's own line.
        if (FApplicationPending && hasAddress)
            CheckApplication(address.toString(), lineNumber);

        if (!FInApplication) {
            if (text.trimmed() == QLatin1String("APPLICATION")) {
                FInApplication = true;
                for (int j = i - 1; j >= std::max(i - 5, 0); --j)
                    if (WithoutBlanks(listing[j]).contains(QLatin1String(";voidAPPLICATION("))) {
                        // FCIndex rests on the definition, and the listing lines between its quote
                        // and the label are taken as further source lines: a quote at j = 100 and
                        // the label at i = 103 add 103 - 100 - 1 = 2.
                        FCIndex += i - j - 1;
                        FApplicationPending = true;
                        break;
                    }
            }
            continue;
        }

        // The short search first spares lines without the word the four longer ones.
        if (text.contains(QLatin1String("debug")) &&
            (text.contains(QLatin1String("CALL  debug")) || text.contains(QLatin1String("GOTO  debug")) ||
             text.contains(QLatin1String("CALL  _debug")) || text.contains(QLatin1String("GOTO  _debug"))))
            AddBreakpoint(address.toString(), lineNumber);
        CheckInstructions(text, lineNumber);
        // Find leaves its marks in FRegisters for CheckRegisters to read, so both calls must get
        // the same text.
        if (FRegisters.Find(text))
            CheckRegisters(text, code.toString(), lineNumber);
    }
}

// The two tests are independent: a handler that is misplaced and also lacks the clrwdt() word
// raises two errors.
void TListingCheck::CheckHandler(const QString& address, const QString& code, int lineNumber) {
    FHandlerPending = false;
    if (address.toUpper() != FHandlerAddress)
        EntryPointError(QStringLiteral("CustomKroHandler"), FHandlerAddress, FHandlerLine, address,
                        lineNumber);
    if (code != QLatin1String("0064")) {
        const int n = FMessages.RaiseError();
        FMessages.LogRow(
            QStringLiteral("<B><FONT color=\"#D20000\">Error[%1] CustomKroHandler() code does not start "
                           "with a mandatory clrwdt() statement.</B></FONT>")
                .arg(n));
        FMessages.AppendErrorRow(
            TBuildRow{bpError, QString::number(n), QStringLiteral("I"),
                      kBlack + QStringLiteral("CustomKroHandler() code does not start with a "
                                              "mandatory <B>clrwdt()</B> statement</FONT>"),
                      QString::number(FHandlerLine), AbsCurrent()});
    }
}

// The address is compared as the listing spells it, so a flash start of 0x800 matches only "0800".
void TListingCheck::CheckApplication(const QString& address, int lineNumber) {
    FApplicationPending = false;
    const QString start = Hex(FFlashStart, 4);
    if (address != start)
        EntryPointError(QStringLiteral("APPLICATION"), start, FApplicationLine, address, lineNumber);
}

// An entry point away from its fixed address: one error, its row at the declaration and its row at
// the listing line where the entry point really is.
void TListingCheck::EntryPointError(const QString& entry, const QString& fixed, int declarationLine,
                                    const QString& address, int lineNumber) {
    const int n = FMessages.RaiseError();
    FMessages.LogRow(QStringLiteral("<B><FONT color=\"#D20000\">Error[%1] Entry point ").arg(n) + entry +
                     QStringLiteral("() not located at (fixed) address 0x") + fixed +
                     QStringLiteral(".</B></FONT>"));
    FMessages.AppendErrorRow(TBuildRow{bpError, QString::number(n), QStringLiteral("I"),
                                       kBlack + QStringLiteral("Entry point <B>") + entry +
                                           QStringLiteral("()</B> not located at (fixed) address <B>0x") +
                                           fixed + QStringLiteral("</B></FONT>"),
                                       QString::number(declarationLine), AbsCurrent()});
    // The empty number shows that this row continues the error above; the error count went up only
    // once.
    FMessages.AppendErrorRow(
        TBuildRow{bpError, QString(), QStringLiteral("I"),
                  kBlack + QStringLiteral("Entry point <B>") + entry +
                      QStringLiteral("()</B> is at address </FONT><FONT color=\"#D20000\"><B>0x") + address +
                      QStringLiteral("</FONT></B>"),
                  QString::number(lineNumber), FListingFile});
}

void TListingCheck::AddBreakpoint(const QString& address, int lineNumber) {
    TBreakpoint bp;
    // The size before the insert serves as the ID, so the keys run 0, 1, 2 without gaps in listing
    // order.
    bp.ID = static_cast<int32_t>(FResult.Breakpoints.size());
    // A debug call on a line without an address makes ParseHex throw.
    bp.Address = static_cast<int32_t>(ParseHex(address));
    bp.CLineNum = FCIndex + 1;
    bp.LLineNum = lineNumber;
    bp.AutoSkip = false;
    bp.ReadData = true;
    bp.HitCountMode = hitAlways;
    bp.Enable = true;
    bp.Source = FCurrentFile;
    const QString cLine = CLine(FCIndex);
    // The first form present decides: debugW(...), then breakpoint(...), then an assignment to W
    // on the source line before. Blanks are removed only for the last, so "W = $1A;" gives "$1A".
    QString tag = Between(cLine, QStringLiteral("debugW("), QLatin1Char(')'));
    if (tag.isNull())
        tag = Between(cLine, QStringLiteral("breakpoint("), QLatin1Char(')'));
    if (tag.isNull())
        tag = Between(WithoutBlanks(CLine(FCIndex - 1)), QStringLiteral("W="), QLatin1Char(';'));
    int number = 0;
    if (tag.isNull()) {
        bp.TypeBreakIndex = undefined;
    } else if (TagNumber(tag, number)) {
        bp.TypeBreakIndex = defined;
        // Only the low byte is kept: $1FF is stored as 255.
        bp.Number = static_cast<uint8_t>(number & 0xFF);
    } else {
        bp.TypeBreakIndex = variable;
        // A tag that is not a number is kept as text, at most 50 characters of it.
        bp.NumberS = tag.left(50);
    }
    FResult.Breakpoints.insert(bp.ID, bp);
}

// lstText enters its row as finished markup, whereas the C line passes through TextToHTML, since
// source may hold characters such as "<" and "&".
void TListingCheck::ProhibitedUse(const QString& name, const QString& logWord, const QString& lstText,
                                  int lineNumber) {
    const int n = FMessages.RaiseWarning();
    const QString s = CLineCut();
    FMessages.LogRow(QString());
    FMessages.LogRow(QStringLiteral("<FONT color=\"#CA6500\"><B>[%1] ").arg(n) + TextToHTML(FCurrentFile) +
                     QLatin1Char(' ') + QString::number(FCIndex + 1) + QStringLiteral(": Using of ") + name +
                     QStringLiteral(" register found</B></FONT>"));
    FMessages.LogRow(QString());
    FMessages.LogRow(logWord + name + QStringLiteral(" in: ") + TextToHTML(s));
    // The wording of logWord selects the kind, so a caller that rewords it must keep "instruction"
    // in the text for instructions.
    const QString kind = logWord.contains(QLatin1String("instruction")) ? QStringLiteral(" instruction found")
                                                                        : QStringLiteral(" register found");
    FMessages.AppendWarningRow(
        TBuildRow{bpWarning, QString::number(n), QStringLiteral("I"),
                  QStringLiteral("Using of <B>") + kRed + name + QStringLiteral("</FONT></B>") + kind +
                      QStringLiteral(" in C file: <B>") + TextToHTML(s) + QStringLiteral("</B>"),
                  QString::number(FCIndex + 1), AbsCurrent()});
    // The second row has no number and belongs to the same warning; it points to the place in the
    // listing.
    FMessages.AppendWarningRow(TBuildRow{bpWarning, QString(), QStringLiteral("I"), lstText,
                                         QString::number(lineNumber), FListingFile});
}

void TListingCheck::CheckInstructions(QStringView text, int lineNumber) {
    // A plain substring test in which each name found gives its own warning. Empty names are left
    // out because contains() is true for an empty string on any line.
    for (const TInstr& instr : FRules.InstructAll)
        if (!instr.Name.isEmpty() && text.contains(instr.Name))
            ProhibitedUse(instr.Name, QStringLiteral("Using prohibited instruction "),
                          QStringLiteral("Using of <B>") + kRed + instr.Name +
                              QStringLiteral("</FONT></B> register found in LST file"),
                          lineNumber);
}

void TListingCheck::CheckRegisters(QStringView text, const QString& code, int lineNumber) {
    // Bit 7 of the instruction word: the result goes back to the register. A line without an
    // instruction word (a quoted line, a label) leaves a read-write mnemonic undecided.
    const bool hasCode = !QStringView(code).trimmed().isEmpty();
    // 0x00F1 has the bit set and writes back, 0x0871 does not. A word that is not hexadecimal
    // throws, so this is called only where hasCode holds.
    auto writesBack = [&] { return (ParseHex(code) & 0x80) != 0; };
    for (int r = 0; r < FRules.Registers.size(); ++r) {
        if (!FRegisters.Used(r))
            continue;
        const TRegistr& reg = FRules.Registers[r];
        bool allowed = false;
        const TInstr* decided = nullptr;
        // Without instruction rules a marked register is prohibited in any use. With them it is
        // allowed until a rule matches: a read-write instruction is then prohibited if it writes
        // back, another one if the register has TestBitInst set.
        if (!FRules.Instruct.isEmpty()) {
            allowed = true;
            // The blank after the name keeps ADDWF from matching ADDWFC. The first rule that can
            // be decided settles the case.
            for (const TInstr& instr : FRules.Instruct)
                if (text.contains(instr.Name + QLatin1Char(' ')) && (hasCode || !instr.RW)) {
                    decided = &instr;
                    allowed = instr.RW ? !writesBack() : !reg.TestBitInst;
                    break;
                }
        }
        if (allowed && (reg.Name == QLatin1String("INDF0") || reg.Name == QLatin1String("INDF1"))) {
            // An indirect register reached through one of its bank addresses.
            for (uint32_t bank = reg.Name == QLatin1String("INDF0") ? 0x000 : 0x001; bank <= 0xF81;
                 bank += 0x80) {
                if (!text.contains(QStringLiteral(" 0x") + Hex(bank, 3)))
                    continue;
                for (const TInstr& instr : FRules.Instruct)
                    if (text.contains(instr.Name) && (hasCode || !instr.RW)) {
                        decided = &instr;
                        allowed = instr.RW ? !writesBack() : false;
                        break;
                    }
            }
        }
        if (allowed)
            return;
        // decided is null at this point only when FRules.Instruct is empty; otherwise the row
        // names the instruction that settled the case before the register.
        const QString lst = decided
                                ? QStringLiteral("Using of <B>") + decided->Name + QLatin1Char(' ') + kRed +
                                      reg.Name + QStringLiteral("</FONT></B> register found in LST file")
                                : QStringLiteral("Using of <B>") + kRed + reg.Name +
                                      QStringLiteral("</FONT></B> register found in LST file");
        ProhibitedUse(reg.Name, QStringLiteral("Using prohibited register "), lst, lineNumber);
    }
}

} // namespace

void CheckListing(const QString& sourceFile, const TRestrictReg& rules, uint16_t flashStart,
                  TBuildMessages& messages, TListingResult& result) {
    // Clears what an earlier check left, as breakpoint IDs are taken from the size of the map.
    result = TListingResult();
    TListingCheck(sourceFile, rules, flashStart, messages, result).Run();
}

TListingResult CheckListingFile(const QString& sourceFile, const TRestrictReg& rules, uint16_t flashStart,
                                TBuildMessages& messages) {
    // Declared outside the try block, so that breakpoints and flags found before a failure are
    // still returned.
    TListingResult result;
    try {
        CheckListing(sourceFile, rules, flashStart, messages, result);
    } catch (const EListingFormat&) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">Unexpected CC5X.lst output format</FONT>"));
        InfoShow(0, mtError, QStringLiteral("Unexpected CC5X.lst output format."), cbOK, 400, 2);
    }
    return result;
}
