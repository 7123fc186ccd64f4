#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The Save Project As steps without the file dialog: the project is written under the new name
// (its extension made ".orvaprj"), the user's own desktops (the layout names from the fifth on)
// are copied from the old file, and the project is reopened under its new name. The source's edits
// are settled first: False, with nothing written, when that question is cancelled; False as well
// when the write failed or the old project could not be closed.
struct TSaveProjectAs {
    // Reopens the project under the new name (close, then load, as the main window does).
    std::function<bool(const QString& fileName)> Reopen;
    bool Run(const QString& chosenFile, const QStringList& layoutNames);
};
