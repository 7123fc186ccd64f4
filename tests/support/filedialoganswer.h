#pragma once

// Answers a file dialog with a path as a user types it into the name field. A dialog whose name field
// already has the focus ignores selectFile(), and whether the window system's focus comes before
// the test's answer depends on the machine's speed.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include <functional>

inline void AnswerFileDialog(QFileDialog* dialog, const QString& path) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // its Save (Open) button
}

// Runs open() (a press that shows a file or folder dialog), cancels the dialog it shows and returns
// that dialog's title (empty when none showed).
inline QString FileDialogTitle(const std::function<void()>& open) {
    QString title;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    timer.start(10);
    open();
    return title;
}
