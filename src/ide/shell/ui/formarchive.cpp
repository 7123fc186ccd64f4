/*
 * Runs the dialog that packs the project into a ZIP file. On showing, the ticks come from the
 * project's group mask and the comment from a default text; the Archive button turns the ticks
 * back into the mask, checks the passwords, asks for a file name and hands the request to
 * ArchiveProject. A refusal or failure on that path returns with the dialog still open; only a
 * finished archive accepts it. An event filter on the two password fields steers Enter and warns
 * of a mismatch, sharing its state with the balloon methods.
 */
#include "ide/shell/ui/formarchive.h"

#include "common/messagesink.h"
#include "ide/shell/projectarchive.h"
#include "platform/clock.h"
#include "state/project.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {
// Counted in QString's UTF-16 units, so an emoji, for instance, takes at least two.
constexpr int kCommentMax = 1024;
constexpr int kBalloonMs = 3000;
} // namespace

TFormArchive::TFormArchive(TProject& project, TAskSaveFile ask, std::function<void(const QString&)> writeLogs,
                           QWidget* parent)
    : QDialog(parent), FProject(project), FAsk(std::move(ask)), FWriteLogs(std::move(writeLogs)) {
    setWindowTitle(QStringLiteral("Project to Archive"));
    auto* files = new QGroupBox(QStringLiteral("Add Files"), this);
    auto* filesLayout = new QVBoxLayout(files);
    CheckSource = new QCheckBox(QStringLiteral("Source"), files);
    CheckHEX = new QCheckBox(QStringLiteral("Output HEX"), files);
    CheckPlugin = new QCheckBox(QStringLiteral("Plug-ins"), files);
    CheckConfig = new QCheckBox(QStringLiteral("TR Configuration"), files);
    CheckImport = new QCheckBox(QStringLiteral("Important Files"), files);
    CheckLog = new QCheckBox(QStringLiteral("Logs"), files);
    // Must follow the creation of all six boxes, as Boxes() copies their pointers. The clicked
    // signal does not come from setChecked, so code that sets the ticks has to call UpdateButton
    // itself.
    for (QCheckBox* box : Boxes()) {
        filesLayout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &TFormArchive::UpdateButton);
    }
    auto* include = new QCheckBox(QStringLiteral("Include"), files);
    include->setEnabled(false);
    filesLayout->addWidget(include);

    GroupSecurity = new QGroupBox(QStringLiteral("Security"), this);
    // While the group is unchecked Qt disables the fields inside it, and ButtonArchiveClick
    // ignores what they hold.
    GroupSecurity->setCheckable(true);
    GroupSecurity->setChecked(false);
    auto* security = new QVBoxLayout(GroupSecurity);
    EditPassword = new QLineEdit(GroupSecurity);
    ConfirmPassword = new QLineEdit(GroupSecurity);
    for (QLineEdit* edit : {EditPassword, ConfirmPassword}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->installEventFilter(this);
    }
    security->addWidget(new QLabel(QStringLiteral("Password:"), GroupSecurity));
    security->addWidget(EditPassword);
    security->addWidget(new QLabel(QStringLiteral("Confirm password:"), GroupSecurity));
    security->addWidget(ConfirmPassword);
    security->addStretch();

    auto* commentBox = new QGroupBox(QStringLiteral("Comment"), this);
    auto* commentLayout = new QVBoxLayout(commentBox);
    MemoComment = new QPlainTextEdit(commentBox);
    commentLayout->addWidget(MemoComment);
    connect(MemoComment, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = MemoComment->toPlainText();
        // Setting the text emits textChanged again, but the nested call ends the matter: 1030
        // units are cut to 1024, and 1024 is not above the limit. The cursor is moved because
        // setPlainText puts it at the start. Text inserted in the middle of a full comment pushes
        // out the tail.
        if (text.size() > kCommentMax) {
            MemoComment->setPlainText(text.left(kCommentMax));
            MemoComment->moveCursor(QTextCursor::End);
        }
    });

    ButtonArchive = new QPushButton(QStringLiteral("&Archive"), this);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ButtonArchive->setDefault(true);
    connect(ButtonArchive, &QPushButton::clicked, this, &TFormArchive::ButtonArchiveClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(files);
    top->addWidget(GroupSecurity, 1);
    // The help button picks the topic of the next control clicked, as the main window's command does.
    ToolHelpButton = new QToolButton(this);
    ToolHelpButton->setObjectName(QStringLiteral("ToolHelpButton"));
    ToolHelpButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    ToolHelpButton->setToolTip(QStringLiteral("What is this"));
    connect(ToolHelpButton, &QToolButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ToolHelpButton);
    buttons->addStretch();
    buttons->addWidget(ButtonArchive);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(commentBox, 1);
    layout->addLayout(buttons);
    resize(520, 420);
}

// The order is the bit order of FArchiveData and of the request's Groups: box i stands for 1 << i.
// Source and Logs ticked give 1 + 32 = 33. Reordering the list would change the meaning of masks
// already stored in projects.
std::array<QCheckBox*, 6> TFormArchive::Boxes() const {
    return {CheckSource, CheckHEX, CheckPlugin, CheckConfig, CheckImport, CheckLog};
}

void TFormArchive::showEvent(QShowEvent* event) {
    const std::array<QCheckBox*, 6> boxes = Boxes();
    for (int i = 0; i < 6; ++i)
        boxes[size_t(i)]->setChecked(FProject.FArchiveData & (1 << i));
    UpdateButton();
    // Each showing puts the default comment back, replacing what was typed at an earlier one.
    MemoComment->setPlainText(
        ArchiveDefaultComment(FProject.FName, QDateTime::fromMSecsSinceEpoch(Clock().SystemMs())));
    // Half the dialog's size is taken from the parent's centre: a parent at (100, 100) of 1000 by
    // 700 has its centre at (599, 449), so a 520 by 420 dialog goes to (340, 240). Without a
    // parent the position is left to Qt.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TFormArchive::UpdateButton() {
    bool any = false;
    for (QCheckBox* box : Boxes())
        any = any || box->isChecked();
    ButtonArchive->setEnabled(any);
}

void TFormArchive::ShowBalloon() {
    BalloonText = QStringLiteral("Incorrect password confirmation.");
    // Set before the focus moves: this method also runs from inside the confirmation field's
    // focus-out, and the flag keeps another focus-out from raising the balloon again.
    FBalloonShown = true;
    ConfirmPassword->setFocus();
    ConfirmPassword->selectAll();
    QToolTip::showText(ConfirmPassword->mapToGlobal(QPoint(0, ConfirmPassword->height())),
                       QStringLiteral("<b>Warning!</b><br>") + BalloonText, ConfirmPassword, QRect(),
                       kBalloonMs);
}

void TFormArchive::HideBalloon() {
    // With no warning pending, hideText is not called, so a keystroke does not close some other
    // control's tooltip.
    if (BalloonText.isEmpty())
        return;
    BalloonText.clear();
    QToolTip::hideText();
}

bool TFormArchive::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter walks from the password to its confirmation and then to the Archive button without
        // pressing it. Leaving the confirmation this way still runs the mismatch check below. With
        // no group ticked the button is disabled and the focus stays.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == EditPassword)
                ConfirmPassword->setFocus();
            else if (ButtonArchive->isEnabled())
                ButtonArchive->setFocus();
            return true; // Enter is never typed into the fields
        }
        HideBalloon();
        // A key other than Enter arms the warning again. Until then the user can leave the field
        // with the mismatch standing, and ButtonArchiveClick still refuses it.
        FBalloonShown = false;
    } else if (event->type() == QEvent::FocusOut && watched == ConfirmPassword &&
               GroupSecurity->isChecked() && EditPassword->text() != ConfirmPassword->text() &&
               !FBalloonShown && isVisible()) {
        ShowBalloon();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormArchive::ButtonArchiveClick() {
    int groups = 0;
    const std::array<QCheckBox*, 6> boxes = Boxes();
    for (int i = 0; i < 6; ++i)
        if (boxes[size_t(i)]->isChecked())
            groups |= 1 << i;
    // Stored before the checks below, so the project keeps the new selection even when the
    // passwords differ or the save dialog is cancelled.
    FProject.FArchiveData = groups;
    QString password;
    if (GroupSecurity->isChecked()) {
        // Two empty fields match, which leaves the password empty, as with Security off.
        if (EditPassword->text() != ConfirmPassword->text()) {
            ShowBalloon();
            return;
        }
        password = EditPassword->text();
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock().SystemMs());
    const std::optional<TSaveDialogAnswer> answer =
        FAsk({FProject.FArchiveDir, QStringLiteral("ZIP Archives (*.zip)|*.zip"), 1,
              ArchiveProposedName(FProject.FName, now), QStringLiteral("Save As")});
    if (!answer || answer->FileName.isEmpty())
        return;
    // The existence check and the archive both use the name returned here, not the one typed, so
    // the question is about the file that will be written.
    const QString file = ArchiveFileName(answer->FileName);
    const QFileInfo info(file);
    // The old archive stays until the new one is complete: it is replaced in one step.
    if (info.exists() && InfoShow(0, mtConfirmation,
                                  QStringLiteral("File \"") + info.fileName() +
                                      QStringLiteral("\" already exists.\rReplace it?"),
                                  cbYesNo, 380, 1) != 1)
        return;
    // Remembered only once the target is settled; the next save dialog starts in this folder.
    FProject.FArchiveDir = info.absolutePath();

    TArchiveRequest request;
    request.ArchiveFile = file;
    request.Groups = groups;
    request.Password = password;
    request.Comment = MemoComment->toPlainText();
    request.WriteLogs = FWriteLogs;
    QString error;
    // Override cursors stack, so each set needs its restore: a return added between the two would
    // leave the wait cursor on. It is restored before the error is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ArchiveProject(FProject, request, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ShowError(error);
        return;
    }
    accept();
}
