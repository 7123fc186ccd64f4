#pragma once

#include "network/exportcommands.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TProject;

// "Project to Archive": which project-tree groups and logs go into the ZIP file, an optional password
// and a comment.
class TFormArchive : public QDialog {
    Q_OBJECT
public:
    // writeLogs saves the logs into the archive's Logs folder; ask shows the save dialog.
    TFormArchive(TProject& project, TAskSaveFile ask,
                 std::function<void(const QString& logsFolder)> writeLogs, QWidget* parent = nullptr);

    QCheckBox* CheckSource = nullptr;
    QCheckBox* CheckHEX = nullptr;
    QCheckBox* CheckPlugin = nullptr;
    QCheckBox* CheckConfig = nullptr;
    QCheckBox* CheckImport = nullptr;
    QCheckBox* CheckLog = nullptr;
    QGroupBox* GroupSecurity = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* ConfirmPassword = nullptr;
    QPlainTextEdit* MemoComment = nullptr;
    QPushButton* ButtonArchive = nullptr;
    QPushButton* ButtonCancel = nullptr;
    // The help button: the next control clicked shows its help topic.
    QToolButton* ToolHelpButton = nullptr;
    // The warning last shown under a password field (empty when none is shown).
    QString BalloonText;

    void ButtonArchiveClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateButton();
    void ShowBalloon();
    void HideBalloon();
    std::array<QCheckBox*, 6> Boxes() const;

    TProject& FProject;
    TAskSaveFile FAsk;
    std::function<void(const QString&)> FWriteLogs;
    bool FBalloonShown = false;
};
