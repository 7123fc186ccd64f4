#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// The addresses the program hands to the desktop to open. The widget tests' main installs it for
// files and web pages, so a test run never starts a browser; tests read what would have opened.
class TOpenedUrls : public QObject {
    Q_OBJECT
public:
    static TOpenedUrls& Instance();
    void Install();
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl& url) { Urls << url; }
};
