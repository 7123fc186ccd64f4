#include "common/orvaos.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QDir>
#include <QFileInfo>

namespace {

uint16_t Checksum(const QString& text) {
    const int64_t v = XmlHexToInt64(text);
    if (v > 0xFFFF)
        throw TXmlFormatError{QStringLiteral("Checksum wider than 16 bits")};
    return uint16_t(v);
}

QString HtmlText(const QString& text) {
    return QuoteOSHtml(QString(text).remove(u'\n'));
}

void ReadSeries(const TXmlElement& series, QMap<uint16_t, TListOS>& into) {
    for (const TXmlElement& os : series.Children) {
        if (os.Name != QLatin1String("OS") || !os.AttrsInOrder({"Version", "Build", "Checksum"}))
            continue;
        TListOS list;
        list.OS = os.Attr(1);
        list.OSbuild = os.Attr(2);
        list.CheckSum = Checksum(os.Attr(3));
        if (os.Children.isEmpty())
            throw TXmlFormatError{QStringLiteral("Error Formaat")};
        for (const TXmlElement& item : os.Children) {
            const bool down = item.Name == QLatin1String("OSDowngrade");
            if ((!down && item.Name != QLatin1String("OSUpgrade")) ||
                !item.AttrsInOrder({"Version", "Build", "Checksum", "File", "ProcessTime", "Downgrade"}))
                throw TXmlFormatError{QStringLiteral("Error Format")};
            TOSItem i;
            i.OS = item.Attr(1);
            i.OSbuild = item.Attr(2);
            i.CheckSum = Checksum(item.Attr(3));
            i.FileName = item.Attr(4);
            i.ProcessTime = XmlToInt(item.Attr(5));
            i.Downgrade = XmlToBool(item.Attr(6)) || down;
            list.Items.append(i);
        }
        if (into.contains(list.CheckSum))
            throw TXmlFormatError{QStringLiteral("Duplicate checksum")};
        into.insert(list.CheckSum, list);
    }
}

} // namespace

QString QuoteOSHtml(QString html) {
    const QString font = QStringLiteral("<FONT COLOR=");
    for (qsizetype at = html.indexOf(font); at >= 0; at = html.indexOf(font, at)) {
        const qsizetype open = at + font.size();
        html.insert(open, u'"');
        const qsizetype close = qMin(open + 1 + 7, html.size());
        html.insert(close, u'"');
        at = close + 1;
    }
    const QString href = QStringLiteral("<a href=");
    for (qsizetype at = html.indexOf(href); at >= 0; at = html.indexOf(href, at)) {
        const qsizetype open = at + href.size();
        const qsizetype end = html.indexOf(u'>', open);
        if (end < 0)
            break; // no end of the tag: nothing to close the quote with
        html.insert(open, u'"');
        html.insert(end + 1, u'"');
        at = end + 2;
    }
    return html;
}

bool LoadOSDefinition(TORVAOS& orvaOS, const QString& folder) {
    orvaOS.RM2x.clear();
    orvaOS.RM4x.clear();
    orvaOS.HtmlInfoText.clear();
    orvaOS.HtmlLEDText1.clear();
    orvaOS.HtmlLEDText2.clear();
    const QString path = QDir(folder).filePath(QStringLiteral("OS_config.xml"));
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("The ORVA OS configuration file not found.\rReinstall ORVA IDE."));
        return false;
    }
    try {
        TXmlElement root;
        if (!LoadXmlFile(path, root))
            throw TXmlFormatError{};
        for (const TXmlElement& child : root.Children) {
            if (child.Name == QLatin1String("RM2x"))
                ReadSeries(child, orvaOS.RM2x);
            else if (child.Name == QLatin1String("RM4x"))
                ReadSeries(child, orvaOS.RM4x);
            else if (child.Name == QLatin1String("IndicationLED")) {
                if (!child.AttrsInOrder({"LEDtext", "Text"}))
                    throw TXmlFormatError{QStringLiteral("Error Format")};
                orvaOS.HtmlLEDText1 = HtmlText(child.Attr(1));
                orvaOS.HtmlLEDText2 = HtmlText(child.Attr(2));
            } else if (child.Name == QLatin1String("Info")) {
                if (!child.AttrsInOrder({"Text"}))
                    throw TXmlFormatError{QStringLiteral("Error Format")};
                orvaOS.HtmlInfoText = HtmlText(child.Attr(1));
            }
        }
    } catch (const TXmlFormatError&) {
        ShowError(QStringLiteral(
            "The ORVA OS configuration file does not contain valid data\rReinstall ORVA IDE."));
        return false;
    }
    return true;
}

void LoadOriginalOS(TOriginalOS& originalOS, TORVAOS& orvaOS, const QString& folder) {
    originalOS.clear();
    if (!LoadOSDefinition(orvaOS, folder))
        return;
    const auto add = [&](const QString& os, const QString& build, uint16_t checkSum) {
        if (originalOS.contains(build))
            return;
        TOSItem item;
        item.OS = os;
        item.OSbuild = build;
        item.CheckSum = checkSum;
        originalOS.insert(build, item);
    };
    for (const TListOS& list : orvaOS.RM4x) {
        add(list.OS, list.OSbuild, list.CheckSum);
        for (const TOSItem& i : list.Items)
            add(i.OS, i.OSbuild, i.CheckSum);
    }
    orvaOS.RM2x.clear();
    orvaOS.RM4x.clear();
}
