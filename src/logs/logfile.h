#pragma once

#include "common/timing.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QByteArray;
class QSaveFile;
class QXmlStreamWriter;

// What every saved log shares: the format by the file name's extension, the header line, the
// announcement in the Output log and the atomic writing of text and XML files.

// Raised when a log file cannot be written; the calling command reports it.
class ELogSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format of a saved log, by the file name's extension compared exactly; any other extension gives
// an empty text file.
enum TLogFormat { lfOther, lfXml, lfTxt, lfHtml, lfCsv };
TLogFormat LogFormatOf(const QString& fileName);

// The identity of the gateway a log comes from, written after the header's date.
struct TGatewayIdentity {
    QString SN;
    QString Version;
};
// The USB device in use (empty without one).
TGatewayIdentity CurrentGatewayIdentity();

// "Log: Output 01.12.2026 10:00:00  Project: Demo  ORVA IDE: 4.5", with the gateway identity after
// the date when one is given.
QString TextHeader(const QString& title, const TGatewayIdentity* gateway = nullptr);
QString HtmlHeader(const QString& title, const TGatewayIdentity* gateway = nullptr);
// The XML "Info" text: the header without the title.
QString XmlInfo(const TGatewayIdentity* gateway = nullptr);

// The date ("dd.mm.yyyy") and the time of day (with milliseconds) of a record's stored local
// date-time, split without a time-zone lookup.
QString RecordDateText(TDateTime dateTime);
QString RecordTimeText(TDateTime dateTime);
void AppendRecordDateText(QString& out, TDateTime dateTime);
void AppendRecordTimeText(QString& out, TDateTime dateTime);

// A stored date-time as "dd.mm.yyyy hh:mm:ss" (0 gives 30.12.1899 00:00:00).
QString DateTimeText(TDateTime dateTime);

// The file name with its extension (the part after the last dot of the name) replaced, or added when
// it has none; extension starts with the dot.
QString ChangeFileExt(const QString& fileName, const QString& extension);

// Reports title + " saved to <B>" + file name + "</B>" in the Output log.
void Announce(const QString& title, const QString& fileName);

// Writes the bytes atomically; raises ELogSaveError when that fails.
void WriteFile(const QString& fileName, const QByteArray& bytes);

// A text log written to its file while it is made: lines in the ANSI code page, each ending in CR LF,
// converted and written in large pieces, so a log of 200,000 records is never held whole. The file
// replaces the old one only at Commit; a writer destroyed without it leaves the old file as it was.
// Raises ELogSaveError when the file cannot be created or written.
class TLogTextFile {
public:
    // utf8: the lines in UTF-8 (a byte-order mark first) instead of the ANSI code page.
    explicit TLogTextFile(const QString& fileName, bool utf8 = false);
    ~TLogTextFile();
    TLogTextFile(const TLogTextFile&) = delete;
    TLogTextFile& operator=(const TLogTextFile&) = delete;

    TLogTextFile& operator<<(const QString& line);
    // A line made piece by piece: appended to Line(), then ended.
    QString& Line() { return FPending; }
    void EndLine();
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail() const;

    QString FFileName;
    std::unique_ptr<QSaveFile> FFile;
    QString FPending;
    bool FUtf8 = false;
};

// An XML log: the root, its "Info" and one element per row, written by fill straight into the file.
void WriteXml(const QString& fileName, const QString& root,
              const std::function<void(QXmlStreamWriter&)>& fill, const TGatewayIdentity* gateway = nullptr,
              int indent = 4); // indent: blanks a level, -1 one tab
