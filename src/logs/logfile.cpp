/*
 * Finds the log format from a file name, makes the header and date texts the savers share, and
 * writes files that replace an old one only when everything succeeded. Text logs go line by line
 * into the buffer of TLogTextFile, which is converted and written whenever it is full. XML logs
 * are filled by a callback inside a root element that WriteXml opens and closes. Both, like
 * WriteFile, write through QSaveFile and report a failure by throwing from CannotCreate.
 */
#include "logs/logfile.h"

#include "common/ansitext.h"
#include "common/htmltext.h"
#include "common/instancetable.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "platform/shellhelpers.h"
#include "state/project.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

// Without an open project the name is empty and the headers show their "Project:" label with
// nothing after it.
QString ProjectName() {
    return CurrentProject ? CurrentProject->FName : QString();
}

QString VersionText() {
    return ProgramVersionText();
}

QString DateText() {
    // The format starts with a blank, so the headers can put the date right behind the title.
    return QDateTime::fromMSecsSinceEpoch(Clock().SystemMs())
        .toString(QStringLiteral(" dd.MM.yyyy hh:mm:ss"));
}

QString TextIdentity(const TGatewayIdentity* gateway) {
    if (!gateway)
        return QString();
    return QStringLiteral("  ID: ") + gateway->SN + QStringLiteral("  Firmware ver.: ") + gateway->Version;
}

} // namespace

TLogFormat LogFormatOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last slash belongs to a folder: in "C:/logs.txt/out" the dot is at 7 and
    // the slash at 11, so the name has no extension.
    if (dot < 0 || dot < slash)
        return lfOther;
    // The slice keeps the dot, and the comparisons are case-sensitive: "a.TXT" gives lfOther.
    const QStringView ext = QStringView(fileName).sliced(dot);
    if (ext == QLatin1String(".xml"))
        return lfXml;
    if (ext == QLatin1String(".txt"))
        return lfTxt;
    if (ext == QLatin1String(".html"))
        return lfHtml;
    if (ext == QLatin1String(".csv"))
        return lfCsv;
    return lfOther;
}

TGatewayIdentity CurrentGatewayIdentity() {
    // Without a device both texts are empty; a header given this identity still prints the "ID:"
    // and "Firmware ver.:" labels.
    if (!InstanceDevice)
        return {};
    return {InstanceDevice->SN.Text(), InstanceDevice->Ver_S.Text()};
}

QString TextHeader(const QString& title, const TGatewayIdentity* gateway) {
    return title + XmlInfo(gateway);
}

QString HtmlHeader(const QString& title, const TGatewayIdentity* gateway) {
    // Serial number, version and project name are escaped; the title goes in as it stands.
    QString identity;
    if (gateway)
        identity = QStringLiteral("<B>  ID: </B>") + TextToHTML(gateway->SN) +
                   QStringLiteral("<B>  Firmware ver.: </B>") + TextToHTML(gateway->Version);
    return QStringLiteral("<B>") + title + QStringLiteral("</B>") + DateText() + identity +
           QStringLiteral("<B>  Project: </B>") + TextToHTML(ProjectName()) +
           QStringLiteral("<B>  ORVA IDE: </B>") + VersionText() + QStringLiteral("<BR>");
}

QString XmlInfo(const TGatewayIdentity* gateway) {
    return DateText() + TextIdentity(gateway) + QStringLiteral("  Project: ") + ProjectName() +
           QStringLiteral("  ORVA IDE: ") + VersionText();
}

void AppendRecordDateText(QString& out, TDateTime dateTime) {
    // The whole part counts days from 30.12.1899, so 45292.5 is 01.01.2024. Rounding down, not
    // towards zero, puts -0.25 on the day before the base date.
    const double days = std::floor(dateTime);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // The digit code below writes exactly four year digits and no sign, so other years go through
    // QDate, which gives an empty text for an invalid date.
    if (!date.isValid() || y < 1 || y > 9999) {
        out += date.toString(QStringLiteral("dd.MM.yyyy"));
        return;
    }
    // Written digit by digit: a saved terminal log renders this for every record.
    const char text[10] = {char('0' + d / 10),   char('0' + d % 10),       '.',
                           char('0' + m / 10),   char('0' + m % 10),       '.',
                           char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                           char('0' + y % 10)};
    out += QLatin1StringView(text, 10);
}

void AppendRecordTimeText(QString& out, TDateTime dateTime) {
    // The fraction of the day in milliseconds: 0.5 gives 43200000, which is noon.
    AppendMsToTimeStr(out, (dateTime - std::floor(dateTime)) * 86400000.0);
}

QString RecordDateText(TDateTime dateTime) {
    QString s;
    AppendRecordDateText(s, dateTime);
    return s;
}

QString RecordTimeText(TDateTime dateTime) {
    QString s;
    AppendRecordTimeText(s, dateTime);
    return s;
}

QString DateTimeText(TDateTime dateTime) {
    // The stored value is local time already: split it without a time-zone lookup, which would move
    // dates of 1899 by the zone's historical offset.
    const double days = std::floor(dateTime);
    // Rounding can reach a full day: a fraction of 0.999999999999 gives 86400000 ms. The division
    // then carries one day into the date and the remainder gives 00:00:00; QTime has no value for
    // 86400000.
    const qint64 ms = std::llround((dateTime - days) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days) + ms / 86400000);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % 86400000));
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("hh:mm:ss"));
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const QString suffix = QFileInfo(fileName).suffix();
    // The extra 1 removes the dot as well: "run.old.txt" with ".xml" becomes "run.old.xml".
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + extension;
}

void Announce(const QString& title, const QString& fileName) {
    // The line is HTML, so the file name is escaped to be shown literally.
    AddLog(title + QStringLiteral(" saved to <B>") + TextToHTML(fileName) + QStringLiteral("</B>"));
}

namespace {

[[noreturn]] void CannotCreate(const QString& fileName, const QString& reason) {
    throw ELogSaveError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason).toStdString());
}

// Pending text converted and written at once: large enough that the conversions cost little, small
// enough that a log is never held whole.
constexpr qsizetype kFlushChars = 256 * 1024;

} // namespace

void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    // The order matters: a failed open or a short write skips the commit, and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        CannotCreate(fileName, file.errorString());
}

TLogTextFile::TLogTextFile(const QString& fileName, bool utf8)
    : FFileName(fileName), FFile(std::make_unique<QSaveFile>(fileName)), FUtf8(utf8) {
    if (!FFile->open(QIODevice::WriteOnly))
        Fail();
    // The mark goes straight to the file, ahead of anything in the buffer.
    if (FUtf8 && FFile->write("\xEF\xBB\xBF", 3) != 3)
        Fail();
    // The extra room lets a line that passes the limit fit without a new allocation, up to about
    // 1,000 characters.
    FPending.reserve(kFlushChars + 1024);
}

// Defined here because the header only declares QSaveFile, and unique_ptr needs the full type to
// delete it.
TLogTextFile::~TLogTextFile() = default;

TLogTextFile& TLogTextFile::operator<<(const QString& line) {
    FPending += line;
    EndLine();
    return *this;
}

void TLogTextFile::EndLine() {
    FPending += QLatin1String("\r\n");
    // Checked only at line ends, so a very long line grows the buffer past the limit and is
    // written whole.
    if (FPending.size() >= kFlushChars)
        Flush();
}

void TLogTextFile::Flush() {
    // Pieces written from EndLine end in CR LF, so a surrogate pair is not split between two
    // conversions.
    const QByteArray bytes = FUtf8 ? FPending.toUtf8() : StringToAnsi(FPending);
    FPending.resize(0); // keeps its capacity for the next piece
    if (FFile->write(bytes) != bytes.size())
        Fail();
}

void TLogTextFile::Commit() {
    // Writes the last piece, which is usually below the limit and has not reached the file yet.
    Flush();
    if (!FFile->commit())
        Fail();
}

void TLogTextFile::Fail() const {
    CannotCreate(FFileName, FFile->errorString());
}

void WriteXml(const QString& fileName, const QString& root,
              const std::function<void(QXmlStreamWriter&)>& fill, const TGatewayIdentity* gateway,
              int indent) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        CannotCreate(fileName, file.errorString());
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(indent);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(root);
    xml.writeTextElement(QStringLiteral("Info"), XmlInfo(gateway));
    // The callback must close each element it opens, because the next end tag is meant for the
    // root. If it throws, the file is dropped without a commit.
    fill(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer reports failed writes only through hasError, so this is checked before the commit
    // can replace the old file.
    if (xml.hasError() || !file.commit())
        CannotCreate(fileName, file.errorString());
}
