#include "tools/clonemid/ui/formclonemid.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/ui/edithelpers.h"
#include "logs/outputlogs.h"
#include "network/meshkro.h"
#include "network/networksettings.h"
#include "platform/shellhelpers.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/clonemid/clonemidsteps.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>

namespace {

constexpr int FormWidth = 520;
constexpr int FormHeight = 420;
// Page 2's controls sit 35 pixels higher in the KRO Clone form, where its first row is not shown.
constexpr int KROShift = 35;

const char* const KROInfoText =
    "This wizard makes a MID change of connected KRO device, including restoration of network data.\r\n\r\n"
    "Both the network data backup file (*.orvabkp) as well as a MID change file (*.orvamid) for the target "
    "module are needed. The MID change file can be obtained from         .";

template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* Bold(QLabel* label) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLineEdit* MIDField(const char* name) {
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

const char* const SetMIDQuestion =
    "Do you really want to change the MID? If you want to be able to return MID to "
    "its original value, perform a backup first.";

// A link in the blank space a text leaves for it.
QString WithHereLink(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QStringLiteral("         ."), QStringLiteral(" <a href=\"here\">here</a>."));
    return html;
}

// A path that fits the width: leading folders give way to ".../" until the rest fits.
QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    QStringList parts = QDir::toNativeSeparators(path).split(QDir::separator());
    const QString dots = QStringLiteral("...") + QDir::separator();
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString shown = dots + parts.join(QDir::separator());
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    return dots + parts.join(QDir::separator());
}

// "text|pattern" as a Qt file-dialog filter.
QString DialogFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    return parts.isEmpty() ? QString() : parts.first();
}

} // namespace

namespace {
TFormCloneMID* ShownWizard = nullptr;
} // namespace

TFormCloneMID* TFormCloneMID::Instance() {
    return ShownWizard;
}

void TFormCloneMID::SessionTerminated() {
    FSessionEnded = true;
    ButtonBack->setEnabled(false);
    ButtonNext->setEnabled(false);
}

TFormCloneMID::TFormCloneMID(QWidget* parent) : QDialog(parent) {
    ShownWizard = this;
    setObjectName(QStringLiteral("FormCloneMID"));
    setWindowTitle(QStringLiteral("Clone MID Wizard"));
    setFixedSize(FormWidth, FormHeight);

    auto* header = Named(new QWidget(this), "PanelHeader");
    header->setGeometry(0, 0, FormWidth, 50);
    TintPanel(header, 0xFFFFFF);
    LabelHeader = Bold(Named(new QLabel(header), "LabelHeader"));
    LabelHeader->setGeometry(15, 0, FormWidth - 30, 50);
    QFont big = LabelHeader->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    LabelHeader->setFont(big);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, 50, FormWidth, 2);

    Notebook = Named(new QStackedWidget(this), "Notebook");
    Notebook->setGeometry(0, 55, FormWidth, 310);
    BuildSelectPage();
    BuildBackupPage();
    BuildSetMIDPage();
    Notebook->setCurrentIndex(0);

    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    bottom->setFrameShadow(QFrame::Sunken);
    bottom->setGeometry(0, FormHeight - 48, FormWidth, 2);
    ButtonBack = Named(new QPushButton(QStringLiteral("< &Back"), this), "ButtonBack");
    ButtonNext = Named(new QPushButton(QStringLiteral("&Next >"), this), "ButtonNext");
    ButtonClose = Named(new QPushButton(QStringLiteral("&Close"), this), "ButtonClose");
    ButtonBack->setGeometry(FormWidth - 280, FormHeight - 36, 85, 26);
    ButtonNext->setGeometry(FormWidth - 190, FormHeight - 36, 85, 26);
    ButtonClose->setGeometry(FormWidth - 95, FormHeight - 36, 85, 26);
    ButtonNext->setDefault(true);
    ButtonBack->hide();
    ButtonNext->hide();
    connect(ButtonBack, &QPushButton::clicked, this, &TFormCloneMID::ButtonBackClick);
    connect(ButtonNext, &QPushButton::clicked, this, &TFormCloneMID::ButtonNextClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormCloneMID::ButtonCloseClick);

    // The wizard keeps one backup entry while it lives.
    if (CurrentProject)
        CurrentProject->BackupData.assign(1, TBackupData{});
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
    ShowSelectPage();
}

TFormCloneMID::~TFormCloneMID() {
    if (ShownWizard == this)
        ShownWizard = nullptr;
    if (CurrentProject)
        CurrentProject->BackupData.clear();
}

void TFormCloneMID::BuildSelectPage() {
    auto* page = Named(new QWidget, "PageSelect");
    FPageSelect = page;
    const auto action = [page](const char* name, const QString& caption, int y) {
        auto* b = Named(new QPushButton(caption, page), name);
        b->setGeometry(30, y, 130, 30);
        return b;
    };
    const auto info = [page](const char* name, const QString& html, int y) {
        auto* l = Named(new QLabel(page), name);
        l->setGeometry(180, y, FormWidth - 210, 80);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextFormat(Qt::RichText);
        l->setText(html);
        return l;
    };
    ButtonBackupMID = action("ButtonBackupMID", QStringLiteral("&Backup MID"), 30);
    LabelBackupMIDInfo = info("LabelBackupMIDInfo",
                              QStringLiteral("Reads the MID protection data of the module connected to the "
                                             "programmer and saves them with its MID to a backup file "
                                             "(*.orvabkp), for a future cloning."),
                              30);
    ButtonSetMID = action("ButtonSetMID", QStringLiteral("&Set MID"), 130);
    LabelSetMIDInfo =
        info("LabelSetMIDInfo",
             WithHereLink(QStringLiteral(
                 "Gives the module connected to the programmer the MID of another module: the MID change "
                 "file (*.orvamid) for the module and the backup file (*.orvabkp) of the module to clone "
                 "are needed. The MID change file can be obtained from         .")),
             130);
    connect(ButtonBackupMID, &QPushButton::clicked, this, &TFormCloneMID::ButtonBackupMIDClick);
    connect(ButtonSetMID, &QPushButton::clicked, this, &TFormCloneMID::ButtonSetMIDClick);
    connect(LabelSetMIDInfo, &QLabel::linkActivated, this, [this] { LabelWWWClick(); });
    LabelKROInfo = Named(new QLabel(page), "LabelKROInfo");
    LabelKROInfo->setGeometry(30, 20, FormWidth - 60, 160);
    LabelKROInfo->setWordWrap(true);
    LabelKROInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelKROInfo->setTextFormat(Qt::RichText);
    LabelKROInfo->setText(WithHereLink(QString::fromLatin1(KROInfoText)));
    LabelKROInfo->hide();
    connect(LabelKROInfo, &QLabel::linkActivated, this, [this] { LabelWWWClick(); });
    Notebook->addWidget(page);
}

void TFormCloneMID::BuildBackupPage() {
    FPageBackup = Named(new QWidget, "PageBackup");
    QWidget* page = FPageBackup;
    const auto label = [page](const char* name, const QString& text, int x, int y, int width) {
        auto* l = Named(new QLabel(text, page), name);
        l->setGeometry(x, y, width, 22);
        return l;
    };
    LabelNumBackup1 = Bold(label("LabelNumBackup1", QStringLiteral("1."), 15, 10, 20));
    LabelPromptBackup = label(
        "LabelPromptBackup",
        QStringLiteral("Please connect the module you want to backup for the future cloning."), 35, 10, 470);
    LabelMID = label("LabelMID", QStringLiteral("Current MID:"), 35, 45, 85);
    TextMID = MIDField("TextMID");
    TextMID->setParent(page);
    TextMID->setGeometry(125, 45, 90, 22);
    LabelNumBackup2 = Bold(label("LabelNumBackup2", QStringLiteral("2."), 15, 80, 20));
    LabelBackupFile =
        label("LabelBackupFile", QStringLiteral("Select the file in which to save the backup."), 35, 80, 460);
    LabelBackupLocation = label("LabelBackupLocation", QStringLiteral("File location:"), 35, 104, 85);
    EditPathBackup = Named(new QLineEdit(page), "EditPathBackup");
    // At most 50 typed characters; a longer path from the file dialog is still taken whole (a
    // length limit on the entry would cut it).
    EditPathBackup->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,50}")), EditPathBackup));
    EditPathBackup->setGeometry(125, 104, 290, 22);
    ButtonBrowseBackup = Named(new QPushButton(QStringLiteral("Browse..."), page), "ButtonBrowseBackup");
    ButtonBrowseBackup->setGeometry(420, 103, 85, 24);
    LabelNumBackup3 = Bold(label("LabelNumBackup3", QStringLiteral("3."), 15, 140, 20));
    LabelBackupDone =
        label("LabelBackupDone", QStringLiteral("MID Backup was completed successfully."), 35, 140, 460);
    LabelPathBackup = Bold(label("LabelPathBackup", QString(), 125, 104, 380));
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->hide();
    connect(ButtonBrowseBackup, &QPushButton::clicked, this, &TFormCloneMID::ButtonBrowseBackupClick);
    connect(EditPathBackup, &QLineEdit::textChanged, this, &TFormCloneMID::EditPathChange);
    Notebook->addWidget(page);
}

void TFormCloneMID::Place(QWidget* w, int x, int y, int width, int height) {
    w->setParent(FPageSetMID);
    w->setGeometry(x, y, width, height);
}

void TFormCloneMID::BuildSetMIDPage() {
    FPageSetMID = Named(new QWidget, "PageSetMID");
    const auto label = [](const char* name, const QString& text = QString()) {
        return Named(new QLabel(text), name);
    };
    const int numX = 15, textX = 35, fieldX = 125, fieldW = 290, browseX = 420;
    LabelNum1 = Bold(label("LabelNum1", QStringLiteral("1.")));
    Place(LabelNum1, numX, 10, 20, 20);
    LabelPrompt = label("LabelPrompt");
    Place(LabelPrompt, textX, 10, 460, 20);
    LabelOldMID = label("LabelOldMID", QStringLiteral("Current MID:"));
    Place(LabelOldMID, textX, 45, 85, 22);
    TextOldMID = MIDField("TextOldMID");
    Place(TextOldMID, fieldX, 45, 90, 22);

    LabelNumChange = Bold(label("LabelNumChange", QStringLiteral("2.")));
    Place(LabelNumChange, numX, 80, 20, 20);
    LabelChange = label("LabelChange", QStringLiteral("Select the MID change file (*.orvamid)."));
    Place(LabelChange, textX, 80, 460, 20);
    LabelChangeLocation = label("LabelChangeLocation", QStringLiteral("File location:"));
    Place(LabelChangeLocation, textX, 104, 85, 22);
    EditPathChangeMID = Named(new QLineEdit, "EditPathChangeMID");
    Place(EditPathChangeMID, fieldX, 104, fieldW, 22);
    ButtonBrowseChange = Named(new QPushButton(QStringLiteral("Browse...")), "ButtonBrowseChange");
    Place(ButtonBrowseChange, browseX, 103, 85, 24);
    LabelPathChangeMID = Bold(label("LabelPathChangeMID"));
    Place(LabelPathChangeMID, fieldX, 104, 380, 22);

    LabelNewMID = label("LabelNewMID", QStringLiteral("New MID:"));
    Place(LabelNewMID, textX, 134, 85, 22);
    TextNewMID = MIDField("TextNewMID");
    Place(TextNewMID, fieldX, 134, 90, 22);

    LabelNumRestore = Bold(label("LabelNumRestore", QStringLiteral("3.")));
    Place(LabelNumRestore, numX, 170, 20, 20);
    LabelRestore = label("LabelRestore", QStringLiteral("Select the backup file (*.orvabkp)."));
    Place(LabelRestore, textX, 170, 470, 20);
    LabelRestoreLocation = label("LabelRestoreLocation", QStringLiteral("File location:"));
    Place(LabelRestoreLocation, textX, 194, 85, 22);
    EditPathRestoreMID = Named(new QLineEdit, "EditPathRestoreMID");
    Place(EditPathRestoreMID, fieldX, 194, fieldW, 22);
    ButtonBrowseRestore = Named(new QPushButton(QStringLiteral("Browse...")), "ButtonBrowseRestore");
    Place(ButtonBrowseRestore, browseX, 193, 85, 24);
    LabelPathRestoreMID = Bold(label("LabelPathRestoreMID"));
    Place(LabelPathRestoreMID, fieldX, 194, 380, 22);

    LabelNumFinal = Bold(label("LabelNumFinal", QStringLiteral("4.")));
    Place(LabelNumFinal, numX, 230, 20, 20);
    LabelFinal = label("LabelFinal");
    LabelFinal->setWordWrap(true);
    LabelFinal->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(LabelFinal, textX, 230, 470, 36);

    LabelNumUpload = Bold(label("LabelNumUpload", QStringLiteral("4.")));
    Place(LabelNumUpload, numX, 275, 20, 20);
    LabelUpload = label("LabelUpload", QStringLiteral("Upload data ..."));
    Place(LabelUpload, textX, 275, 105, 20);
    ProgressBarInfo = Named(new QProgressBar, "ProgressBarInfo");
    ProgressBarInfo->setTextVisible(false);
    Place(ProgressBarInfo, fieldX + 20, 277, fieldW - 20, 16);
    ButtonAbort = Named(new QPushButton(QStringLiteral("Abort")), "ButtonAbort");
    Place(ButtonAbort, browseX, 272, 85, 24);
    ButtonAbort->installEventFilter(this);

    LabelNumResult = Bold(label("LabelNumResult", QStringLiteral("5.")));
    Place(LabelNumResult, numX, 305, 20, 20);
    LabelResult =
        label("LabelResult", QStringLiteral("MID of the connected module was set successfully to:"));
    Place(LabelResult, textX, 305, 330, 20);
    TextFinnalMID = MIDField("TextFinnalMID");
    Place(TextFinnalMID, 370, 304, 90, 22);

    for (QWidget* w : FPageSetMID->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{LabelNum1, LabelPrompt, LabelOldMID, TextOldMID,
                                                      LabelNumChange, LabelChange, LabelChangeLocation,
                                                      EditPathChangeMID, ButtonBrowseChange})
        w->show();

    connect(ButtonBrowseChange, &QPushButton::clicked, this, &TFormCloneMID::ButtonBrowseChangeClick);
    connect(ButtonBrowseRestore, &QPushButton::clicked, this, &TFormCloneMID::ButtonBrowseRestoreClick);
    connect(ButtonAbort, &QPushButton::clicked, this, &TFormCloneMID::ButtonAbortClick);
    for (QLineEdit* e : {EditPathChangeMID, EditPathRestoreMID})
        connect(e, &QLineEdit::textChanged, this, &TFormCloneMID::EditPathChange);
    Notebook->addWidget(FPageSetMID);
}

void TFormCloneMID::MoveRow(const QList<QWidget*>& row, int dy) {
    for (QWidget* w : row)
        w->move(w->x(), w->y() + dy);
}

// ---- KRO Clone

void TFormCloneMID::PrepareKROClone(const QString& mid) {
    LabelHeader->setText(QStringLiteral("KRO Clone"));
    Notebook->setCurrentIndex(0);
    for (QWidget* w : {static_cast<QWidget*>(ButtonBackupMID), static_cast<QWidget*>(LabelBackupMIDInfo),
                       static_cast<QWidget*>(ButtonSetMID), static_cast<QWidget*>(LabelSetMIDInfo)})
        w->hide();
    LabelKROInfo->show();
    ButtonBack->hide();
    ButtonNext->show();
    ButtonNext->setEnabled(true);
    Mode = 2;
    Step = 0;
    for (QLabel* l : {LabelPathChangeMID, LabelPathRestoreMID})
        l->clear();
    TextOldMID->setText(mid);
    TextOldMID->show();
    LabelOldMID->show();
    LabelPrompt->hide();
    LabelNum1->hide();
    for (QWidget* w : FPageSetMID->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->move(w->x(), w->y() - KROShift);
    LabelNumChange->setText(QStringLiteral("1."));
    LabelRestore->setText(
        QStringLiteral("Select the network data backup file of the module to clone (*.orvabkp)."));
    // The result row sits a little lower than the rows above it. In service mode the question before
    // the transfer also says that the session ends, a line longer: it and the rows below get room.
    if (ServiceMode) {
        LabelFinal->resize(LabelFinal->width(), LabelFinal->height() + 16);
        MoveRow({LabelNumUpload, LabelUpload, ProgressBarInfo, ButtonAbort}, 16);
    }
    MoveRow({LabelNumResult, LabelResult, TextFinnalMID}, ServiceMode ? 18 : 2);
}

void TFormCloneMID::StartKROClone(const QString& mid) {
    PrepareKROClone(mid);
    exec();
}

bool TFormCloneMID::LoadMIDChangeFile() {
    QString path = EditPathChangeMID->text();
    QString newMID;
    if (!::LoadMIDChangeFile(path, TextOldMID->text(), newMID, ServiceMode)) {
        FailedEntry(EditPathChangeMID);
        return false;
    }
    EditPathChangeMID->setText(path);
    TextNewMID->setText(newMID);
    return true;
}

bool TFormCloneMID::LoadCloneBackup(bool KRO) {
    QString path = EditPathRestoreMID->text();
    if (!::LoadCloneBackup(KRO, path, TextNewMID->text(), ServiceMode)) {
        FailedEntry(EditPathRestoreMID);
        return false;
    }
    EditPathRestoreMID->setText(path);
    return true;
}

bool TFormCloneMID::KROClone() {
    TKROCloneJob job;
    job.NewMID = TextNewMID->text();
    job.ChangeFileText = LabelPathChangeMID->text();
    job.RestoreFileText = LabelPathRestoreMID->text();
    job.ServiceMode = ServiceMode;
    job.EndSession = OnSessionEnded;
    // Without the programmer no step of the session can work: Back and Next go off at the step's
    // end, as when the session ends while the wizard waits.
    job.SessionLost = [this] { FSessionEnded = true; };
    job.Progress = [this](int position, int maximum) {
        ProgressBarInfo->setMaximum(std::max(maximum, 1));
        ProgressBarInfo->setValue(position);
    };
    const bool ok = ::KROClone(job);
    if (ok)
        TextFinnalMID->setText(TextNewMID->text());
    ResetAbortCursor();
    return ok;
}

void TFormCloneMID::FailedEntry(QLineEdit* entry) {
    entry->selectAll();
    entry->setFocus();
}

// ---- visibility of the step rows

void TFormCloneMID::ShowMIDChangeEntry(bool show) {
    EditPathChangeMID->setVisible(show);
    ButtonBrowseChange->setVisible(show);
    LabelPathChangeMID->setVisible(!show);
    if (show)
        LabelPathChangeMID->clear();
}

void TFormCloneMID::ShowRestoreControls(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(LabelNewMID), static_cast<QWidget*>(TextNewMID),
                       static_cast<QWidget*>(LabelNumRestore), static_cast<QWidget*>(LabelRestore),
                       static_cast<QWidget*>(LabelRestoreLocation)})
        w->setVisible(show);
    if (show) {
        ShowRestoreEntry(true);
    } else {
        EditPathRestoreMID->hide();
        ButtonBrowseRestore->hide();
        LabelPathRestoreMID->hide();
    }
}

void TFormCloneMID::ShowRestoreEntry(bool show) {
    EditPathRestoreMID->setVisible(show);
    ButtonBrowseRestore->setVisible(show);
    LabelPathRestoreMID->setVisible(!show);
    if (show)
        LabelPathRestoreMID->clear();
}

void TFormCloneMID::ShowFinalQuestion(bool show) {
    LabelNumFinal->setVisible(show);
    LabelFinal->setVisible(show);
}

void TFormCloneMID::ShowUploadRow(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(LabelNumUpload), static_cast<QWidget*>(LabelUpload),
                       static_cast<QWidget*>(ProgressBarInfo), static_cast<QWidget*>(ButtonAbort)})
        w->setVisible(show);
}

void TFormCloneMID::ShowResultRow(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(LabelNumResult), static_cast<QWidget*>(LabelResult),
                       static_cast<QWidget*>(TextFinnalMID)})
        w->setVisible(show);
}

// ---- buttons

void TFormCloneMID::ButtonNextClick() {
    if (FSessionEnded)
        return;
    // A session that ends while a step runs leaves Back and Next off, whatever the step's end says.
    struct TKeepEnded {
        TFormCloneMID& F;
        ~TKeepEnded() {
            if (F.FSessionEnded)
                F.SessionTerminated();
        }
    } keepEnded{*this};
    if (Mode == 0) {
        NextBackupMID();
        return;
    }
    if (Mode == 1) {
        NextSetMID();
        return;
    }
    switch (Step) {
    case 0:
        LabelHeader->setText(QStringLiteral("KRO Clone - step 1 of 5"));
        Notebook->setCurrentIndex(2);
        ButtonBack->show();
        ButtonNext->setEnabled(!EditPathChangeMID->text().isEmpty());
        Step = 1;
        EditPathChangeMID->setFocus();
        break;
    case 1: {
        if (!LoadMIDChangeFile())
            return;
        bool ok = false;
        const uint32_t mid = TextNewMID->text().toUInt(&ok, 16);
        if (!ok || InCloneFixupRange(mid)) {
            ShowKROCloneRefused();
            FailedEntry(EditPathChangeMID);
            return;
        }
        LabelHeader->setText(QStringLiteral("KRO Clone - step 2 of 5"));
        ShowMIDChangeEntry(false);
        LabelPathChangeMID->setText(EditPathChangeMID->text());
        LabelNumRestore->setText(QStringLiteral("2."));
        ShowRestoreControls(true);
        ButtonNext->setEnabled(!EditPathRestoreMID->text().isEmpty());
        Step = 2;
        EditPathRestoreMID->setFocus();
        break;
    }
    case 2:
        if (!LoadCloneBackup(true))
            return;
        LabelHeader->setText(QStringLiteral("KRO Clone - step 3 of 5"));
        ShowRestoreEntry(false);
        LabelPathRestoreMID->setText(EditPathRestoreMID->text());
        LabelNumFinal->setText(QStringLiteral("3."));
        ShowFinalQuestion(true);
        Step = 3;
        ButtonNext->setFocus();
        break;
    case 3:
        LabelHeader->setText(QStringLiteral("KRO Clone - step 4 of 5"));
        LabelNumUpload->setText(QStringLiteral("4."));
        ProgressBarInfo->setValue(0);
        ShowUploadRow(true);
        ButtonNext->setEnabled(false);
        ButtonBack->setEnabled(false);
        if (KROClone()) {
            LabelHeader->setText(QStringLiteral("KRO Clone - step 5 of 5"));
            ButtonBack->hide();
            ButtonNext->hide();
            ButtonAbort->hide();
            ShowResultRow(true);
            Step = 4;
            ButtonClose->setFocus();
        } else {
            LabelHeader->setText(QStringLiteral("KRO Clone - step 3 of 5"));
            ShowUploadRow(false);
            ButtonNext->setEnabled(true);
            ButtonBack->setEnabled(true);
        }
        break;
    default:
        break;
    }
}

void TFormCloneMID::ButtonBackClick() {
    if (FSessionEnded)
        return;
    if (Mode == 0) {
        BackBackupMID();
        return;
    }
    if (Mode == 1) {
        BackSetMID();
        return;
    }
    switch (Step) {
    case 3:
        LabelHeader->setText(QStringLiteral("KRO Clone - step 2 of 5"));
        ShowRestoreEntry(true);
        ShowFinalQuestion(false);
        ButtonNext->setEnabled(!EditPathRestoreMID->text().isEmpty());
        EditPathRestoreMID->selectAll();
        EditPathRestoreMID->setFocus();
        Step = 2;
        break;
    case 2:
        // Back stays on the page: page 0 is the only step without it.
        LabelHeader->setText(QStringLiteral("KRO Clone - step 1 of 5"));
        ShowMIDChangeEntry(true);
        ShowRestoreControls(false);
        ButtonNext->setEnabled(!EditPathChangeMID->text().isEmpty());
        EditPathChangeMID->setFocus();
        Step = 1;
        break;
    case 1:
        LabelHeader->setText(QStringLiteral("KRO Clone"));
        Notebook->setCurrentIndex(0);
        ButtonBack->hide();
        ButtonNext->setEnabled(true);
        Step = 0;
        break;
    default:
        break;
    }
}

void TFormCloneMID::ButtonCloseClick() {
    reject();
}

void TFormCloneMID::reject() {
    // Closing also stops a clone that is still transferring.
    MeshKRO.Abort.store(true);
    QDialog::reject();
}

void TFormCloneMID::ButtonAbortClick() {
    MeshKRO.Abort.store(true);
    AddLog(ServiceMode ? QStringLiteral("<FONT color=\"#D20000\">KSM service: Communication aborted</FONT>")
                       : QStringLiteral(
                             "<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>"));
}

void TFormCloneMID::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // A transfer still running stops with the wizard, as with Close: it must not go on to change
        // the MID behind a wizard the user has left.
        if (ButtonAbort->isVisible())
            MeshKRO.Abort.store(true);
        done(ModalAbort);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormCloneMID::eventFilter(QObject* watched, QEvent* event) {
    // Over Abort the busy cursor gives way to the arrow, so the button looks as usable as it is.
    if (watched == ButtonAbort) {
        if (event->type() == QEvent::Enter)
            ButtonAbortMouseEnter();
        else if (event->type() == QEvent::Leave)
            ButtonAbortMouseLeave();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormCloneMID::ButtonAbortMouseEnter() {
    if (FAbortCursor || !QApplication::overrideCursor())
        return;
    SavedCursor = *QApplication::overrideCursor();
    QApplication::changeOverrideCursor(Qt::ArrowCursor);
    FAbortCursor = true;
}

void TFormCloneMID::ButtonAbortMouseLeave() {
    if (!FAbortCursor)
        return;
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(SavedCursor);
    FAbortCursor = false;
}

void TFormCloneMID::ResetAbortCursor() {
    FAbortCursor = false;
    SavedCursor = QCursor();
}

void TFormCloneMID::EditPathChange(const QString& text) {
    ButtonNext->setEnabled(!text.isEmpty() && !FSessionEnded);
}

QString TFormCloneMID::BrowseFor(const QString& filter, const QString& title, const QString& extension) {
    const QString folder = CurrentProject ? CurrentProject->FBackupDir : QString();
    const QString name = AskOpenFile
                             ? AskOpenFile(folder, filter, title)
                             : QFileDialog::getOpenFileName(this, title, folder, DialogFilter(filter));
    if (name.isEmpty())
        return QString();
    const QFileInfo info(name);
    if (CurrentProject) {
        CurrentProject->FBackupDir = info.path();
        CurrentProject->Modifi();
    }
    return QDir(info.path()).filePath(info.completeBaseName() + extension);
}

void TFormCloneMID::ButtonBrowseChangeClick() {
    const QString path = BrowseFor(QStringLiteral("MID file (*.orvamid)|*.orvamid"),
                                   QStringLiteral("Open MID data file"), QStringLiteral(".orvamid"));
    if (path.isEmpty())
        return;
    EditPathChangeMID->setText(path);
    ButtonNext->setEnabled(!FSessionEnded);
}

void TFormCloneMID::ButtonBrowseRestoreClick() {
    const QString path = BrowseFor(QStringLiteral("Backup file (*.orvabkp)|*.orvabkp"),
                                   QStringLiteral("Open backup data file"), QStringLiteral(".orvabkp"));
    if (!path.isEmpty())
        EditPathRestoreMID->setText(path);
}

void TFormCloneMID::LabelWWWClick() {
    // The maker's page about MID change files, in the default browser.
    ShellOpen(GetMIDChangeFilesURL());
}

// ---- Backup MID and Set MID

void TFormCloneMID::ShowSelectPage() {
    LabelHeader->setText(QStringLiteral("Choose an action"));
    Notebook->setCurrentIndex(0);
    ButtonBack->hide();
    ButtonNext->hide();
    Step = 0;
    ButtonBackupMID->setFocus();
}

void TFormCloneMID::ButtonBackupMIDClick() {
    Mode = 0;
    Step = 1;
    LabelHeader->setText(QStringLiteral("Backup MID - step 1 of 3"));
    Notebook->setCurrentIndex(1);
    for (QWidget* w : FPageBackup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->hide();
    LabelNumBackup1->show();
    LabelPromptBackup->show();
    LabelPathBackup->clear();
    for (QPushButton* b : {ButtonBack, ButtonNext}) {
        b->show();
        b->setEnabled(true);
    }
    ButtonNext->setFocus();
}

void TFormCloneMID::ButtonSetMIDClick() {
    Mode = 1;
    Step = 1;
    LabelHeader->setText(QStringLiteral("Set MID - step 1 of 5"));
    Notebook->setCurrentIndex(2);
    for (QWidget* w : FPageSetMID->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->hide();
    LabelNum1->show();
    LabelPrompt->setText(QStringLiteral("Please connect the module you want to set the MID to."));
    LabelPrompt->show();
    LabelFinal->setText(QString::fromLatin1(SetMIDQuestion));
    // Set MID has no transfer row: its result takes that row's place, inside the page.
    for (QWidget* w : {static_cast<QWidget*>(LabelNumResult), static_cast<QWidget*>(LabelResult),
                       static_cast<QWidget*>(TextFinnalMID)})
        w->move(w->x(), LabelNumUpload->y() + (w == TextFinnalMID ? -1 : 0));
    LabelNumChange->setText(QStringLiteral("2."));
    LabelNumRestore->setText(QStringLiteral("3."));
    LabelNumFinal->setText(QStringLiteral("4."));
    for (QLabel* l : {LabelPathChangeMID, LabelPathRestoreMID})
        l->clear();
    for (QPushButton* b : {ButtonBack, ButtonNext}) {
        b->show();
        b->setEnabled(true);
    }
    ButtonNext->setFocus();
}

void TFormCloneMID::ShowBackupStep2(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(LabelMID), static_cast<QWidget*>(TextMID),
                       static_cast<QWidget*>(LabelNumBackup2), static_cast<QWidget*>(LabelBackupFile),
                       static_cast<QWidget*>(LabelBackupLocation), static_cast<QWidget*>(EditPathBackup),
                       static_cast<QWidget*>(ButtonBrowseBackup)})
        w->setVisible(show);
}

void TFormCloneMID::NextBackupMID() {
    switch (Step) {
    case 1:
        if (!ReadBackupModule())
            return;
        LabelHeader->setText(QStringLiteral("Backup MID - step 2 of 3"));
        ShowBackupStep2(true);
        ButtonNext->setEnabled(!EditPathBackup->text().isEmpty());
        EditPathBackup->setFocus();
        Step = 2;
        break;
    case 2: {
        if (!SaveMIDBackup())
            return;
        LabelHeader->setText(QStringLiteral("Backup MID - step 3 of 3"));
        ButtonBack->hide();
        ButtonNext->hide();
        LabelNumBackup3->show();
        LabelBackupDone->show();
        EditPathBackup->hide();
        ButtonBrowseBackup->hide();
        const QString shown =
            ShortenedPath(EditPathBackup->text(), LabelPathBackup->fontMetrics(), LabelPathBackup->width());
        LabelPathBackup->setText(shown);
        LabelPathBackup->show();
        AddLog(QStringLiteral("Clone MID Wizard: Backup MID"));
        AddLog(QStringLiteral("Backup data save to <B>") + TextToHTML(shown) + QStringLiteral("</B>"));
        Step = 3;
        ButtonClose->setFocus();
        break;
    }
    default:
        break;
    }
}

void TFormCloneMID::BackBackupMID() {
    switch (Step) {
    case 2:
        LabelHeader->setText(QStringLiteral("Backup MID - step 1 of 3"));
        ShowBackupStep2(false);
        ButtonNext->setEnabled(true);
        Step = 1;
        break;
    case 1:
        ShowSelectPage();
        break;
    default:
        break;
    }
}

void TFormCloneMID::ShowOldMIDRow(bool show) {
    LabelOldMID->setVisible(show);
    TextOldMID->setVisible(show);
}

void TFormCloneMID::ShowMIDChangeControls(bool show) {
    for (QWidget* w : {static_cast<QWidget*>(LabelNumChange), static_cast<QWidget*>(LabelChange),
                       static_cast<QWidget*>(LabelChangeLocation)})
        w->setVisible(show);
    if (show) {
        ShowMIDChangeEntry(true);
    } else {
        EditPathChangeMID->hide();
        ButtonBrowseChange->hide();
        LabelPathChangeMID->hide();
    }
}

void TFormCloneMID::NextSetMID() {
    switch (Step) {
    case 1:
        if (!ReadCloneTarget())
            return;
        LabelHeader->setText(QStringLiteral("Set MID - step 2 of 5"));
        ShowOldMIDRow(true);
        ShowMIDChangeControls(true);
        ButtonNext->setEnabled(!EditPathChangeMID->text().isEmpty());
        EditPathChangeMID->setFocus();
        Step = 2;
        break;
    case 2:
        if (!LoadMIDChangeFile())
            return;
        LabelHeader->setText(QStringLiteral("Set MID - step 3 of 5"));
        ShowMIDChangeEntry(false);
        LabelPathChangeMID->setText(EditPathChangeMID->text());
        ShowRestoreControls(true);
        ButtonNext->setEnabled(!EditPathRestoreMID->text().isEmpty());
        EditPathRestoreMID->setFocus();
        Step = 3;
        break;
    case 3:
        if (!LoadCloneBackup(false))
            return;
        LabelHeader->setText(QStringLiteral("Set MID - step 4 of 5"));
        ShowRestoreEntry(false);
        LabelPathRestoreMID->setText(EditPathRestoreMID->text());
        ShowFinalQuestion(true);
        Step = 4;
        ButtonNext->setFocus();
        break;
    case 4:
        RunSetMID();
        break;
    default:
        break;
    }
}

void TFormCloneMID::RunSetMID() {
    ButtonNext->setEnabled(false);
    ButtonBack->setEnabled(false);
    // Modules at the edges of the MID ranges need the fix-up plug-ins before and after the change.
    const bool fixup = NeedsCloneFixup(TextOldMID->text(), TextNewMID->text());
    const auto upload = [this](const char* name) {
        const QString path =
            QDir(Host.ProgramFolder).filePath(QStringLiteral("Plug-ins/") + QLatin1String(name));
        return Host.UploadPluginFile && Host.UploadPluginFile(path);
    };
    if (fixup && !upload("CloneFixStep1.orva")) {
        // A failed upload has been reported; the user may try again.
        ButtonNext->setEnabled(true);
        return;
    }
    if (!WriteMID()) {
        ButtonNext->setEnabled(true);
        ButtonBack->setEnabled(true);
        return;
    }
    if (fixup && !upload("CloneFixStep2.orva")) {
        ButtonNext->setEnabled(true);
        return;
    }
    LabelHeader->setText(QStringLiteral("Set MID - step 5 of 5"));
    ButtonBack->hide();
    ButtonNext->hide();
    ShowResultRow(true);
    Step = 5;
    ButtonClose->setFocus();
}

void TFormCloneMID::BackSetMID() {
    switch (Step) {
    case 4:
        LabelHeader->setText(QStringLiteral("Set MID - step 3 of 5"));
        ShowRestoreEntry(true);
        ShowFinalQuestion(false);
        ButtonNext->setEnabled(!EditPathRestoreMID->text().isEmpty());
        EditPathRestoreMID->selectAll();
        EditPathRestoreMID->setFocus();
        Step = 3;
        break;
    case 3:
        LabelHeader->setText(QStringLiteral("Set MID - step 2 of 5"));
        ShowMIDChangeEntry(true);
        ShowRestoreControls(false);
        ButtonNext->setEnabled(!EditPathChangeMID->text().isEmpty());
        EditPathChangeMID->setFocus();
        Step = 2;
        break;
    case 2:
        LabelHeader->setText(QStringLiteral("Set MID - step 1 of 5"));
        ShowOldMIDRow(false);
        ShowMIDChangeControls(false);
        ButtonNext->setEnabled(true);
        Step = 1;
        break;
    case 1:
        ShowSelectPage();
        break;
    default:
        break;
    }
}

bool TFormCloneMID::ReadBackupModule() {
    QString mid;
    if (!Host.ReadBackupModule || !Host.ReadBackupModule(mid))
        return false;
    TextMID->setText(mid);
    return true;
}

bool TFormCloneMID::SaveMIDBackup() {
    QString path = EditPathBackup->text();
    if (!::SaveMIDBackup(path, TextMID->text())) {
        FailedEntry(EditPathBackup);
        return false;
    }
    EditPathBackup->setText(path);
    return true;
}

bool TFormCloneMID::ReadCloneTarget() {
    QString mid;
    if (!Host.ReadCloneTarget || !Host.ReadCloneTarget(mid))
        return false;
    TextOldMID->setText(mid);
    return true;
}

bool TFormCloneMID::WriteMID() {
    TWriteMIDJob job;
    job.NewMID = TextNewMID->text();
    job.RestoreFileText = LabelPathRestoreMID->text();
    job.ChangeFileText = LabelPathChangeMID->text();
    QString finalMID;
    const bool ok = Host.WriteMID && Host.WriteMID(job, finalMID);
    TextFinnalMID->setText(finalMID);
    return ok;
}

void TFormCloneMID::ButtonBrowseBackupClick() {
    const QString folder = CurrentProject ? CurrentProject->FBackupDir : QString();
    const QString proposed = TextMID->text() + u'_' + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    const QString filter = QStringLiteral("Backup file (*.orvabkp)|*.orvabkp");
    const QString title = QStringLiteral("Save backup data to file");
    const QString name = AskSaveFile
                             ? AskSaveFile(folder, proposed, filter, title)
                             : QFileDialog::getSaveFileName(this, title, QDir(folder).filePath(proposed),
                                                            DialogFilter(filter));
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    if (CurrentProject) {
        CurrentProject->FBackupDir = info.path();
        CurrentProject->Modifi();
    }
    EditPathBackup->setText(QDir(info.path()).filePath(info.completeBaseName() + QStringLiteral(".orvabkp")));
    ButtonNext->setEnabled(!FSessionEnded);
}

void RunNetworkKROClone(QWidget* owner, const QString& coordinatorMID) {
    TFormCloneMID wizard(owner);
    wizard.Notebook->setCurrentIndex(0);
    wizard.setWindowTitle(QStringLiteral("Clone Wizard"));
    if (owner && QApplication::applicationState() != Qt::ApplicationActive) {
        owner->window()->raise();
        owner->window()->activateWindow();
    }
    wizard.LabelFinal->setText(
        QStringLiteral("Do you really want to change the MID? If you want to be able to return MID to its "
                       "original value, perform a backup first."));
    wizard.StartKROClone(coordinatorMID);
}
