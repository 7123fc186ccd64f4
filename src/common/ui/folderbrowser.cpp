/*
 * Folds a title of several lines into one and opens Qt's directory dialog with it.
 */
#include "common/ui/folderbrowser.h"

#include <QFileDialog>

QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start) {
    // Skipping empty parts makes "A\r\rB" into "A - B", with one dash.
    const QString oneLine = title.split(QLatin1Char('\r'), Qt::SkipEmptyParts).join(QStringLiteral(" - "));
    return QFileDialog::getExistingDirectory(parent, oneLine, start);
}
