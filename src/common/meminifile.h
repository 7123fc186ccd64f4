#pragma once

#include "common/ansitext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdint>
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
    // Positions of names in a list, looked up by the names' case-folded form; a name that appears
    // again keeps its first position. Open addressing over a table at most half full, so a lookup
    // costs one hash and no allocation.
    class TNameIndex {
    public:
        // `List` is a vector whose items have Name() and Hash.
        template <class List> void Insert(const List& list, uint32_t position);
        template <class List>
        const typename List::value_type* Find(const List& list, QStringView name, size_t hash) const;
        void Clear();

    private:
        struct TSlot {
            size_t Hash = 0;
            uint32_t Position = kEmpty;
        };
        static constexpr uint32_t kEmpty = UINT32_MAX;
        void Grow();

        std::vector<TSlot> FSlots;
        size_t FCount = 0;
    };

    struct TLine {
        QString Text; // the whole line as written
        qsizetype KeyFrom = 0;
        qsizetype KeyLength = -1; // -1 for lines without '='
        qsizetype ValueFrom = 0;  // just after the first '='
        size_t Hash = 0;          // of the case-folded key

        bool HasValue() const { return KeyLength >= 0; }
        // The trimmed name before '=' (as given, for a key written by the program).
        QStringView Name() const { return QStringView(Text).mid(KeyFrom, KeyLength); }
        QStringView Value() const { return QStringView(Text).mid(ValueFrom); }
    };
    struct TSection {
        QString Title;
        size_t Hash = 0;
        bool HasHeader = true; // false only for lines before the first section header
        std::vector<TLine> Lines;
        TNameIndex KeyIndex;

        QStringView Name() const { return Title; }
        void AddLine(TLine line);
        void IndexKeys();
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const TLine* FindLine(const QString& section, const QString& key) const;
    TSection& AddSection(const QString& name, bool hasHeader);
    void IndexSections();
    bool Load(qint64 maxSize);

    QString FFileName;
    QString FError;
    std::vector<TSection> FSections;
    // Sections with a header by name; later ones of the same name are kept in the file but never
    // looked up.
    TNameIndex FSectionIndex;
    TTextEncoding FEncoding = TTextEncoding::Ansi;
    bool FLoaded = true;
    bool FPrivate = false;
};
