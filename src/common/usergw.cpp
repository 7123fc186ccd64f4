/*
 * Turns an XML list of user gateways into callback calls, one per matching entry.
 */
#include "common/usergw.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QDir>
#include <QFileInfo>

void LoadUserGWDefinition(const QString& folder, const TUserGWAdd& add) {
    const QString path = QDir(folder).filePath(QStringLiteral("GW_User.xml"));
    if (!QFileInfo(path).isFile())
        return;
    TXmlElement root;
    if (!LoadXmlFile(path, root)) {
        ShowError(QStringLiteral("The User GW configuration file does not contain valid data."));
        return;
    }
    // Attr counts from 1, so AttrsInOrder must first prove that Name, Image and URL stand at 1, 2
    // and 3.
    for (const TXmlElement& gw : root.Children)
        if (gw.Name == QLatin1String("GW") && gw.AttrsInOrder({"Name", "Image", "URL"}))
            add(gw.Attr(1), gw.Attr(3), gw.Attr(2));
}
