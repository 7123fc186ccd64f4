#pragma once

// Answers a file dialog with a path as a user types it into the name field. A dialog whose name field
// already has the focus ignores selectFile(), and whether the window system's focus comes before
// the test's answer depends on the machine's speed.
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

inline void AnswerFileDialog(QFileDialog* dialog, const QString& path) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // its Save (Open) button
}
