#pragma once

#include <QString>

class QWidget;

// The folder browser of the program's dialogs. Their titles are written as a request and the folder
// in use, on lines of their own ("Select ...\r\rActual ...: /path"); a title bar shows one line, so
// the lines are joined there with " - ". Returns the chosen folder, empty when cancelled.
QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start);
