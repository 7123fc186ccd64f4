/*
 * Reads, writes and upgrades macro files. WriteMacroFile flattens the chosen sets into text lines:
 * for every kind a count, then that many sets. ReadMacroFileContent parses the same layout through
 * ReadContent, which checks the version first and runs a converter on the two known older ones, so
 * parsing deals with a single layout. Convert makes a backup, has ConvertLines rebuild the line
 * list and writes it back under the current version. ReadContent itself shows no message: it
 * returns a TReadFailure, which ReadMacroFileContent turns into a log line and a box.
 */
#include "ide/terminal/macrofile.h"

#include "common/htmltext.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "project/macrosets.h"
#include "project/projectvalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("Macro");
const QString kRed = QStringLiteral("<FONT color=\"#D20000\">");

// Why a read failed. Newer and WrongVersion have their own message; the remaining failures share
// Other.
enum class TReadFailure { None, Newer, WrongVersion, Other };

// Gives the Type number stored in the file: the index of the kind when exactly one is checked,
// otherwise 3. SPI alone gives 1; Terminal with KRO counts 2 and gives 3.
int FileType(const std::array<bool, MacroKindCount>& kinds) {
    const int checked = int(kinds[0]) + int(kinds[1]) + int(kinds[2]);
    if (checked == 1)
        return kinds[0] ? 0 : kinds[1] ? 1 : 2;
    return 3;
}

// Parses into a local object and moves it to `content` as the last step, so an early return leaves
// the caller's data alone.
TReadFailure ReadContent(const QString& fileName, TMacroFileContent& content) {
    {
        const TMemIniFile ini(fileName, IniLimit::Macros);
        if (!ini.IsLoaded())
            return TReadFailure::Other;
        // A missing Version reads as 0, which is neither current nor convertible and so ends as
        // WrongVersion.
        const int version = ini.ReadInteger(kSection, QStringLiteral("Version"), 0);
        if (version > MacroFileVersion)
            return TReadFailure::Newer;
        // The converters rewrite the file on disk and stamp it with MacroFileVersion; the parsing
        // below then meets the current layout.
        if (version == 0x40000 || version == 0x40001) {
            if (!(version == 0x40000 ? ConvertMacro410(fileName) : ConvertMacro412(fileName)))
                return TReadFailure::Other;
        } else if (version != MacroFileVersion) {
            return TReadFailure::WrongVersion;
        }
    }
    // Loaded a second time because the first object was read before a conversion may have changed
    // the file.
    const TMemIniFile ini(fileName, IniLimit::Macros);
    if (!ini.IsLoaded() || !ini.ValueExists(kSection, QStringLiteral("Macros")))
        return TReadFailure::Other;
    const std::optional<QByteArray> bytes = ini.ReadBinary(kSection, QStringLiteral("Macros"));
    if (!bytes)
        return TReadFailure::Other;
    TMacroFileContent read;
    read.Version = ini.ReadInteger(kSection, QStringLiteral("Version"), 0);
    read.Description = ini.ReadString(kSection, QStringLiteral("Description"), QString());
    read.Type = ini.ReadInteger(kSection, QStringLiteral("Type"), 0);
    // Slots beyond a kind's count are not filled by the loop below, so they keep this name and
    // count as unused.
    for (TMacroSet& sets : read.Sets)
        for (TMacros& set : sets) {
            set.Name = QStringLiteral("none");
            set.Used = false;
        }
    const QStringList lines = DecodeTextList(*bytes);
    TMacroLineReader reader(lines);
    // The lines carry no markers between kinds: each count tells how many sets follow before the
    // next count. One wrong count would shift everything after it, which is why Failed() is tested
    // in both loops.
    for (int k = 0; k < MacroKindCount && !reader.Failed(); ++k) {
        read.Count[k] = uint8_t(reader.Number(10));
        for (int i = 0; i < read.Count[k] && !reader.Failed(); ++i)
            ReadMacrosLines(reader, read.Sets[k][i]);
    }
    if (reader.Failed())
        return TReadFailure::Other;
    content = std::move(read);
    return TReadFailure::None;
}

// Rebuilds the line list of an older version: `kinds` counted groups of sets whose macros have
// `fieldLines` lines, each macro completed by `extra(kind)`.
template <class Extra>
bool ConvertLines(const QStringList& lines, int kinds, int fieldLines, Extra extra, QStringList& out) {
    // A set has 3 lines of its own and 12 macros. From 0x40000 it grows from 3 + 12 * 3 = 39 to 3
    // + 12 * 5 = 63 lines, from 0x40001 from 3 + 12 * 4 = 51 to the same 63.
    TMacroLineReader reader(lines);
    for (int k = 0; k < kinds; ++k) {
        const int count = reader.Number(10);
        out << QString::number(count);
        for (int i = 0; i < count && !reader.Failed(); ++i) {
            for (int h = 0; h < 3; ++h)
                out << reader.Text();
            for (int m = 0; m < 12; ++m) {
                for (int f = 0; f < fieldLines; ++f)
                    out << reader.Text();
                out << extra(k);
            }
        }
    }
    // The inner loops do not stop on a failed read, so `out` may hold rubbish by now; the caller
    // must drop it when this is false.
    return !reader.Failed();
}

bool Convert(const QString& fileName, bool from410) {
    if (!QFileInfo(fileName).isFile()) {
        AddLog(kRed + QStringLiteral("Opening macros error </FONT><B>") + TextToHTML(fileName) +
               QStringLiteral("</B>"));
        return false;
    }
    const QFileInfo info(fileName);
    const QString suffix =
        from410 ? QStringLiteral("_backup_410.orvamcr") : QStringLiteral("_backup_412.orvamcr");
    // completeBaseName cuts the last extension only: "a.b.orvamcr" is backed up as
    // "a.b_backup_410.orvamcr".
    const QString backup = info.dir().filePath(info.completeBaseName() + suffix);
    // QFile::copy does not overwrite, so a backup from an earlier conversion has to go first.
    // Without a new backup the conversion stops here, before the file is changed.
    if (QFileInfo::exists(backup) && !QFile::remove(backup))
        return false;
    if (!QFile::copy(fileName, backup))
        return false;
    AddLog(QStringLiteral("Original macros backed up: <B>") + TextToHTML(QDir::toNativeSeparators(backup)) +
           QStringLiteral("</B>"));

    TMemIniFile ini(fileName, IniLimit::Macros);
    bool ok = ini.IsLoaded() && ini.ValueExists(kSection, QStringLiteral("Macros"));
    int type = ini.ReadInteger(kSection, QStringLiteral("Type"), 0);
    const std::optional<QByteArray> bytes = ini.ReadBinary(kSection, QStringLiteral("Macros"));
    QStringList out;
    if (ok && bytes) {
        const QStringList lines = DecodeTextList(*bytes);
        if (from410) {
            // Terminal macros were plain text, SPI macros hexadecimal; the KRO kind came later.
            if (type == 2)
                type = 3;
            ok = ConvertLines(
                lines, 2, 3,
                [](int kind) {
                    // Two lines complete each macro of three, making the five lines of the current
                    // layout.
                    return QStringList{kind == 0 ? QStringLiteral("2") : QStringLiteral("0"),
                                       QStringLiteral("False")};
                },
                out);
            // The count of the third kind: the reader expects three counts, and zero says that no
            // KRO sets follow.
            out << QStringLiteral("0");
        } else {
            ok = ConvertLines(
                lines, 3, 4, [](int) { return QStringList{QStringLiteral("False")}; }, out);
        }
    } else {
        ok = false;
    }
    // Version, Type and Macros change together, and only after every line was rebuilt. A new
    // version number over old lines would make ReadContent parse the wrong layout.
    if (ok) {
        ini.WriteInteger(kSection, QStringLiteral("Version"), MacroFileVersion);
        ini.WriteInteger(kSection, QStringLiteral("Type"), type);
        ini.WriteBinary(kSection, QStringLiteral("Macros"), EncodeTextList(out));
        ok = ini.UpdateFile();
    }
    if (!ok) {
        AddLog(kRed + QStringLiteral("Macros file <B>") + TextToHTML(fileName) +
               QStringLiteral("</B> conversion failed.</FONT>"));
        InfoShow(0, mtError,
                 QStringLiteral("Macros file ") + info.fileName() + QStringLiteral(" conversion failed."),
                 cbClose, 380, 2);
        return false;
    }
    AddLog(QStringLiteral("Macros converted: <B>") + TextToHTML(fileName) + QStringLiteral("</B>"));
    return true;
}

} // namespace

bool WriteMacroFile(const QString& fileName, const QString& description,
                    const std::array<bool, MacroKindCount>& kinds,
                    const std::array<std::array<bool, 10>, MacroKindCount>& chosen,
                    const TSetMacros& macros) {
    // The present content stays; writing it back at once shows the path can be written.
    TMemIniFile ini(fileName, IniLimit::Macros);
    bool ok = ini.IsLoaded() && ini.UpdateFile();
    if (ok) {
        QStringList lines;
        for (int k = 0; k < MacroKindCount; ++k) {
            // Relies on the modes of the three kinds being consecutive from mTerminal, in file
            // order.
            const TMacroSet& sets = *MacroSetOf(macros, mTerminal + k);
            // Sets are gathered apart because their count must come before them and is known only
            // after the loop.
            QStringList setLines;
            int count = 0;
            for (int i = 0; i < 10; ++i)
                if (kinds[k] && chosen[k][i]) {
                    AppendMacrosLines(sets[i], setLines);
                    ++count;
                }
            // An unchecked kind still writes its count, 0. With two Terminal sets and one KRO set
            // the lines are "2", two sets, "0", "1", one set.
            lines << QString::number(count) << setLines;
        }
        ini.WriteInteger(kSection, QStringLiteral("Version"), MacroFileVersion);
        ini.WriteString(kSection, QStringLiteral("Description"), description.left(50));
        ini.WriteInteger(kSection, QStringLiteral("Type"), FileType(kinds));
        ini.WriteBinary(kSection, QStringLiteral("Macros"), EncodeTextList(lines));
        ok = ini.UpdateFile();
    }
    if (!ok) {
        AddLog(kRed + QStringLiteral("Export macro error </FONT><B>") + TextToHTML(fileName) +
               QStringLiteral("</B>"));
        InfoShow(0, mtError, QStringLiteral("Export macro error."), cbClose, 300, 2);
        return false;
    }
    AddLog(QStringLiteral("Macros exported: <B>") + TextToHTML(fileName) + QStringLiteral("</B>"));
    return true;
}

bool ReadMacroFileContent(const QString& fileName, TMacroFileContent& content) {
    const TReadFailure failure = ReadContent(fileName, content);
    if (failure == TReadFailure::None)
        return true;
    AddLog(kRed + QStringLiteral("Importing macros error: </FONT><B>") + TextToHTML(fileName) +
           QStringLiteral("</B>"));
    switch (failure) {
    case TReadFailure::Newer:
        InfoShow(
            0, mtWarning,
            QStringLiteral("Not supported macro file version.\rThese macros has been created in higher ORVA "
                           "IDE version.\rUpgrade ORVA IDE, please."),
            cbOK, 340, 0);
        break;
    case TReadFailure::WrongVersion:
        InfoShow(0, mtWarning, QStringLiteral("Not supported macro file version."), cbOK, 340, 0);
        break;
    // Takes Other; None has already returned above.
    default:
        InfoShow(0, mtError, QStringLiteral("Importing macros error."), cbClose, 300, 2);
        break;
    }
    return false;
}

bool ConvertMacro410(const QString& fileName) {
    return Convert(fileName, true);
}

bool ConvertMacro412(const QString& fileName) {
    return Convert(fileName, false);
}
