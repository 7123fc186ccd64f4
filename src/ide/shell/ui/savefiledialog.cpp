/*
 * Makes a callback that opens Qt's save dialog for a request and returns the chosen file and
 * filter, or nothing when the user cancels.
 */
#include "ide/shell/ui/savefiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

TAskSaveFile SaveFileDialog(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const TSaveDialogRequest& r) -> std::optional<TSaveDialogAnswer> {
        // "Name (*.ext)|*.ext|..." pairs: the names are the dialog's filters.
        const QStringList parts = r.Filter.split(QLatin1Char('|'));
        QStringList filters;
        for (qsizetype i = 0; i < parts.size(); i += 2)
            filters << parts[i];
        // FilterIndex counts from 1, so 2 picks filters[1]; an index outside the list gives an
        // empty string.
        QString selected = filters.value(r.FilterIndex - 1);
        const QString start = r.Folder.isEmpty() ? r.FileName : QDir(r.Folder).filePath(r.FileName);
        const QString file =
            QFileDialog::getSaveFileName(owner, r.Title, start, filters.join(QStringLiteral(";;")), &selected,
                                         QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty())
            return std::nullopt;
        // Back to counting from 1; a filter not in the list gives -1 + 1 = 0.
        return TSaveDialogAnswer{file, int(filters.indexOf(selected)) + 1};
    };
}
