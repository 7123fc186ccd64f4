#include "logs/logfile.h"

#include "common/ansitext.h"
#include "common/instancetable.h"
#include "logs/htmltext.h"
#include "logs/outputlogs.h"
#include "orva_version.h"
#include "platform/clock.h"
#include "state/project.h"

#include <QDateTime>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

QString ProjectName() {
    return CurrentProject ? CurrentProject->FName : QString();
}

QString VersionText() {
    return QStringLiteral("%1.%2").arg(ORVA_VERSION_MAJOR).arg(ORVA_VERSION_MINOR);
}

QString DateText() {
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
    if (dot < 0 || dot < slash)
        return lfOther;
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
    if (!InstanceDevice)
        return {};
    return {InstanceDevice->SN.Text(), InstanceDevice->Ver_S.Text()};
}

QString TextHeader(const QString& title, const TGatewayIdentity* gateway) {
    return title + XmlInfo(gateway);
}

QString HtmlHeader(const QString& title, const TGatewayIdentity* gateway) {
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

QString RecordDateText(TDateTime dateTime) {
    const double days = std::floor(dateTime);
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(days)).toString(QStringLiteral("dd.MM.yyyy"));
}

QString RecordTimeText(TDateTime dateTime) {
    return MsToTimeStr((dateTime - std::floor(dateTime)) * 86400000.0);
}

QString DateTimeText(TDateTime dateTime) {
    // The stored value is local time already: split it without a time-zone lookup, which would move
    // dates of 1899 by the zone's historical offset.
    const double days = std::floor(dateTime);
    const qint64 ms = std::llround((dateTime - days) * 86400000.0);
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days) + ms / 86400000);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % 86400000));
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("hh:mm:ss"));
}

void Announce(const QString& title, const QString& fileName) {
    AddLog(title + QStringLiteral(" saved to <B>") + TextToHTML(fileName) + QStringLiteral("</B>"));
}

void WriteFile(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ELogSaveError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
}

void WriteTextLines(const QString& fileName, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += StringToAnsi(line) + "\r\n";
    WriteFile(fileName, bytes);
}

void WriteXml(const QString& fileName, const QString& root,
              const std::function<void(QXmlStreamWriter&)>& fill, const TGatewayIdentity* gateway) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(root);
    xml.writeTextElement(QStringLiteral("Info"), XmlInfo(gateway));
    fill(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    WriteFile(fileName, bytes);
}
