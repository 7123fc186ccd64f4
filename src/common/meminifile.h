#pragma once

#include "common/ansitext.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Size limits of the INI files by kind: far beyond any real file of the kind, so a wrong or
// damaged file is refused with a message before it fills the memory.
namespace IniLimit {
inline constexpr qint64 Project = 64 << 20;      // a 50,000-entry project holds about 7 MB
inline constexpr qint64 Settings = 16 << 20;     // the settings file with its desktops
inline constexpr qint64 NetworkFile = 16 << 20;  // network maps and backups of 240 nodes
inline constexpr qint64 Macros = 16 << 20;       // macro sets
inline constexpr qint64 GatewayConfig = 1 << 20; // a gateway configuration holds about 1 KB
inline constexpr qint64 Default = Project;       // the largest kind
} // namespace IniLimit

// An INI document held whole in memory. The file is read when the document is created and reaches
// the disk only through UpdateFile, which replaces it atomically. Sections and keys keep their file
// order; names are compared without regard to letter case; lines the program does not know
// (unknown keys, comments, lines without '=') are kept and written back unchanged. The text form
// is "[Section]" and "Key=Value" lines ending in CR LF with an empty line after each section; the
// file is ANSI (Windows-1252) unless a byte-order mark selects another encoding.
class TMemIniFile {
public:
    // Reads `fileName` when it exists; a missing file gives an empty document. Only a regular file
    // of at most maxSize bytes is read; anything else is not loaded, and the reason goes to the
    // Output log and ErrorString.
    explicit TMemIniFile(const QString& fileName, qint64 maxSize = IniLimit::Default);
    TMemIniFile();

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    // False when the file exists but could not be read; UpdateFile then refuses to overwrite it.
    bool IsLoaded() const { return FLoaded; }
    // Text of the last read or write failure.
    const QString& ErrorString() const { return FError; }

    // Files that hold user data are written readable by the owner only.
    void SetPrivate(bool isPrivate) { FPrivate = isPrivate; }

    // The encoding of the file read; new files are ANSI. A document holding characters that ANSI
    // cannot represent is written as UTF-8 with a byte-order mark, so no text is lost.
    TTextEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TTextEncoding encoding) { FEncoding = encoding; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Decimal text (also "$1F" and "0x1F" hexadecimal); anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& key, int value);

    // Written as "1" and "0"; any integer other than 0 reads as true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& key, bool value);

    // Binary values are hexadecimal text, two upper-case digits per byte. An absent key reads as
    // empty; text that is not hexadecimal pairs gives no value.
    std::optional<QByteArray> ReadBinary(const QString& section, const QString& key) const;
    void WriteBinary(const QString& section, const QString& key, const QByteArray& value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // Keys of a section in file order.
    QStringList ReadSection(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear();

    // The document in its text form, and back.
    QString ToText() const;
    void SetText(const QString& text);

    // Writes the document to FileName through a temporary file that replaces the old one, so a
    // failed write leaves the old file whole.
    bool UpdateFile();

private:
    struct TLine {
        QString Key;  // trimmed name before '='; empty for lines without '='
        QString Text; // the whole line as written
        bool HasValue = false;
    };
    struct TSection {
        QString Name;
        bool HasHeader = true; // false only for lines before the first section header
        std::vector<TLine> Lines;
        // Case-folded key -> the first line holding it, so a lookup does not scan the section.
        QHash<QString, size_t> KeyIndex;

        void AddLine(TLine line);
        void IndexKeys();
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const TLine* FindLine(const QString& section, const QString& key) const;
    TSection& AddSection(TSection section);
    void IndexSections();
    bool Load(qint64 maxSize);

    QString FFileName;
    QString FError;
    std::vector<TSection> FSections;
    // Case-folded name -> the first section with that header; later ones of the same name are
    // kept in the file but never looked up.
    QHash<QString, size_t> FSectionIndex;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
    bool FLoaded = true;
    bool FPrivate = false;
};
