// A stand-in for the PIC C compiler that the build tests name as the project's compiler. It takes
// the compiler's command line, records it next to the source (<base>.args, one argument a line),
// and writes the standard output, the message file (.err), the listing (.lst), the Intel HEX
// image (.hex) and the variable list (.var) that the markers in the source ask for:
//
//   // FAKECC: <flags>     any of: badhandler badapp nolisting nohex overflow eepromwarn
//                          optionerror flood sleep
//   // ERROR: <text>       an error about this line
//   // WARNING: <text>     a warning about this line
//   // MESSAGE: <text>     a message
//   // ASM: <instruction text> <code>   an instruction placed in the listing for this line
//
//   // VAR: <bank> <address> <size> <name>   a variable of the variable list (.var), the address
//                          in hexadecimal, the size 0 with "<address>.<bit>" for a bit variable
//
// The listing quotes every source line and places instructions for statements, breakpoint() and
// debugW() calls (MOVLW with the breakpoint's number, CALL  debug at word 0x0100), clrwdt() (CLRWDT, 0064),
// the APPLICATION label at the start of the application Flash and the CustomKroHandler label at the address
// the source defines.
//
// "--tool" runs it as a plain console program for the runner's tests:
//   --tool [out=N] [err=N] [exit=C] [sleep=MS] [stdin] [bytes=HEX] [ready=FILE]
// writes N bytes to standard output and standard error (interleaved in 4 KB blocks, each stream
// ending in "END"), reports the bytes read from standard input as "stdin:N", writes raw bytes,
// creates FILE once all is written, sleeps, and exits with C.
// The "sleep" flag of a source likewise creates <base>.sleeping once its output is written, so that
// a test moves its clock past the time-out only when there is output to keep.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void WriteAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

int ToolMode(const QStringList& args) {
    qint64 out = 0, err = 0, sleepMs = 0;
    int exitCode = 0;
    bool readStdin = false;
    QByteArray bytes;
    QString ready;
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("out=")))
            out = a.mid(4).toLongLong();
        else if (a.startsWith(QLatin1String("err=")))
            err = a.mid(4).toLongLong();
        else if (a.startsWith(QLatin1String("exit=")))
            exitCode = a.mid(5).toInt();
        else if (a.startsWith(QLatin1String("sleep=")))
            sleepMs = a.mid(6).toLongLong();
        else if (a == QLatin1String("stdin"))
            readStdin = true;
        else if (a.startsWith(QLatin1String("bytes=")))
            bytes = QByteArray::fromHex(a.mid(6).toLatin1());
        else if (a.startsWith(QLatin1String("ready=")))
            ready = a.mid(6);
    }
    if (readStdin) {
        qint64 total = 0;
        char buffer[4096];
        for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;)
            total += n;
        WriteAll(1, "stdin:" + QByteArray::number(total) + "\n");
    }
    WriteAll(1, bytes);
    const QByteArray block(4096, 'x');
    while (out > 0 || err > 0) {
        if (out > 0) {
            WriteAll(1, block.left(std::min<qint64>(out, block.size())));
            out -= block.size();
        }
        if (err > 0) {
            WriteAll(2, block.left(std::min<qint64>(err, block.size())));
            err -= block.size();
        }
    }
    if (args.contains(QLatin1String("end")))
        WriteAll(1, "END"), WriteAll(2, "END");
    if (!ready.isEmpty())
        QFile(ready).open(QIODevice::WriteOnly);
    if (sleepMs > 0)
        QThread::msleep(static_cast<unsigned long>(sleepMs));
    return exitCode;
}

// One Intel HEX data record.
QByteArray HexRecord(uint32_t address, uint8_t type, const QByteArray& data) {
    QByteArray record;
    record.append(static_cast<char>(data.size()));
    record.append(static_cast<char>((address >> 8) & 0xFF));
    record.append(static_cast<char>(address & 0xFF));
    record.append(static_cast<char>(type));
    record.append(data);
    uint8_t sum = 0;
    for (char c : record)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    record.append(static_cast<char>(-sum));
    return ":" + record.toHex().toUpper() + "\r\n";
}

// Program words (low byte first) at a word address, with the extended address record it needs.
QByteArray Words(uint32_t wordAddress, const QList<uint16_t>& words) {
    const uint32_t byteAddress = wordAddress * 2;
    QByteArray data;
    for (uint16_t w : words)
        data.append(static_cast<char>(w & 0xFF)).append(static_cast<char>(w >> 8));
    QByteArray upper;
    upper.append(static_cast<char>((byteAddress >> 24) & 0xFF))
        .append(static_cast<char>((byteAddress >> 16) & 0xFF));
    return HexRecord(0, 4, upper) + HexRecord(byteAddress & 0xFFFF, 0, data);
}

QString Hex4(uint32_t v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

// A listing line: address and code in their columns, the text from column 17.
QString ListingLine(const QString& address, const QString& code, const QString& text) {
    return address.leftJustified(4, QLatin1Char(' ')) + QLatin1Char(' ') +
           code.leftJustified(4, QLatin1Char(' ')) + QStringLiteral("       ") + text;
}

QString MarkerText(const QString& line, const QString& marker) {
    const qsizetype at = line.indexOf(marker);
    return at < 0 ? QString() : line.mid(at + marker.size()).trimmed();
}

// A line of the variable list in the compiler's fixed columns: the bank in columns 4-5, "0x" and
// the address in 8-12, the bit after a "." in 13-14, the size in 17-19 and the name from 29.
QByteArray VariableLine(const QString& marker) {
    const QStringList f = marker.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 4)
        return QByteArray();
    const QString address = f[1].section(u'.', 0, 0).rightJustified(3, QLatin1Char('0'));
    const QString bit = f[1].contains(u'.') ? QLatin1Char('.') + f[1].section(u'.', 1, 1).left(1) : QStringLiteral("  ");
    return (QStringLiteral("   ") + f[0].rightJustified(2, QLatin1Char(' ')) + QStringLiteral("  0x") + address + bit +
            QStringLiteral("  ") + f[2].rightJustified(3, QLatin1Char(' ')) + QStringLiteral("      12 ") + f[3])
        .toLatin1();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--tool"))
        return ToolMode(args.mid(1));

    QString source, chip;
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("-p")))
            chip = a.mid(2);
        else if (!a.startsWith(QLatin1Char('-')) && source.isEmpty())
            source = a;
    }
    const QFileInfo info(source);
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    {
        QFile record(base + QStringLiteral(".args"));
        if (record.open(QIODevice::WriteOnly))
            record.write(args.join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    QByteArray out = "Fake CC5X compiler for tests, version 1.0\r\n";
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        out += "Error: cannot open " + source.toUtf8() + "\r\n";
        WriteAll(1, out);
        return 1;
    }
    const QStringList lines =
        QString::fromLatin1(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    QStringList flags;
    for (const QString& l : lines)
        flags << MarkerText(l, QStringLiteral("// FAKECC:")).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    out += "Compiling " + info.fileName().toUtf8() + "\r\n";
    if (flags.contains(QLatin1String("optionerror"))) {
        out += "OPTION ERROR: unknown option -Zq\r\n";
        WriteAll(1, out);
        return 1;
    }

    const bool oldChip = chip.startsWith(QLatin1String("16F886"));
    const uint32_t flashStart = oldChip ? 0x1C00 : 0x3A00;
    QByteArray err;
    int errors = 0, warnings = 0;
    QStringList listing{QStringLiteral("Fake CC5X listing of ") + info.fileName()};
    uint32_t address = 0x0100; // code before APPLICATION
    uint32_t handlerAddress = 0;
    QList<uint16_t> words;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int number = i + 1;
        listing << ListingLine(QString(), QString(), QStringLiteral("  ; ") + line);
        if (line.contains(QLatin1String("#define CUSTOM_HANDLER_ADDRESS")))
            handlerAddress = MarkerText(line, QStringLiteral("0x")).left(4).toUInt(nullptr, 16);
        if (QString(line).remove(QLatin1Char(' ')).contains(QLatin1String("voidAPPLICATION("))) {
            listing << ListingLine(QString(), QString(), QStringLiteral("APPLICATION"));
            address = flags.contains(QLatin1String("badapp")) ? flashStart + 2 : flashStart;
        }
        if (line.contains(QLatin1String("bit CustomKroHandler()"))) {
            listing << ListingLine(QString(), QString(), QStringLiteral("CustomKroHandler"));
            address = handlerAddress + (flags.contains(QLatin1String("badhandler")) ? 0x10 : 0);
        }
        const QString error = MarkerText(line, QStringLiteral("// ERROR:"));
        const QString warning = MarkerText(line, QStringLiteral("// WARNING:"));
        const QString message = MarkerText(line, QStringLiteral("// MESSAGE:"));
        if (!error.isEmpty()) {
            ++errors;
            out += QStringLiteral("Error[%1] %2 %3 : %4\r\n")
                       .arg(errors)
                       .arg(info.fileName())
                       .arg(number)
                       .arg(error)
                       .toUtf8();
            err += QStringLiteral("Error[%1] %2 %3 : %4\r\n")
                       .arg(errors)
                       .arg(source)
                       .arg(number)
                       .arg(error)
                       .toUtf8();
        }
        if (!warning.isEmpty()) {
            ++warnings;
            out += QStringLiteral("Warning %1 %2: %3\r\n")
                       .arg(info.fileName())
                       .arg(number)
                       .arg(warning)
                       .toUtf8();
            err += QStringLiteral("Warning[%1] %2 %3 : %4\r\n")
                       .arg(warnings)
                       .arg(source)
                       .arg(number)
                       .arg(warning)
                       .toUtf8();
        }
        if (!message.isEmpty())
            out += "Message: " + message.toUtf8() + "\r\n";

        auto emitWord = [&](uint16_t code, const QString& text) {
            listing << ListingLine(Hex4(address), Hex4(code), text);
            if (address >= flashStart)
                words << code;
            ++address;
        };
        const QString asmText = MarkerText(line, QStringLiteral("// ASM:"));
        if (!asmText.isEmpty()) {
            // The instruction text as written (blanks kept), the last word its code.
            const qsizetype last = asmText.lastIndexOf(QLatin1Char(' '));
            emitWord(asmText.mid(last + 1).toUShort(nullptr, 16), asmText.left(last));
        } else if (line.contains(QLatin1String("clrwdt()"))) {
            emitWord(0x0064, QStringLiteral("CLRWDT"));
        } else if (line.contains(QLatin1String("breakpoint(")) || line.contains(QLatin1String("debugW("))) {
            // W carries the breakpoint's number into the OS's debug routine.
            const uint8_t number =
                uint8_t(MarkerText(line, QStringLiteral("breakpoint(")).section(u')', 0, 0).toUInt());
            emitWord(0x3000 | number,
                     QStringLiteral("MOVLW 0x") +
                         QStringLiteral("%1").arg(number, 2, 16, QLatin1Char('0')).toUpper());
            emitWord(0x2100, QStringLiteral("CALL  debug"));
        } else if (line.left(line.indexOf(QLatin1String("//"))).trimmed().endsWith(QLatin1Char(';'))) {
            emitWord(0x3001, QStringLiteral("MOVLW 0x01"));
        }
    }
    if (flags.contains(QLatin1String("flood"))) {
        // More than a pipe holds, on both streams at once.
        QByteArray floodOut, floodErr;
        for (int i = 0; i < 4000; ++i) {
            floodOut += QStringLiteral("Optimizing block %1 of the code page\r\n").arg(i).toUtf8();
            floodErr += QStringLiteral("trace %1 of the code generator\r\n").arg(i).toUtf8();
        }
        out += floodOut + "Optimizing done\r\n";
        WriteAll(2, floodErr + "trace done\r\n");
    }
    if (errors > 0) {
        out += QStringLiteral("%1 errors found\r\n").arg(errors).toUtf8();
        WriteAll(2, QStringLiteral("fake cc5x: %1 errors\n").arg(errors).toUtf8());
    }

    if (flags.contains(QLatin1String("sleep"))) {
        // A compiler that hangs before its files: past the build's time-out: what was written until then must
        // still reach the user.
        WriteAll(1, out);
        out.clear();
        QFile(base + QStringLiteral(".sleeping")).open(QIODevice::WriteOnly);
        QThread::sleep(30);
    }
    QFile errFile(base + QStringLiteral(".err"));
    if (errFile.open(QIODevice::WriteOnly))
        errFile.write(err);
    if (!flags.contains(QLatin1String("nolisting"))) {
        QFile lst(base + QStringLiteral(".lst"));
        if (lst.open(QIODevice::WriteOnly))
            lst.write(listing.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
    if (errors == 0) {
        // The compiler writes its variable list afresh on each build; the IDE appends its breakpoint
        // table to it.
        QByteArray var = "Fake CC5X variable list of " + info.fileName().toLatin1() + "\r\n\r\n";
        for (const QString& l : lines)
            if (const QByteArray v = VariableLine(MarkerText(l, QStringLiteral("// VAR:"))); !v.isEmpty())
                var += v + "\r\n";
        QFile varFile(base + QStringLiteral(".var"));
        if (varFile.open(QIODevice::WriteOnly))
            varFile.write(var);
    }
    if (errors == 0 && !flags.contains(QLatin1String("nohex"))) {
        QByteArray hex;
        if (words.isEmpty())
            words << 0x0008;
        hex += Words(flashStart, words);
        if (flags.contains(QLatin1String("overflow")) && !oldChip)
            hex += Words(0x37B8, QList<uint16_t>(16, 0x3400)); // extended Flash past its end
        if (flags.contains(QLatin1String("eepromwarn")))
            hex += Words(oldChip ? 0x21C0 : 0xF0C0, {0x0011, 0x0022}); // behind the application's EEPROM
        hex += HexRecord(0, 1, QByteArray());
        QFile hexFile(base + QStringLiteral(".hex"));
        if (hexFile.open(QIODevice::WriteOnly))
            hexFile.write(hex);
        out += "Writing " + info.completeBaseName().toUtf8() + ".hex\r\n";
    }
    WriteAll(1, out);
    return errors > 0 ? 1 : 0;
}
