/*
 * Asks for a project name and a folder and creates the project in the CurrentProject object.
 * Typing a name enables OK, Browse changes ChosenFolder, and Button1Click checks the name, lets
 * the owner close the open project and then calls TNewProject::Create. ChosenFolder is the value
 * that counts; the read-only line merely displays it. The owner takes part through optional
 * callbacks, each tested before it is called.
 */
#include "project/ui/formnewproject.h"

#include "common/messagesink.h"
#include "common/ui/folderbrowser.h"
#include "common/ui/mainwindowowner.h"
#include "project/newproject.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormNewProject::TFormNewProject(QWidget* parent) : QDialog(parent ? parent : MainWindowOwner()) {
    setWindowTitle(QStringLiteral("New Project"));
    setMinimumWidth(440);
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Project Name:")), 0, 0);
    EditProjectName = new QLineEdit;
    EditProjectName->setObjectName(QStringLiteral("EditProjectName"));
    grid->addWidget(EditProjectName, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Project Directory:")), 1, 0);
    EditProjectDir = new QLineEdit;
    EditProjectDir->setObjectName(QStringLiteral("EditProjectDir"));
    // Read-only, so the folder changes only through Browse and the text cannot drift from
    // ChosenFolder.
    EditProjectDir->setReadOnly(true);
    Button3 = new QPushButton(QStringLiteral("Browse"));
    grid->addWidget(EditProjectDir, 1, 1);
    grid->addWidget(Button3, 1, 2);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"));
    Button2 = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a QDialog are auto-default from the start, and Enter in the name field would
    // then click one of them.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    Button3->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    ChosenFolder = SetupIDE.ProjectDir;
    EditProjectDir->setText(ChosenFolder);
    // textChanged does not fire for a field that starts empty, so the initial state is set by
    // hand.
    Button1->setEnabled(false);
    connect(EditProjectName, &QLineEdit::textChanged, this,
            [this](const QString& name) { Button1->setEnabled(!name.isEmpty()); });
    EditProjectName->installEventFilter(this);
    // The buttons are no default buttons (Enter in the name is OK only with a name), but Enter on the
    // button that has the keyboard presses that button, as a click does.
    for (QPushButton* b : {Button1, Button2, Button3})
        b->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TFormNewProject::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TFormNewProject::Button3Click);
    // A dialog of fixed size, as its layout gives it: a resizable one gets the window manager's
    // resize bar drawn below its buttons.
    setFixedSize(sizeHint().expandedTo(minimumSize()));
}

void TFormNewProject::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOver(this, MainWindowOwner());
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
}

bool TFormNewProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditProjectName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter acts as OK only with a name; it never reaches another button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Button1Click is called directly, so the disabled state of OK does not protect this
            // path and the name is tested here.
            if (!EditProjectName->text().isEmpty())
                Button1Click();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        // The cast gives null for the name field, whose other keys then pass on to the base class.
        auto* button = qobject_cast<QPushButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, which is masked out so that both Enter keys
        // count. Ctrl+Enter is not handled here.
        if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormNewProject::Button3Click() {
    const QString title =
        QStringLiteral("Select project directory\r\rActual project directory: ") + ChosenFolder;
    // BrowseFolder, when set, takes the place of the standard folder dialog and gets the same
    // arguments.
    const QString folder =
        BrowseFolder ? BrowseFolder(this, title, ChosenFolder) : BrowseForFolder(this, title, ChosenFolder);
    // An empty result means no folder was chosen, and the previous one stays.
    if (!folder.isEmpty())
        ChosenFolder = folder;
    EditProjectDir->setText(ChosenFolder);
}

void TFormNewProject::Button1Click() {
    const QString name = EditProjectName->text();
    if (name.isEmpty())
        return;
    // The name becomes a file name inside the chosen folder, never a path of its own.
    if (!TNewProject::ValidName(name)) {
        ShowWarning(QStringLiteral("Invalid project name."), 300);
        return;
    }
    // Asked only after the name has passed, so that a refused name never closes the open project.
    // If the owner answers false, this dialog stays open and nothing is created.
    if (OnCloseProject && !OnCloseProject())
        return;
    // Tested after the callback, which may have changed the current project.
    if (!CurrentProject)
        return;
    QStringList layoutNames;
    if (TNewProject::Create(*CurrentProject, name, ChosenFolder, layoutNames)) {
        // Set before the callback, so that code it runs already sees the result as accepted while
        // the dialog is still open; accept closes it afterwards.
        setResult(QDialog::Accepted);
        if (OnProjectCreated)
            OnProjectCreated(layoutNames);
        accept();
        return;
    }
    // The owner hears of a failure only when the project is left without a name; the dialog closes
    // as rejected either way.
    if (CurrentProject->FName.isEmpty() && OnCreateFailed)
        OnCreateFailed();
    reject();
}
