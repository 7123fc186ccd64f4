/*
 * Diverts URLs of four schemes from QDesktopServices to the Open slot of one shared object.
 */
#include "openedurls.h"

#include <QDesktopServices>

TOpenedUrls& TOpenedUrls::Instance() {
    static TOpenedUrls urls;
    return urls;
}

void TOpenedUrls::Install() {
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}
