#include "project/ui/formdesktop.h"

#include "common/messagesink.h"
#include "common/ui/mainwindowowner.h"
#include "project/desktopnames.h"
#include "project/ui/desktophost.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

TFormDesktop::TFormDesktop(TDesktopHost& host, QWidget* parent)
    : QDialog(parent ? parent : MainWindowOwner()), FHost(host) {
    auto* root = new QVBoxLayout(this);
    Pages = new QStackedWidget;
    root->addWidget(Pages);

    auto* save = new QWidget;
    save->setObjectName(QStringLiteral("Save"));
    auto* sl = new QVBoxLayout(save);
    sl->addWidget(new QLabel(QStringLiteral("Save current desktop as:")));
    ComboBoxLayout = new QComboBox;
    ComboBoxLayout->setEditable(true);
    ComboBoxLayout->lineEdit()->setMaxLength(20);
    // Without NoInsert the combo box would add the typed text as an item on Enter, even a name
    // that is then refused.
    ComboBoxLayout->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxLayout->lineEdit()->installEventFilter(this);
    sl->addWidget(ComboBoxLayout);
    auto* sb = new QHBoxLayout;
    sb->addStretch();
    BtSaveOK = new QPushButton(QStringLiteral("OK"));
    auto* saveCancel = new QPushButton(QStringLiteral("Cancel"));
    sb->addWidget(BtSaveOK);
    sb->addWidget(saveCancel);
    sl->addStretch();
    sl->addLayout(sb);
    Pages->addWidget(save);

    auto* del = new QWidget;
    del->setObjectName(QStringLiteral("Delete"));
    auto* dl = new QVBoxLayout(del);
    ListBox1 = new QListWidget;
    dl->addWidget(ListBox1);
    auto* db = new QHBoxLayout;
    db->addStretch();
    BtDeleteOK = new QPushButton(QStringLiteral("Delete"));
    auto* delClose = new QPushButton(QStringLiteral("Close"));
    db->addWidget(BtDeleteOK);
    db->addWidget(delClose);
    dl->addLayout(db);
    Pages->addWidget(del);

    connect(BtSaveOK, &QPushButton::clicked, this, &TFormDesktop::BtSaveOKClick);
    connect(saveCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtDeleteOK, &QPushButton::clicked, this, &TFormDesktop::BtDeleteOKClick);
    connect(delClose, &QPushButton::clicked, this, &QDialog::reject);
    // This also fires while the list is cleared and refilled, so the slot has to cope with having
    // no current item.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TFormDesktop::UpdateDeleteButton);
}

void TFormDesktop::ShowSave() {
    setWindowTitle(QStringLiteral("Save"));
    setFixedSize(337, 150);
    Pages->setCurrentIndex(0);
}

void TFormDesktop::ShowDelete() {
    setWindowTitle(QStringLiteral("Delete saved desktop"));
    setFixedSize(318, 280);
    Pages->setCurrentIndex(1);
}

void TFormDesktop::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOver(this, MainWindowOwner());
    const QStringList names = FHost.Names.mid(1);
    ComboBoxLayout->clear();
    ComboBoxLayout->addItems(names);
    // Current 3 selects combo entry 2. The -1 has to be set explicitly, since filling an empty
    // combo box selects its first entry.
    ComboBoxLayout->setCurrentIndex(FHost.Current > 0 ? FHost.Current - 1 : -1);
    if (FHost.Current <= 0)
        ComboBoxLayout->setEditText(QString());
    ListBox1->clear();
    ListBox1->addItems(names);
    UpdateDeleteButton();
    if (Pages->currentIndex() == 0)
        ComboBoxLayout->setFocus();
    else
        ListBox1->setFocus();
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
}

bool TFormDesktop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComboBoxLayout->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Saves directly and swallows the key, so that Enter does not go on to press one of
            // the dialog's buttons as well.
            BtSaveOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormDesktop::UpdateDeleteButton() {
    const QListWidgetItem* item = ListBox1->currentItem();
    BtDeleteOK->setEnabled(item && TDesktopNames::CanDelete(item->text()));
}

// Call this after Names has changed: the project's two layout choices are checked against the new
// list first, and only then does the owner refill its controls.
void TFormDesktop::RefillChoices(uint16_t editFallback, uint16_t debugFallback) {
    if (FHost.Project)
        TDesktopNames::FixLayoutChoices(FHost.Names, FHost.Project->FEditLayout, FHost.Project->FDebugLayout,
                                        editFallback, debugFallback);
    if (FHost.OnNamesChanged)
        FHost.OnNamesChanged();
}

void TFormDesktop::RememberShown(int index) {
    if (!FHost.Project)
        return;
    if (FHost.DebugMode)
        FHost.Project->FLastDebugLayout = uint16_t(index);
    else
        FHost.Project->FLastEditLayout = uint16_t(index);
}

void TFormDesktop::BtSaveOKClick() {
    const QString typed = ComboBoxLayout->currentText().trimmed();
    const QString name = TDesktopNames::CleanName(typed);
    if (name.isEmpty()) {
        // A name is an INI key and part of file names: characters that break either are refused.
        ShowWarning(QStringLiteral("Invalid desktop name."), 300);
        return;
    }
    QStringList listed;
    for (int i = 0; i < ListBox1->count(); ++i)
        listed << ListBox1->item(i)->text();
    const int existing = TDesktopNames::IndexOf(listed, name);
    if (existing >= 0) {
        const QString stored = listed[existing];
        if (InfoShow(0, mtConfirmation, TDesktopNames::ReplaceQuestion(stored), cbYesNo, 350, 1) != 1)
            return;
        // The name as listed is used from here on, not the typed one, so the existing entry is
        // overwritten under its own spelling. Answering anything but Yes leaves the dialog open
        // and nothing changed.
        FHost.Current = existing + 1;
        FHost.SaveLayout(stored);
        FHost.SaveToolBar(stored);
        // The desktop now shown is the one the project goes on with, as when it is chosen or made.
        RememberShown(existing + 1);
        if (FHost.OnNamesChanged)
            FHost.OnNamesChanged();
        accept();
        return;
    }
    // Appended before saving because SaveLayout stores the whole list. With four names so far, the
    // new one gets position 4.
    FHost.Names.append(name);
    const int index = int(FHost.Names.size()) - 1;
    FHost.Current = index;
    FHost.SaveLayout(name);
    FHost.SaveToolBar(name);
    RememberShown(index);
    RefillChoices(0, 1);
    accept();
}

void TFormDesktop::BtDeleteOKClick() {
    const int row = ListBox1->currentRow();
    if (row < 0 || !TDesktopNames::CanDelete(ListBox1->item(row)->text()))
        return;
    // Copied now, as the list item that holds the text is deleted further down.
    const QString name = ListBox1->item(row)->text();
    FHost.Names.removeAt(row + 1);
    // The project's last desktops are positions in the list: those behind the deleted one move up
    // with their names, and the deleted one leaves "<none>".
    if (FHost.Project)
        for (uint16_t* last : {&FHost.Project->FLastEditLayout, &FHost.Project->FLastDebugLayout}) {
            // Deleting row 2 removes position 3: a remembered 3 becomes 0, a 5 becomes 4 and a 1
            // stays.
            if (*last == row + 1)
                *last = 0;
            else if (*last > row + 1)
                --*last;
        }
    const bool ok = FHost.DeleteLayoutToolBar(name);
    delete ListBox1->takeItem(row);
    FHost.Current = 0;
    RefillChoices(1, 2);
    if (FHost.Project)
        FHost.Project->Modifi();
    // Taking an item out can move the current row and enable the button again, so it is switched
    // off until another row is picked.
    BtDeleteOK->setEnabled(false);
    // A write error is reported last; the name is gone from the lists either way.
    if (!ok)
        ShowError(QStringLiteral("Error writing to ") + FHost.ProjectFile(), 400);
}
