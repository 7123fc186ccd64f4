/*
 * Turns a user's build-step command with its %...% macros into a program and an argument list
 * ready to start. ProjectMacroValues supplies the values from the project's selected files and the
 * setup tables. PrepareStepCommand applies the cmd rule, splits the command into words and then
 * replaces the macros inside each word; the same command is also expanded unsplit, as the text for
 * the logs. Nothing is kept between calls, so each result depends on the arguments alone.
 */
#include "ide/build/commandmacros.h"

#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>

namespace {

// A dot counts only inside the file name: "C:\a.b\main" stays whole, while "C:\a.b\main.c" loses
// its ".c".
QString StripExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot >= FileNameStart(path) ? path.left(dot) : path;
}

// The value of an upper-cased token; false for a token that names no macro.
bool MacroValue(const QString& token, const TMacroValues& v, QString& value) {
    const QString& src = v.SourcePath;
    const QString name = src.mid(FileNameStart(src));
    if (token == QLatin1String("%PFE%"))
        value = src;
    else if (token == QLatin1String("%FE%"))
        value = name;
    else if (token == QLatin1String("%PF%"))
        value = StripExtension(src);
    else if (token == QLatin1String("%F%"))
        value = StripExtension(name);
    else if (token == QLatin1String("%P%"))
        value = src.left(FileNameStart(src));
    else if (token == QLatin1String("%TR%"))
        value = v.TR;
    else if (token == QLatin1String("%OS%"))
        value = v.OS;
    else if (token == QLatin1String("%KRO%"))
        value = v.KRO;
    else if (token == QLatin1String("%CFG%"))
        value = v.Config;
    else if (token == QLatin1String("%HEX%"))
        value = v.Hex;
    else if (token == QLatin1String("%ORVA%"))
        value = v.Plugins.join(QLatin1Char(';'));
    else
        return false;
    return true;
}

} // namespace

// lastIndexOf gives -1 for an absent separator, so a bare "main.c" yields 0 and the whole text is
// the name.
qsizetype FileNameStart(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
}

TMacroValues ProjectMacroValues(const TProject& project, const TSetupIDE& setup) {
    TMacroValues v;
    // An index outside the list, negative or too large, gives an empty string, which removes the
    // macro from the command.
    auto path = [](const TListFile& list, int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[index].AbsPath : QString();
    };
    v.SourcePath = path(project.SourceFile, project.FSelectSourceFileIndex);
    if (project.FModuleType < setup.TypeModule.size())
        v.TR = setup.TypeModule[project.FModuleType].ModelDefine();
    if (project.FModuleOS < setup.OS.size())
        v.OS = QString::number(setup.OS[project.FModuleOS].Value);
    const int kroId = project.Terminal.KROVersionID;
    // The number is padded with zeros to three digits, so 0x1A gives "01A".
    if (project.FKRO && kroId < setup.KRO.Version.size())
        v.KRO = QStringLiteral("%1").arg(setup.KRO.Version[kroId].VerI, 3, 16, QLatin1Char('0')).toUpper();
    v.Config = path(project.ConfigFile, project.FSelectConfigFileIndex);
    v.Hex = path(project.HexaFile, project.FSelectHexaFileIndex);
    for (int32_t index : project.FSelectPluginFileIndex) {
        const QString p = path(project.PluginFile, index);
        // Entries without a path are left out, so %ORVA% gets no empty item between its
        // semicolons.
        if (!p.isEmpty())
            v.Plugins << p;
    }
    return v;
}

QString ApplyCmdRule(const QString& command) {
    const QString u = command.trimmed().toUpper();
    if (!(u.startsWith(QLatin1String("CMD ")) || u == QLatin1String("CMD")))
        return command;
    if (u.indexOf(QLatin1String("/C"), 2) >= 0)
        return command;
    // The tests above used the trimmed text, but the position is taken from the command itself, so
    // leading blanks survive: "  cmd dir" becomes "  cmd /c dir".
    const qsizetype at = command.indexOf(QLatin1String("cmd"), 0, Qt::CaseInsensitive);
    QString result = command;
    result.insert(at + 3, QLatin1String(" /c"));
    return result;
}

QString ExpandMacros(const QString& text, const TMacroValues& values) {
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = result.indexOf(QLatin1Char('%'), from);
        if (open < 0)
            break;
        const qsizetype close = result.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0)
            break;
        const QString token = result.mid(open, close - open + 1).toUpper();
        QString value;
        if (MacroValue(token, values, value)) {
            result.replace(open, close - open + 1, value);
            // Resuming behind the inserted value guarantees progress, even when a path itself
            // contains "%F%".
            from = open + value.size();
        } else {
            // Both percent signs of an unknown token are used up: in "%X%F%" the scan goes on at
            // "F%", finds no pair and replaces nothing.
            from = close + 1;
        }
    }
    return result;
}

QStringList SplitCommandLine(const QString& command) {
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: a "" between blanks is kept as an empty
    // argument, while a run of blanks adds nothing.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < command.size() && command[i + 1] == QLatin1Char('"')) {
                word += c;
                ++i;
            } else {
                quoted = !quoted;
            }
            inWord = true;
        } else if (!quoted && c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

TStepCommand PrepareStepCommand(const QString& command, const TMacroValues& values) {
    TStepCommand step;
    // The rule comes before the split, so that the added "/c" becomes an argument of its own.
    const QString withCmd = ApplyCmdRule(command);
    step.Text = ExpandMacros(withCmd, values);
    QStringList words = SplitCommandLine(withCmd);
    for (QString& w : words)
        w = ExpandMacros(w, values);
    // A blank command has no words and leaves Program empty.
    if (!words.isEmpty())
        step.Program = words.takeFirst();
    step.Arguments = words;
    return step;
}
