/*
 * Builds the text of a desktop launcher and writes it as a file into a given folder. Text passes
 * through two layers of escaping: DesktopExecArgument quotes each argument for the command line,
 * then EscapeValue escapes the finished value for the file format. The order matters, because a
 * reader of the launcher undoes them in reverse.
 */
#include "platform/desktopshortcut.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A string value of a launcher: line breaks and backslashes escaped.
QString EscapeValue(const QString& text) {
    // One pass over the input, so the backslashes added here are not escaped again.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

} // namespace

QString DesktopFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The standard location can name a folder that does not exist, hence the check on disk.
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString DesktopExecArgument(const QString& argument) {
    // Field codes start with '%'; a literal one is doubled, quoted or not.
    QString arg = argument;
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument is quoted too, since without quotes it would vanish between the spaces of
    // the line. A percent sign alone needs no quotes: 50% becomes 50%%.
    const bool quote =
        arg.isEmpty() || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return reserved.contains(c); });
    if (!quote)
        return arg;
    QString out = QStringLiteral("\"");
    for (const QChar c : arg) {
        // These four characters stay special inside double quotes and take a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

bool CreateDesktopShortcut(const QString& DesktopDir, const QString& Target, const QStringList& Arguments,
                           const QString& Description, const QString& LinkName, uint8_t IconKind) {
    if (DesktopDir.isEmpty() || !QFileInfo(DesktopDir).isDir())
        return false;
    // The name comes from the project; it names a file in the desktop folder and nothing else.
    QString name = LinkName;
    // A slash would lead the path into another folder, and a null character would cut it short.
    // The name a/b gives the file a_b.desktop, while the Name entry below still shows a/b.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;

    const QString folder = QFileInfo(Target).absolutePath();
    QStringList exec{DesktopExecArgument(Target)};
    for (const QString& a : Arguments)
        exec << DesktopExecArgument(a);

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + EscapeValue(LinkName) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + EscapeValue(Description) + QLatin1Char('\n');
    // The backslash in an argument a\b is doubled by the quoting and doubled again here, so four
    // of them stand in the file.
    text += QStringLiteral("Exec=") + EscapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + EscapeValue(folder) + QLatin1Char('\n');
    if (IconKind == 0 || IconKind == 1)
        text += QStringLiteral("Icon=") +
                EscapeValue(QDir(folder).filePath(IconKind == 0 ? QStringLiteral("raveziv.izi")
                                                                : QStringLiteral("orvaprj.ico"))) +
                QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");

    // QSaveFile writes to a temporary file and renames it in commit. A failed write makes commit
    // return false, and a launcher already there stays untouched.
    QSaveFile file(QDir(DesktopDir).filePath(name + QStringLiteral(".desktop")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only launchers marked executable.
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ReadOther);
    return true;
}
