/*
 * Shows the progress, question and choice pages of the network operations in one shared dialog
 * held by FormORVNETinfo. An operation calls a static Show function, which creates or reuses the
 * dialog, puts a page of the stacked widget into its starting state and shows it; static setters
 * then write step lines, bars and rows, and CloseProgress deletes it. Except for the restore
 * question, the dialog runs beside the operation, so buttons answer through static flags,
 * MeshKRO.Abort or hooks. A button's caption decides whether a click aborts or merely closes, so
 * texts are part of the logic. Setters called without a dialog do nothing.
 */
#include "network/ui/formorvnetinfo.h"

#include "common/messagesink.h"
#include "common/ui/edithelpers.h"
#include "logs/outputlogs.h"
#include "network/codeverify.h"
#include "network/configuploadrows.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "network/ui/menuimages.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QWhatsThis>

#include <algorithm>

// Set by Create and cleared by the destructor. Not null means that the dialog exists, not that it
// is visible: several buttons only hide it and leave the deletion to CloseProgress.
TFormORVNETinfo* FormORVNETinfo = nullptr;

// Called with false whenever the dialog is shown and with true from its destructor. Hiding the
// dialog does not call it, so the frame stays disabled until CloseProgress deletes the object.
std::function<void(bool)> TFormORVNETinfo::OnFrameEnabled;
// Asked when a button reading OK, Cancel or Close is clicked; an answer of true keeps the dialog
// on screen. An unset hook counts as no open editor.
std::function<bool()> TFormORVNETinfo::ConfigEditorOpen;
// Runs a retry for the checked backup rows and returns how many nodes are still left; zero or less
// ends the backup page.
std::function<int()> TFormORVNETinfo::OnTryBackupSelected;
std::function<void()> TFormORVNETinfo::OnTryUploadCfgSelected;
std::function<void(int)> TFormORVNETinfo::OnHelpTopic;
// Gets true when the user aborts and false each time the dialog is shown, so an abort of one
// operation does not carry over into the next.
std::function<void(bool)> TFormORVNETinfo::OnTransportAbort;
// The user's answer to a running operation: true after Next or after agreeing to save an
// incomplete backup, false after a closing button or a closing key. It is static, so it outlives
// the dialog.
bool TFormORVNETinfo::ProgressDecision = false;
// Tells ChooseBackupEntry why the dialog was hidden: true means the Restore button, false a close
// without a choice.
bool TFormORVNETinfo::ProgressRestore = false;
bool TFormORVNETinfo::HelpMode = false;
// Must be true for a help pick on one of the operation trees to be taken by eventFilter, which
// clears it together with HelpMode once the topic is opened.
bool TFormORVNETinfo::InfoTreeHelpPending = false;
// Supplies the module ID shown in the service mode step line; an unset hook or a result of 0 reads
// as "First available".
std::function<uint32_t()> TFormORVNETinfo::ServiceModeMID;

namespace {

// Borrowed pointers, handed over by SetWindows and SetMIDScanTree and not deleted here. The uses
// below test them for null, so the dialog also works without them.
QWidget* NetworkDock = nullptr;
QWidget* MainWindow = nullptr;
TMIDScanList* MIDScanTree = nullptr;

// Text colours that carry the state of a step line: the running step, the step that was cut off by
// an abort, and a step that is not part of the operation.
const QColor kHighlight(0x1C, 0x7C, 0xD8);
const QColor kAborted(0xEA, 0x46, 0x1B);
const QColor kSilver(0xC0, 0xC0, 0xC0);
// Picture number given to MenuImage for a running step.
constexpr int kInProgress = 151;
// These two are picture numbers and state at once: the header item keeps one of them under
// Qt::UserRole, and ToggleCheckAll reads it back to learn which way to switch.
constexpr int kAllChecked = 5;
constexpr int kAllUnchecked = 6;

// Changes a copy of the label's own palette, so the other colours of the label stay as they were.
void SetColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The builders below return widgets without a parent. They get one, and with it an owner, when
// they are put into a layout that belongs to a page.
QLabel* Caption(const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel* StepPicture(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    // The fixed size keeps the place of the picture when it is cleared, so the caption beside it
    // does not jump between steps.
    l->setFixedSize(16, 16);
    return l;
}

QProgressBar* Bar(const char* name) {
    auto* b = new QProgressBar;
    b->setObjectName(QString::fromLatin1(name));
    b->setTextVisible(false);
    b->setFixedHeight(14);
    return b;
}

QPushButton* Button(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(75, 25);
    return b;
}

QLabel* Separator(const char* name) {
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    l->setFixedHeight(3);
    return l;
}

QTreeWidget* Tree(const char* name, const QStringList& columns, bool checkCorner) {
    auto* t = new QTreeWidget;
    t->setObjectName(QString::fromLatin1(name));
    t->setHeaderLabels(columns);
    t->setRootIsDecorated(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setUniformRowHeights(true);
    if (checkCorner)
        t->headerItem()->setIcon(0, QIcon(MenuImage(kAllUnchecked)));
    // The state is stored even for a tree without the corner picture. It starts as unchecked, so
    // the first toggle checks the rows.
    t->headerItem()->setData(0, Qt::UserRole, kAllUnchecked);
    return t;
}

// The hints of a list's column headings, one a column.
void SetHeaderHints(QTreeWidget* tree, const QStringList& hints) {
    for (int column = 0; column < hints.size(); ++column)
        tree->headerItem()->setToolTip(column, hints[column]);
}

// A white panel of a page laid out top to bottom.
QWidget* WhitePanel(const char* name, QVBoxLayout*& layout) {
    auto* p = new QWidget;
    p->setObjectName(QString::fromLatin1(name));
    TintPanel(p, 0xFFFFFF);
    // Handed back through the reference parameter: the constructor uses one variable for the pages
    // in turn, so the contents of a panel must be added before the next WhitePanel call.
    layout = new QVBoxLayout(p);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    return p;
}

// A page: its white panel over a row of buttons, the help button at the left.
QVBoxLayout* PageLayout(QWidget* page, QWidget* panel, QWidget* help, const QList<QWidget*>& buttons) {
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(6);
    // The panel takes the spare height, while the button row keeps its own.
    v->addWidget(panel, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (help)
        row->addWidget(help);
    // Pushes the buttons to the right edge. The help argument may be null, as on the restore
    // question and the backup choice.
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    v->addLayout(row);
    return v;
}

// A step line: its picture beside its caption; the picture shows and hides with the caption.
QHBoxLayout* StepRow(QLabel* image, QLabel* label) {
    // The row itself does not link the two widgets; eventFilter does, by step number. A new step
    // line therefore needs an entry in StepImage, in StepLabel, in the constructor's filter list
    // and in the step list of eventFilter.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(image, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return row;
}

void SetPicture(QLabel* image, int index) {
    image->setPixmap(MenuImage(index));
}

// The channel suffix of the service tool's texts.
QString ChannelSuffix() {
    // Empty without a project and up to version 18. With version 19 and channel 52 the result is "
    // - Channel 52", which callers append to the bar text.
    if (!CurrentProject || CurrentProject->RAKT.Version <= 18)
        return QString();
    return QStringLiteral(" - Channel ") + QString::number(CurrentProject->RAKT.KSM.Channel);
}

void BringApplicationForward(QWidget* dialog) {
    // Acts only when no window of the application is active, so a window the user is working in
    // keeps the focus. A minimized main window has to be restored first, because raising alone
    // does not bring it back.
    if (!QApplication::activeWindow() && MainWindow) {
        if (MainWindow->isMinimized())
            MainWindow->showNormal();
        MainWindow->raise();
        MainWindow->activateWindow();
    }
    Q_UNUSED(dialog);
}

void Endless(QProgressBar* bar) {
    // Qt draws a bar whose minimum and maximum are both 0 as busy. It stays busy until a real
    // range is set, so a value alone does not end it.
    bar->setRange(0, 0);
}

// The help topic a control carries (the context-help pick reads it).
void SetTopic(QWidget* w, int topic) {
    w->setProperty("HelpContext", topic);
}

// The design topic of a page and of every control on it.
void SetPageTopic(QWidget* page, int topic) {
    // Reaches nested controls too, but only those that already have this page as an ancestor, so
    // it has to run after the page has been laid out.
    SetTopic(page, topic);
    for (QWidget* w : page->findChildren<QWidget*>())
        SetTopic(w, topic);
}

QToolButton* HelpButton(const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("?"));
    b->setToolTip(QStringLiteral("What is this"));
    b->setMinimumSize(24, 24);
    return b;
}

// Captions of the operations use "\r" and "\r\n" for a second line.
QString CaptionText(const QString& text) {
    QString t = text;
    // The pair has to go first: with the single "\r" replaced before it, "A\r\nB" would become
    // "A\n\nB" and show an empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

// Has to run before the first Create to have an effect on the dialog's parent; an existing dialog
// is not given a new one. The main window is also what showEvent centres the dialog on.
void TFormORVNETinfo::SetWindows(QWidget* networkDock, QWidget* mainWindow) {
    NetworkDock = networkDock;
    MainWindow = mainWindow;
}

void TFormORVNETinfo::SetMIDScanTree(TMIDScanList* list) {
    MIDScanTree = list;
}

void TFormORVNETinfo::AddScannedMID(const QString& mid, bool connected) {
    // Stands in for the project's log when no project is open, so a scanned module is still passed
    // on to the list.
    static const std::vector<TLogKSMData> none;
    // The leading "::" picks the free function; without it the call would find this member of the
    // same name.
    if (MIDScanTree)
        ::AddScannedMID(*MIDScanTree, CurrentProject ? CurrentProject->RAKT.KSM.LogData : none, mid,
                        connected);
}

int TFormORVNETinfo::CountMIDInLog(const QString& mid) {
    // Without a project there is no log to search, so the count is 0.
    if (!CurrentProject)
        return 0;
    // The list keeps the log's counts up to date; without it the log is counted.
    const auto& log = CurrentProject->RAKT.KSM.LogData;
    return MIDScanTree ? MIDScanTree->LogCounts.Count(log, mid) : ::CountMIDInLog(log, mid);
}

void TFormORVNETinfo::MarkConnectedMID() {
    if (MIDScanTree && CurrentProject)
        ::MarkConnectedMID(*MIDScanTree, CurrentProject->RAKT.KSM.LogData);
}

// Looks like a plain call to its caller but waits for the user: it shows the choice page, runs the
// event loop until the dialog is hidden or deleted, and returns the MID text of the chosen row.
// The confirmed flag is true only for the Restore button with a row that has a MID; otherwise the
// result is empty.
QString TFormORVNETinfo::ChooseBackupEntry(const QList<QPair<QString, QString>>& rows,
                                           const QString& selected, bool& confirmed) {
    ShowProgress(13);
    // Kept to compare with the global pointer later: events handled while waiting may delete the
    // dialog, and then this pointer must not be used.
    TFormORVNETinfo* f = FormORVNETinfo;
    // Cleared before the wait, since a choice made in an earlier dialog would otherwise still
    // count as confirmed.
    ProgressRestore = false;
    confirmed = false;
    f->StringGridMID->clearContents();
    f->StringGridMID->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* address = new QTableWidgetItem(rows[r].first);
        address->setData(Qt::UserRole, r);
        address->setTextAlignment(Qt::AlignCenter);
        f->StringGridMID->setItem(r, 0, address);
        f->StringGridMID->setItem(r, 1, new QTableWidgetItem(rows[r].second));
        // Letter case does not matter here: a selected "00ab12cd" finds the row "00AB12CD".
        if (rows[r].second.compare(selected, Qt::CaseInsensitive) == 0)
            f->StringGridMID->selectRow(r);
    }
    // If the wanted entry is not in the list, no row is preselected and the user has to pick one
    // before Restore can be clicked.
    f->ButtonRestore->setEnabled(!f->StringGridMID->selectedItems().isEmpty());
    // The order of the two tests matters: visibility may be asked only after the pointer is known
    // to be still the current dialog. Restore, Close, Enter and Esc end the loop by hiding it.
    while (FormORVNETinfo == f && f->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives the processor a rest on each round; without the pause the loop would spin at full
        // load while the user thinks.
        QThread::msleep(1);
    }
    QString chosen;
    if (FormORVNETinfo == f && ProgressRestore) {
        // Read from the table and not from the rows argument, because a click on a header may have
        // reordered the table since it was filled.
        const int row = f->StringGridMID->currentRow();
        if (row >= 0 && f->StringGridMID->item(row, 1))
            chosen = f->StringGridMID->item(row, 1)->text();
        confirmed = !chosen.isEmpty();
    }
    // Deletes the dialog, and the table items with it, so the text had to be copied out before.
    CloseProgress();
    return chosen;
}

bool TFormORVNETinfo::IsInfoTree(const QWidget* widget) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f || !widget)
        return false;
    // The ancestor test also accepts the viewport and the header, which are the widgets that
    // really get the mouse events. BackupTree is not in the list, so a help pick there is not
    // taken by eventFilter.
    for (const QTreeWidget* t : {f->PrebondedTree, f->UploadTree, f->UploadCfgTree})
        if (t == widget || t->isAncestorOf(widget))
            return true;
    return false;
}

// Shared by the four help buttons.
void TFormORVNETinfo::AdvToolBarButton1Click() {
    // The main window's context-help mode takes the next click; the help cursor shows it.
    HelpMode = true;
    QWhatsThis::enterWhatsThisMode();
}

namespace {
// The two modes can end separately, so either one is enough to leave the cursor alone.
bool InHelpPick() {
    return TFormORVNETinfo::HelpMode || QWhatsThis::inWhatsThisMode();
}
} // namespace

// While an operation shows an override cursor, the buttons show an arrow instead. The old shape is
// kept in FSavedCursor and put back by ButtonMouseLeave; changing the top cursor, rather than
// pushing another, keeps Qt's cursor stack at its depth.
void TFormORVNETinfo::ButtonMouseEnter() {
    // The help pick keeps its cursor over the buttons too.
    if (InHelpPick())
        return;
    const QCursor* screen = QApplication::overrideCursor();
    FSavedCursor = screen ? screen->shape() : Qt::ArrowCursor;
    if (screen)
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
}

void TFormORVNETinfo::ButtonMouseLeave() {
    // With ScanStop set, or during a help pick, the cursor is left as it is and the saved shape is
    // not put back.
    if (MeshKRO.ScanStop.load() || InHelpPick())
        return;
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(FSavedCursor);
}

// Builds the pages once, hidden ones included, so the static setters may write to any of them at
// any time. The order matters: controls first, then signals and filters, and help topics only when
// the controls have their pages as ancestors. The window flags leave a title bar without a close
// button.
TFormORVNETinfo::TFormORVNETinfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormORVNETinfo"));
    setWindowTitle(QStringLiteral("Communication in Progress"));
    TintPanel(this, 0x293955);

    // The dialog takes the size its shown page asks for: the pages are laid out, and the pages not
    // shown ask for nothing (SelectPage).
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // Ties the dialog to the size its layout asks for: the user cannot resize it, and SetPageWidth
    // changes it just by changing a panel's minimum width.
    frame->setSizeConstraint(QLayout::SetFixedSize);
    Notebook = new QStackedWidget;
    Notebook->setObjectName(QStringLiteral("Notebook"));
    frame->addWidget(Notebook);
    const auto page = [this](const char* name) {
        // The stacked widget becomes the owner of the page when it is added.
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        Notebook->addWidget(w);
        return w;
    };
    QVBoxLayout* v = nullptr;

    // Every operation with step lines.
    PageORVNET = page("ORVNET");
    Panel1 = WhitePanel("Panel1", v);
    Image1 = StepPicture("Image1");
    Label1 = Caption("Label1");
    Image2 = StepPicture("Image2");
    Label2 = Caption("Label2");
    Image3 = StepPicture("Image3");
    Label3 = Caption("Label3");
    Image4 = StepPicture("Image4");
    Label4 = Caption("Label4");
    for (auto [image, label] : {std::pair{Image1, Label1}, std::pair{Image2, Label2},
                                std::pair{Image3, Label3}, std::pair{Image4, Label4}})
        v->addLayout(StepRow(image, label));
    PrebondedTree = Tree("PrebondedTree",
                         {QStringLiteral("Addr"), QStringLiteral("Device"), QStringLiteral("MID"),
                          QStringLiteral("User Data")},
                         false);
    PrebondedTree->setMinimumHeight(100);
    // The address (with the row's picture) is the tree's main column; it is shown last.
    PrebondedTree->header()->moveSection(0, 3);
    // Hints, texts and alignments go by logical column. Moving the section above changes only
    // where it is drawn, so Addr is still column 0 here and in AddPrebonded.
    SetHeaderHints(PrebondedTree, {QStringLiteral("Address assigned to new Node."),
                                   QStringLiteral("Address of the Device which arranged bonding."),
                                   QStringLiteral("Module ID obtained from prebonded Node."),
                                   QStringLiteral("Bonding user data")});
    v->addWidget(PrebondedTree, 1);
    v->addSpacing(4);
    GradientLabel1 = Separator("GradientLabel1");
    v->addWidget(GradientLabel1);
    v->addSpacing(4);
    // The bar and its text; the wide layouts set them in under the step texts.
    FBarBlock = new QWidget;
    auto* bar = new QVBoxLayout(FBarBlock);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    ProgressBarInfo = Bar("ProgressBarInfo");
    LabelBargraf = Caption("LabelBargraf");
    bar->addWidget(ProgressBarInfo);
    bar->addWidget(LabelBargraf);
    v->addWidget(FBarBlock);
    ButtonAbort = Button("ButtonAbort", QStringLiteral("Abort"));
    AdvToolBarButton1 = HelpButton("AdvToolBarButton1");
    PageLayout(PageORVNET, Panel1, AdvToolBarButton1, {ButtonAbort});

    // The restore confirmation.
    PageKSM = page("KSM");
    Panel2 = WhitePanel("Panel2", v);
    v->setContentsMargins(16, 20, 16, 20);
    LabelQuestion = Caption("LabelQuestion");
    // A question, with the question sign the program's other questions show.
    auto* questionSign = new QLabel;
    questionSign->setObjectName(QStringLiteral("ImageQuestion"));
    questionSign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* question = new QHBoxLayout;
    question->setSpacing(8);
    question->addWidget(questionSign);
    question->addWidget(LabelQuestion, 1);
    v->addLayout(question);
    ButtonYes = Button("ButtonYes", QStringLiteral("Yes"));
    ButtonNo = Button("ButtonNo", QStringLiteral("No"));
    PageLayout(PageKSM, Panel2, nullptr, {ButtonYes, ButtonNo});

    // Network backup.
    PageBackupAll = page("BackupAll");
    auto* panel3 = WhitePanel("Panel3", v);
    Image10 = StepPicture("Image10");
    Label10 = Caption("Label10", QStringLiteral("Backup"));
    v->addLayout(StepRow(Image10, Label10));
    BackupTree = Tree("BackupTree",
                      {QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("MID")}, true);
    BackupTree->setToolTip(QStringLiteral("Inaccessible Nodes"));
    SetHeaderHints(BackupTree, {QStringLiteral("Select / unselect all Nodes"),
                                QStringLiteral("Address of inaccessible Node."),
                                QStringLiteral("Module ID of inaccessible Node.")});
    BackupTree->setMinimumHeight(160);
    v->addWidget(BackupTree, 1);
    ProgressBarInfo3 = Bar("ProgressBarInfo3");
    ProgressBarInfo2 = Bar("ProgressBarInfo2");
    LabelBargraf2 = Caption("LabelBargraf2");
    v->addSpacing(4);
    v->addWidget(ProgressBarInfo3);
    v->addSpacing(4);
    v->addWidget(ProgressBarInfo2);
    v->addWidget(LabelBargraf2);
    ButtonTrySelected = Button("ButtonTrySelected", QStringLiteral("Try Selected"));
    ButtonTrySelected->setToolTip(QStringLiteral("Try to backup selected nodes"));
    // Becomes clickable with the first checked row once the tree is enabled; Save has to wait
    // until a retry has left nodes over, see ButtonTrySelectedClick.
    ButtonTrySelected->setEnabled(false);
    ButtonSave = Button("ButtonSave", QStringLiteral("Save"));
    ButtonSave->setEnabled(false);
    ButtonAbort2 = Button("ButtonAbort2", QStringLiteral("Abort"));
    AdvToolBarButton2 = HelpButton("AdvToolBarButton2");
    PageLayout(PageBackupAll, panel3, AdvToolBarButton2, {ButtonTrySelected, ButtonSave, ButtonAbort2});

    // Network code upload and OS change.
    PageUpload = page("Upload");
    Panel4 = WhitePanel("Panel4", v);
    Image11 = StepPicture("Image11");
    // These three captions are cleared by ShowUpload before the page is shown.
    Label11 = Caption("Label11",
                      CaptionText(QStringLiteral("Checking CustomKroHandler-ChangeORVAOS presence\r\n()")));
    Image12 = StepPicture("Image12");
    Label12 = Caption("Label12", QStringLiteral("Verifying checksum of external EEPROM content"));
    Image13 = StepPicture("Image13");
    Label13 =
        Caption("Label13", CaptionText(QStringLiteral("Load code from external EEPROM to Flash\r\n()")));
    for (auto [image, label] :
         {std::pair{Image11, Label11}, std::pair{Image12, Label12}, std::pair{Image13, Label13}})
        v->addLayout(StepRow(image, label));
    UploadTree = Tree("UploadTree",
                      {QStringLiteral("Address"), QStringLiteral("MID"), QStringLiteral("HWPID"),
                       QStringLiteral("Verify"), QStringLiteral("Load")},
                      true);
    UploadTree->setMinimumHeight(166);
    v->addWidget(UploadTree, 1);
    GradientLabel5 = Separator("GradientLabel5");
    v->addSpacing(4);
    v->addWidget(GradientLabel5);
    v->addSpacing(4);
    ProgressBarInfo4 = Bar("ProgressBarInfo4");
    LabelBargraf4 = Caption("LabelBargraf4");
    v->addWidget(ProgressBarInfo4);
    v->addWidget(LabelBargraf4);
    ButtonNext = Button("ButtonNext", QStringLiteral("Next"));
    ButtonNext->setEnabled(false);
    ButtonAbort3 = Button("ButtonAbort3", QStringLiteral("Abort"));
    AdvToolBarButton3 = HelpButton("AdvToolBarButton3");
    PageLayout(PageUpload, Panel4, AdvToolBarButton3, {ButtonNext, ButtonAbort3});

    // Network TR configuration upload.
    PageUploadCfg = page("UploadCfg");
    auto* panel5 = WhitePanel("Panel5", v);
    Image7 = StepPicture("Image7");
    Label7 = Caption("Label7", QStringLiteral("Uploading TR configuration"));
    v->addLayout(StepRow(Image7, Label7));
    UploadCfgTree = Tree("UploadCfgTree",
                         {QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("MID"),
                          QStringLiteral("Upload")},
                         true);
    UploadCfgTree->setMinimumHeight(190);
    v->addWidget(UploadCfgTree, 1);
    ProgressBarInfo5 = Bar("ProgressBarInfo5");
    LabelBargraf5 = Caption("LabelBargraf5");
    v->addSpacing(4);
    v->addWidget(ProgressBarInfo5);
    v->addWidget(LabelBargraf5);
    ButtonTrySelected5 = Button("ButtonTrySelected5", QStringLiteral("Try Selected"));
    ButtonTrySelected5->setToolTip(QStringLiteral("Try to upload selected nodes"));
    ButtonTrySelected5->setEnabled(false);
    ButtonAbort5 = Button("ButtonAbort5", QStringLiteral("Abort"));
    AdvToolBarButton4 = HelpButton("AdvToolBarButton4");
    PageLayout(PageUploadCfg, panel5, AdvToolBarButton4, {ButtonTrySelected5, ButtonAbort5});

    // Choice of one backup entry.
    PageRestore = page("Restore");
    auto* panel6 = WhitePanel("Panel6", v);
    Label9 = Caption("Label9", QStringLiteral("Select the backup data"));
    v->addWidget(Label9);
    // Column 0 is the address and column 1 the MID. ChooseBackupEntry reads column 1 back, and
    // SortStringGridMID takes it as hexadecimal, so the order cannot be changed here alone.
    StringGridMID = new QTableWidget(0, 2);
    StringGridMID->setObjectName(QStringLiteral("StringGridMID"));
    StringGridMID->setHorizontalHeaderLabels({QStringLiteral("Addr"), QStringLiteral("MID")});
    StringGridMID->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGridMID->setMinimumHeight(225);
    // A header click sorts by number (addresses decimal, MIDs hexadecimal), not by text.
    StringGridMID->horizontalHeader()->setSectionsClickable(true);
    connect(StringGridMID->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortStringGridMID(column); });
    v->addWidget(StringGridMID, 1);
    ButtonRestore = Button("ButtonRestore", QStringLiteral("Restore"));
    ButtonRestore->setEnabled(false);
    ButtonAbort6 = Button("ButtonAbort6", QStringLiteral("Close"));
    PageLayout(PageRestore, panel6, nullptr, {ButtonRestore, ButtonAbort6});

    // Every page is at least as wide as the design's; wider where its texts need it.
    for (QWidget* panel : {Panel1, Panel2, panel3, panel5, panel6})
        panel->setMinimumWidth(381);
    // These are the page widths 389 and 440 less the margins of 8 that SetPageWidth takes off,
    // giving 381 and 432.
    Panel4->setMinimumWidth(432);
    // A step picture shows with its caption.
    for (QLabel* l : {Label1, Label2, Label3, Label4, Label10, Label11, Label12, Label13, Label7})
        l->installEventFilter(this);
    // Has to follow the creation of the pages, because it sets the size policy of those the
    // stacked widget already holds.
    SelectPage(PageORVNET);

    // The caption is read at the moment of the click, not when connecting. Renaming a button, as
    // SetAbortCaption does, therefore also changes what a click on it means.
    for (QPushButton* b : {ButtonAbort, ButtonAbort2, ButtonAbort3, ButtonAbort5, ButtonAbort6})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonAbortClick(b->text()); });
    // Yes and No end the exec call in ShowProgress, which turns the result into its return value.
    connect(ButtonYes, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ButtonNo, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // Leaves the dialog open and only raises the flag. The button goes grey at once, so a second
    // click cannot answer a later question.
    connect(ButtonNext, &QPushButton::clicked, this, [this] {
        ButtonNext->setEnabled(false);
        ProgressDecision = true;
    });
    connect(ButtonSave, &QPushButton::clicked, this, &TFormORVNETinfo::ButtonSaveClick);
    connect(ButtonTrySelected, &QPushButton::clicked, this, &TFormORVNETinfo::ButtonTrySelectedClick);
    connect(ButtonTrySelected5, &QPushButton::clicked, this, [] {
        if (OnTryUploadCfgSelected)
            OnTryUploadCfgSelected();
    });
    // Hiding ends the waiting loop of ChooseBackupEntry, which then finds the flag set.
    connect(ButtonRestore, &QPushButton::clicked, this, [this] {
        ProgressRestore = true;
        hide();
    });
    connect(StringGridMID, &QTableWidget::itemSelectionChanged, this,
            [this] { ButtonRestore->setEnabled(!StringGridMID->selectedItems().isEmpty()); });
    for (QToolButton* b : {AdvToolBarButton1, AdvToolBarButton2, AdvToolBarButton3, AdvToolBarButton4}) {
        connect(b, &QToolButton::clicked, this, &TFormORVNETinfo::AdvToolBarButton1Click);
        b->installEventFilter(this);
    }
    for (QPushButton* b : {ButtonAbort, ButtonAbort2, ButtonAbort3, ButtonAbort5, ButtonAbort6})
        b->installEventFilter(this);
    // Three filters a tree: mouse clicks arrive at the viewports of the header and of the rows,
    // key presses at the tree itself.
    for (QTreeWidget* t : {PrebondedTree, BackupTree, UploadTree, UploadCfgTree}) {
        t->header()->viewport()->installEventFilter(this);
        t->viewport()->installEventFilter(this);
        t->installEventFilter(this);
    }

    // Help topics of the design; SetHelpContexts gives the operation's topic to the controls that
    // describe it.
    SetTopic(this, FHelpContext);
    // Starting topics by page. SetHelpContexts later replaces the topic on a fixed list of
    // controls, so the buttons and the backup and configuration pages keep what they get here.
    SetPageTopic(PageORVNET, 221);
    SetPageTopic(PageKSM, 221);
    SetPageTopic(PageBackupAll, 257);
    SetPageTopic(PageUpload, 257);
    SetPageTopic(PageUploadCfg, 312);
    // Follows check boxes clicked by the user. AddBackupItem, FillUploadCfgTree and ToggleCheckAll
    // block the tree's signals, so their changes do not arrive here.
    connect(BackupTree, &QTreeWidget::itemChanged, this,
            [this] { ButtonTrySelected->setEnabled(IsBackupChecked()); });
    connect(UploadCfgTree, &QTreeWidget::itemChanged, this,
            [this] { ButtonTrySelected5->setEnabled(IsUploadCfgChecked()); });
    // The dialog sees Enter and Esc before its controls: a focused button must not turn Enter into
    // its own click (Stop, Yes or Restore) where the dialog means an abort or a "no".
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TFormORVNETinfo::~TFormORVNETinfo() {
    // The frame of the main window comes back with the dialog's end.
    if (OnFrameEnabled)
        OnFrameEnabled(true);
    // From here on the static setters do nothing, and the next Create builds a new dialog.
    if (FormORVNETinfo == this)
        FormORVNETinfo = nullptr;
}

// Returns the existing dialog unchanged if there is one; uploadParent counts only when a new one
// is built. The parent is normally the network dock, with the main window as the fallback.
TFormORVNETinfo* TFormORVNETinfo::Create(bool uploadParent) {
    if (!FormORVNETinfo) {
        QWidget* parent = NetworkDock;
        // Applies to a dock that is not a window of its own. If it sits in the main window, the
        // main window becomes the parent; a floating dock stays the parent itself.
        if (uploadParent && NetworkDock && !NetworkDock->isWindow() && MainWindow)
            parent = NetworkDock->window() == MainWindow ? MainWindow : NetworkDock;
        if (!parent)
            parent = MainWindow;
        FormORVNETinfo = new TFormORVNETinfo(parent);
    }
    return FormORVNETinfo;
}

// A stacked widget otherwise asks for the size of its largest page, and the small question page
// would appear in a dialog as big as the upload page.
void TFormORVNETinfo::SelectPage(QWidget* page) {
    // Only the shown page asks for room; the others keep their controls but ask for nothing.
    for (int i = 0; i < Notebook->count(); ++i) {
        QWidget* w = Notebook->widget(i);
        const auto policy = w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        w->setSizePolicy(policy, policy);
    }
    Notebook->setCurrentWidget(page);
}

// Takes the width of the page, margins included; 8 is the left and right margin of 4 from
// PageLayout, so 425 gives a panel of 417. It works on Panel4 only while the upload page is
// current, so select the page first. Longer captions can still widen the dialog.
void TFormORVNETinfo::SetPageWidth(int width) {
    QWidget* panel = Notebook->currentWidget() == PageUpload ? Panel4 : Panel1;
    panel->setMinimumWidth(width - 8);
}

void TFormORVNETinfo::SetBarIndent(int indent) {
    FBarBlock->layout()->setContentsMargins(indent, 0, 0, 0);
}

// Step numbers: 1 to 4 are the lines of the common page, 10 the backup, 11 to 13 the code upload
// and 14 the configuration upload. Other numbers give null.
QLabel* TFormORVNETinfo::StepImage(int step) const {
    switch (step) {
    case 1:
        return Image1;
    case 2:
        return Image2;
    case 3:
        return Image3;
    case 4:
        return Image4;
    case 10:
        return Image10;
    case 11:
        return Image11;
    case 12:
        return Image12;
    case 13:
        return Image13;
    case 14:
        return Image7;
    default:
        return nullptr;
    }
}

// Has to know the same numbers as StepImage: eventFilter and ButtonAbortClick use the pair without
// testing for null.
QLabel* TFormORVNETinfo::StepLabel(int step) const {
    switch (step) {
    case 1:
        return Label1;
    case 2:
        return Label2;
    case 3:
        return Label3;
    case 4:
        return Label4;
    case 10:
        return Label10;
    case 11:
        return Label11;
    case 12:
        return Label12;
    case 13:
        return Label13;
    case 14:
        return Label7;
    default:
        return nullptr;
    }
}

// Undoes what an earlier operation left on the common page, since the dialog may be reused. The
// texts of the hidden lines, the bar's text and the prebonded rows are not cleared, so the Show
// functions set the texts they display.
void TFormORVNETinfo::ResetORVNETPage(bool selectPage) {
    if (selectPage)
        SelectPage(PageORVNET);
    Label1->clear();
    SetColor(Label1, Qt::black);
    SetPageWidth(389);
    SetBarIndent(0);
    for (QLabel* l : {Label2, Label3, Label4})
        l->hide();
    PrebondedTree->hide();
    for (QLabel* i : {Image1, Image2, Image3, Image4})
        i->clear();
    // The new range also ends the busy state that an endless operation left behind.
    ProgressBarInfo->setRange(0, 100);
    ProgressBarInfo->setValue(0);
    ButtonAbort->setText(QStringLiteral("Abort"));
    ButtonAbort->setEnabled(true);
    ButtonAbort->show();
}

void TFormORVNETinfo::SetLayoutStandard() {
    SetBarIndent(0);
}

// Shows the dialog and returns to the operation, which goes on working. Unlike exec, nothing here
// waits for the user.
void TFormORVNETinfo::ShowNonModal(bool focusAbort) {
    BringApplicationForward(this);
    // The size the laid-out page asks for, before the dialog is placed.
    layout()->activate();
    // If the dialog is already visible, this sends no new show event, so showEvent does not run
    // again: the position stays and an abort already requested is not cleared.
    show();
    // The button may be hidden or disabled, as in the checksum kind of ShowProgress, and then the
    // focus stays where it is.
    if (focusAbort && ButtonAbort->isVisible() && ButtonAbort->isEnabled())
        ButtonAbort->setFocus();
    // Painted before the operation's first blocking request.
    QCoreApplication::processEvents();
}

// Sets up the page for one kind of operation. Kinds 5 and 7 ask a question and block until it is
// answered, returning true for Yes; the other kinds return true at once with the dialog left open.
// A kind without a case, such as 4, gets the bare common page without a step text.
bool TFormORVNETinfo::ShowProgress(int kind) {
    TFormORVNETinfo* f = Create();
    // The upload's first step stays on the page the dialog shows.
    f->ResetORVNETPage(kind != 10);
    f->AdvToolBarButton1->hide();
    // Text of the first step line; it stays empty for kinds that show another page, and then no
    // step is set below.
    QString step;
    switch (kind) {
    case 1: {
        f->setWindowTitle(QStringLiteral("KRO Connecting"));
        Endless(f->ProgressBarInfo);
        f->LabelBargraf->setText(QStringLiteral("Waiting") + ChannelSuffix());
        step = QStringLiteral("KRO Service Mode");
        if (CurrentProject && CurrentProject->RAKT.KSM.SelectHiPacket) {
            // An ID of 0x10A2B3 is shown as " - MID: 0010A2B3", padded to eight digits.
            const uint32_t mid = ServiceModeMID ? ServiceModeMID() : 0;
            step += mid != 0 ? QStringLiteral(" - MID: ") + QString::asprintf("%08X", mid)
                             : QStringLiteral(" - MID: First available");
        }
        break;
    }
    case 2:
        f->setWindowTitle(QStringLiteral("Communication in Progress"));
        f->LabelBargraf->setText(QStringLiteral("Loading data"));
        step = QStringLiteral("Backup data");
        break;
    case 3:
        f->setWindowTitle(QStringLiteral("Communication in Progress"));
        f->LabelBargraf->setText(QStringLiteral("Uploading data"));
        step = QStringLiteral("Restore data");
        break;
    case 5:
    case 7:
        f->setWindowTitle(QStringLiteral("Confirmation"));
        f->SelectPage(f->PageKSM);
        f->LabelQuestion->setText(QStringLiteral("Restore network data?"));
        break;
    case 8:
        f->setWindowTitle(QStringLiteral("Backup in Progress"));
        f->SelectPage(f->PageBackupAll);
        // The list cannot be changed while the pass is still adding nodes; ButtonTrySelectedClick
        // enables it after a retry that left some over.
        f->BackupTree->setEnabled(false);
        break;
    case 9:
        f->setWindowTitle(QStringLiteral("KRO Scanning"));
        Endless(f->ProgressBarInfo);
        f->LabelBargraf->setText(QStringLiteral("Scanning") + ChannelSuffix());
        // With this caption a click sets the abort flags but leaves texts, step colour and log as
        // they are, see ButtonAbortClick.
        f->ButtonAbort->setText(QStringLiteral("Stop"));
        step = QStringLiteral("Scanning MID");
        break;
    case 10:
        f->setWindowTitle(QStringLiteral("Communication in Progress"));
        f->LabelBargraf->setText(QStringLiteral("Uploading data"));
        f->Label2->setText(QStringLiteral("Time remaining: Calculating..."));
        f->Label3->setText(QStringLiteral("Items remaining: "));
        step = QStringLiteral("Uploading data to externam EEPROM");
        break;
    case 11:
        f->setWindowTitle(QStringLiteral("Communication in Progress"));
        f->LabelBargraf->setText(QStringLiteral("Processing"));
        // The caption OK makes this a closing button instead of an abort; SetAbortCaption enables
        // it again.
        f->ButtonAbort->setEnabled(false);
        f->ButtonAbort->setText(QStringLiteral("OK"));
        f->Label2->setText(QStringLiteral("Loading code from the external EEPROM to the Flash memory"));
        Endless(f->ProgressBarInfo);
        step = QStringLiteral("Verifying checksum of external EEPROM content");
        break;
    case 13:
        f->setWindowTitle(QStringLiteral("KSM Restore"));
        f->SelectPage(f->PageRestore);
        break;
    default:
        break;
    }
    // Layouts of the kinds: the wide ones show the second and third line and set the bar in under
    // the step texts; the dialog's size follows from the page.
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 9:
        f->SetLayoutStandard();
        break;
    case 10:
        f->Label2->show();
        f->Label3->show();
        // Moves the bar in by 78 under the step texts, while the width of 425 makes the panel 417
        // wide instead of the 381 set by the reset.
        f->SetBarIndent(78);
        f->SetPageWidth(425);
        break;
    case 11:
        f->Label2->show();
        f->SetBarIndent(78);
        f->SetPageWidth(425);
        break;
    default:
        break;
    }
    // Comes after the reset and the choice of page, because the reset clears the first line and
    // its picture. The backup has its own line, number 10.
    if (kind == 8)
        SetStepState(10, kInProgress, QStringLiteral("Backup data"), true);
    else if (!step.isEmpty())
        SetStepState(1, kInProgress, step, true);
    // The answer arrives through exec's own event loop. Yes and No hide the dialog but do not
    // delete it, so the same object can serve the following ShowProgress.
    if (kind == 5 || kind == 7) {
        BringApplicationForward(f);
        f->layout()->activate();
        return f->exec() == QDialog::Accepted;
    }
    f->ShowNonModal();
    return true;
}

// The range is known in advance and SetBar can fill it step by step. A maximum of 0 or less leaves
// the range at 0 to 0, which shows as a busy bar.
void TFormORVNETinfo::ShowLoading(int maximum) {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(206);
    f->ProgressBarInfo->setRange(0, std::max(0, maximum));
    f->ProgressBarInfo->setValue(0);
    f->LabelBargraf->clear();
    f->AdvToolBarButton1->show();
    SetStepState(1, kInProgress, QStringLiteral("Loading data"), true);
    f->ShowNonModal();
}

namespace {

// The common set-up of discovery, enumeration and bonding.
void ShowEndless(int help, const QString& step) {
    // Needs an existing dialog and does not test for one. The callers create and reset it first; a
    // reset afterwards would replace the endless range with 0 to 100 and clear the step.
    TFormORVNETinfo* f = FormORVNETinfo;
    TFormORVNETinfo::SetHelpContexts(help);
    f->ProgressBarInfo->setRange(0, 0);
    f->LabelBargraf->setText(QStringLiteral("Processing"));
    f->AdvToolBarButton1->show();
    TFormORVNETinfo::SetStepState(1, 151, step, true);
}

} // namespace

void TFormORVNETinfo::ShowDiscovery() {
    Create()->ResetORVNETPage();
    ShowEndless(228, QStringLiteral("Discovery"));
    FormORVNETinfo->ShowNonModal();
}

void TFormORVNETinfo::ShowEnumeration() {
    Create()->ResetORVNETPage();
    ShowEndless(221, QStringLiteral("Enumeration"));
    FormORVNETinfo->ShowNonModal();
}

void TFormORVNETinfo::ShowBonding() {
    Create()->ResetORVNETPage();
    ShowEndless(232, QStringLiteral("Bonded"));
    FormORVNETinfo->ShowNonModal();
}

// Shows three step lines at once, all black, with none marked as running yet. Nodes already listed
// stay in the tree and in FPrebonded, because both last until CloseProgress.
void TFormORVNETinfo::ShowPrebonding() {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(233);
    f->ProgressBarInfo->setRange(0, 100);
    f->LabelBargraf->clear();
    f->PrebondedTree->show();
    f->AdvToolBarButton1->show();
    const QString lines[] = {QStringLiteral("Read prebonded MID"), QStringLiteral("Authorize address:"),
                             QStringLiteral("Clear MID and disable prebonding")};
    QLabel* labels[] = {f->Label1, f->Label2, f->Label3};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setText(lines[i]);
        SetColor(labels[i], Qt::black);
        labels[i]->show();
    }
    f->Label4->hide();
    f->ShowNonModal();
}

// Builds two lines from the project's update flags: the first is always Discovery, the second
// names one further task. The flags are copied, and without a project a default set is used.
void TFormORVNETinfo::ShowUpdateMap(bool adjustWidth) {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(221);
    const TUpdateMap u = CurrentProject ? CurrentProject->ORVNETMap.UpdateMap : TUpdateMap{};
    Endless(f->ProgressBarInfo);
    f->LabelBargraf->clear();
    f->AdvToolBarButton1->show();
    // The acknowledged broadcasts' captions are shorter than the others.
    if (adjustWidth)
        f->SetPageWidth(u.AckBroadcastBits || u.AckBroadcastByte ? 415 : 535);
    f->Label3->hide();
    f->PrebondedTree->hide();
    for (QLabel* i : {f->Image1, f->Image2, f->Image3})
        i->clear();
    f->Label1->setText(QStringLiteral("Discovery"));
    SetColor(f->Label1, u.Discovery ? QColor(Qt::black) : kSilver);
    // The order is the priority: the first flag that is on names the line. With OS and FRC both on
    // it reads "Nodes Polling".
    const std::pair<bool, const char*> second[] = {{u.OS, "Nodes Polling"},
                                                   {u.Enumeration, "Nodes Enumeration"},
                                                   {u.FRC, "FRC"},
                                                   {u.AckBroadcastBits, "Acknowledge Brodcast - Bits"},
                                                   {u.AckBroadcastByte, "Acknowledge Broadcast - Bytes"},
                                                   {u.FRCReadTemp, "FRC Read Temperature"}};
    bool any = false;
    for (const auto& [on, text] : second) {
        if (on) {
            f->Label2->setText(QString::fromLatin1(text));
            any = true;
            break;
        }
    }
    // With no flag on, the line keeps the text it had and is merely greyed.
    SetColor(f->Label2, any ? QColor(Qt::black) : kSilver);
    f->Label2->show();
    f->ShowNonModal();
}

// Shown without an abort button and without handling events before it returns, so it is painted
// when the operation next lets events run. The hidden button still reads "Abort" after the reset,
// so Enter and Esc do abort.
void TFormORVNETinfo::ShowVerifyChecksum() {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(303);
    Endless(f->ProgressBarInfo);
    f->LabelBargraf->setText(QStringLiteral("Processing"));
    f->ButtonAbort->hide();
    f->AdvToolBarButton1->hide();
    SetStepState(1, kInProgress, QStringLiteral("Verifying checksum of external EEPROM content"), true);
    f->layout()->activate();
    f->show();
}

// One page serves four variants. A code upload hides the HWPID column and the third step line, an
// OS change keeps both, and verifying alone hides the Load column and the Next button. The result
// is always true.
bool TFormORVNETinfo::ShowUpload(bool osChange, bool verifyOnly) {
    TFormORVNETinfo* f = Create(true);
    f->UploadTree->clear();
    SetHelpContexts(303);
    for (QLabel* l : {f->Label11, f->Label12, f->Label13})
        l->clear();
    // Has to come before SetPageWidth below, which would otherwise widen the panel of the common
    // page.
    f->SelectPage(f->PageUpload);
    f->LabelBargraf4->setText(QStringLiteral("Processing"));
    Endless(f->ProgressBarInfo4);
    f->SetPageWidth(440);
    // The design layout (three step lines, all five columns), then what the variant leaves out.
    for (int c = 0; c < 5; ++c)
        f->UploadTree->setColumnHidden(c, false);
    f->Label13->show();
    f->Image13->show();
    f->ButtonNext->show();
    if (!osChange) {
        f->UploadTree->setColumnHidden(2, true);
        f->UploadTree->setColumnHidden(4, verifyOnly);
        f->Label13->hide();
        f->Image13->hide();
        f->ButtonNext->setVisible(!verifyOnly);
    } else if (verifyOnly) {
        f->UploadTree->setColumnHidden(4, true);
        f->ButtonNext->hide();
    }
    BringApplicationForward(f);
    f->layout()->activate();
    f->show();
    if (f->ButtonAbort3->isEnabled())
        f->ButtonAbort3->setFocus();
    QCoreApplication::processEvents();
    return true;
}

// The tree is empty and locked until FillUploadCfgTree delivers the rows and enables it.
bool TFormORVNETinfo::ShowUploadCfg() {
    TFormORVNETinfo* f = Create();
    f->UploadCfgTree->clear();
    f->UploadCfgTree->setEnabled(false);
    // Set directly, since the controls of this page have had topic 312 from the constructor. The
    // event filter reads this field when a help pick lands on the tree.
    f->FHelpContext = 312;
    f->Label7->setText(QStringLiteral("Uploaded TR configuration"));
    f->SelectPage(f->PageUploadCfg);
    f->LabelBargraf5->setText(QStringLiteral("Uploading data"));
    Endless(f->ProgressBarInfo5);
    f->setWindowTitle(QStringLiteral("Upload in Progress"));
    BringApplicationForward(f);
    f->layout()->activate();
    f->show();
    if (f->ButtonAbort5->isEnabled())
        f->ButtonAbort5->setFocus();
    QCoreApplication::processEvents();
    return true;
}

// Marks a step by number with picture, colour and text. The other lines are not touched, so the
// operation itself has to take the highlight off the step it leaves.
void TFormORVNETinfo::SetStepState(int step, int imageIndex, const QString& text, bool highlight) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // Remembered for ButtonAbortClick, which marks this line if the user aborts. It is stored even
    // when the number has no line of its own.
    f->FStep = step;
    QLabel* image = f->StepImage(step);
    QLabel* label = f->StepLabel(step);
    if (image && label) {
        image->clear();
        SetPicture(image, imageIndex);
        SetColor(label, highlight ? kHighlight : QColor(Qt::black));
        label->setText(CaptionText(text));
    }
    f->Image1->repaint();
}

// Deletes the dialog at once. Code that lets events or hooks run must therefore check that the
// dialog is still there before using it again, as ChooseBackupEntry and ButtonTrySelectedClick do.
void TFormORVNETinfo::CloseProgress() {
    if (!FormORVNETinfo)
        return;
    TFormORVNETinfo* f = FormORVNETinfo;
    f->FPrebonded.clear();
    f->FClosing = true;
    delete f;
}

void TFormORVNETinfo::SetHelpContexts(int value) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // Used for picks on the trees, while the property set below serves the individual controls.
    f->FHelpContext = value;
    QWidget* const described[] = {f,
                                  f->Label1,
                                  f->Label2,
                                  f->Label3,
                                  f->Label4,
                                  f->Image1,
                                  f->Image2,
                                  f->Image3,
                                  f->Image4,
                                  f->PrebondedTree,
                                  f->GradientLabel1,
                                  f->ProgressBarInfo,
                                  f->LabelBargraf,
                                  f->Panel1,
                                  f->Label11,
                                  f->Label12,
                                  f->Label13,
                                  f->Image11,
                                  f->Image12,
                                  f->Image13,
                                  f->UploadTree,
                                  f->GradientLabel5,
                                  f->ProgressBarInfo4,
                                  f->LabelBargraf4,
                                  f->Panel4};
    for (QWidget* w : described)
        SetTopic(w, value);
}

// Writes to the bar and text of the page now shown. ProgressBarInfo3, the second bar of the backup
// page, is not reached from here but through SetBarOf.
void TFormORVNETinfo::SetBar(int position, int maximum, const QString& text) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    QProgressBar* bar = f->ProgressBarInfo;
    QLabel* label = f->LabelBargraf;
    if (f->Notebook->currentWidget() == f->PageBackupAll) {
        bar = f->ProgressBarInfo2;
        label = f->LabelBargraf2;
    } else if (f->Notebook->currentWidget() == f->PageUpload) {
        bar = f->ProgressBarInfo4;
        label = f->LabelBargraf4;
    } else if (f->Notebook->currentWidget() == f->PageUploadCfg) {
        bar = f->ProgressBarInfo5;
        label = f->LabelBargraf5;
    }
    // A maximum of 0 or less makes the bar endless and skips the position. Otherwise the position
    // is kept in range: 120 of 100 is shown as 100.
    bar->setRange(0, std::max(0, maximum));
    if (maximum > 0)
        bar->setValue(std::clamp(position, 0, maximum));
    label->setText(text);
}

// The label argument is a place in the array below, not a step number: 4 is Label12, while step 4
// is Label4. Numbers outside the array are ignored.
void TFormORVNETinfo::SetLabel(int label, const QString& text, bool enabled) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // The positions are what callers pass and what the exceptions below go by, so a new label
    // belongs at the end.
    QLabel* const labels[] = {f->Label1,  f->Label2,        f->Label3,        f->LabelBargraf, f->Label12,
                              f->Label13, f->LabelBargraf4, f->LabelBargraf2, f->Label10};
    if (label < 0 || label >= int(std::size(labels)))
        return;
    labels[label]->setText(CaptionText(text));
    // The bars' texts and the backup's step line keep their colours: only the caption changes.
    if (label != 3 && label != 6 && label != 7 && label != 8) {
        labels[label]->show();
        SetColor(labels[label], enabled ? QColor(Qt::black) : kSilver);
    }
}

// Addresses a bar by number whichever page is shown, unlike SetBar. Number 1 and other unknown
// numbers are ignored.
void TFormORVNETinfo::SetBarOf(int bar, int position, int maximum, bool endless) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    QProgressBar* b = nullptr;
    switch (bar) {
    case 0:
        b = f->ProgressBarInfo;
        break;
    case 2:
        b = f->ProgressBarInfo2;
        break;
    case 3:
        b = f->ProgressBarInfo3;
        break;
    case 4:
        b = f->ProgressBarInfo4;
        break;
    case 5:
        b = f->ProgressBarInfo5;
        break;
    default:
        return;
    }
    if (endless) {
        b->setRange(0, 0);
        return;
    }
    // A bar with nothing to count is empty; only an endless one runs without a position.
    b->setRange(0, std::max(1, maximum));
    // With a maximum of 0 the range became 0 to 1 and the value 0, an empty bar rather than a busy
    // one. Position 7 of 5 is shown as 5.
    b->setValue(maximum > 0 ? std::clamp(position, 0, maximum) : 0);
}

// Changes the behaviour along with the text: OK, Cancel and Close make the button close the
// dialog, Stop makes it a quiet abort, and other captions a full one. It also brings back a hidden
// or disabled button.
void TFormORVNETinfo::SetAbortCaption(const QString& caption) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    QWidget* page = f->Notebook->currentWidget();
    QPushButton* b = page == f->PageBackupAll   ? f->ButtonAbort2
                     : page == f->PageUpload    ? f->ButtonAbort3
                     : page == f->PageUploadCfg ? f->ButtonAbort5
                     : page == f->PageRestore   ? f->ButtonAbort6
                                                : f->ButtonAbort;
    b->setText(caption);
    b->setEnabled(true);
    b->show();
}

// Replaces the whole list on each call, so rows not passed again are gone.
void TFormORVNETinfo::FillUploadTree(const QList<TUploadRow>& rows) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // Cells carry HTML with pictures of the image list; the tree shows their text.
    const auto plain = [](QString html) {
        // A cell of <img src="12"> followed by " OK" leaves "OK"; the number 12 is read separately
        // below and becomes the cell's icon.
        html.remove(QRegularExpression(QStringLiteral("<img[^>]*>")));
        html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        // Deletes the word wherever it is left after the tags are gone, then the blanks around the
        // text.
        return html.remove(QStringLiteral("html")).trimmed();
    };
    const QSignalBlocker block(f->UploadTree);
    f->UploadTree->clear();
    for (const TUploadRow& r : rows) {
        // Result rows carry no check box: nothing is picked from them.
        auto* item = new QTreeWidgetItem(f->UploadTree);
        // A new tree item can be checked by default. Taking the flag away also makes
        // ToggleCheckAll and the space key pass over these rows.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setText(0, QString::number(r.Address));
        // Pads to at least four digits but does not cut: 0x1A gives 001A, while 0x8100ABCD is
        // shown in full.
        item->setText(1, QString::asprintf("%04X", uint32_t(r.MID)));
        for (int c = 0; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
        item->setText(2, plain(r.HWPID));
        for (const auto& [column, cell] : {std::pair{3, r.Verify}, std::pair{4, r.Load}}) {
            const QRegularExpressionMatch image =
                QRegularExpression(QStringLiteral("<img src=\"(\\d+)\">")).match(cell);
            if (image.hasMatch())
                item->setIcon(column, QIcon(MenuImage(image.captured(1).toInt())));
            item->setText(column, plain(cell));
        }
        // A rich-text hint breaks its lines at <br>, not at a carriage return.
        item->setToolTip(0, QString(r.Hint).replace(QLatin1Char('\r'), QStringLiteral("<br>")));
    }
}

// Lists a prebonded node once for each MID; a repeated MID is dropped, even with another device or
// other user data. The entry and its row are added together, so an index means the same node in
// FPrebonded and in the tree. Sorting the tree would break that.
void TFormORVNETinfo::AddPrebonded(int32_t device, uint32_t mid, uint32_t userData) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    for (const TPrebondedEntry& p : std::as_const(f->FPrebonded))
        if (p.MID == mid)
            return;
    f->FPrebonded.append({device, mid, userData, 254});
    // The mask leaves out bit 7 before comparing: 0x0380 becomes 0x0300 and counts as newer,
    // 0x0280 becomes 0x0200 and does not.
    const bool newer = CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x300;
    auto* row = new QTreeWidgetItem(f->PrebondedTree);
    row->setIcon(0, QIcon(MenuImage(148)));
    row->setText(0, QStringLiteral("  254"));
    row->setText(1, QString::number(device));
    row->setText(2, QString::asprintf("%08X", mid));
    // For newer versions the full 32 bits are shown, otherwise the low 16: 0x12345678 appears as
    // 12345678 or as 5678.
    row->setText(3,
                 newer ? QString::asprintf("%08X", userData) : QString::asprintf("%04X", userData & 0xFFFF));
    for (int c = 1; c <= 3; ++c)
        row->setTextAlignment(c, Qt::AlignCenter);
}

int TFormORVNETinfo::PrebondedCount() {
    return FormORVNETinfo ? int(FormORVNETinfo->FPrebonded.size()) : 0;
}

// The wider result keeps -1, meaning no such entry, apart from the MID 0xFFFFFFFF, which comes
// back as 4294967295.
int64_t TFormORVNETinfo::GetPrebondedMID(int index) {
    if (!FormORVNETinfo || index < 0 || index >= FormORVNETinfo->FPrebonded.size())
        return -1;
    return FormORVNETinfo->FPrebonded[index].MID;
}

void TFormORVNETinfo::SetPrebondedRow(int index, const QString& text, int imageIndex) {
    if (!FormORVNETinfo)
        return;
    // An index beyond the list gives no item and is ignored. The two blanks match the first text
    // written by AddPrebonded.
    if (QTreeWidgetItem* row = FormORVNETinfo->PrebondedTree->topLevelItem(index)) {
        row->setIcon(0, QIcon(MenuImage(imageIndex)));
        row->setText(0, QStringLiteral("  ") + text);
    }
}

namespace {
// Rows without a check box report unchecked, so they do not count.
bool AnyChecked(const QTreeWidget* tree) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            return true;
    return false;
}
} // namespace

void TFormORVNETinfo::AddBackupItem(int address, const QString& mid) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // The pass lists the node; only the user's check, once the pass has ended, offers Try Selected.
    const QSignalBlocker block(f->BackupTree);
    // Adds without looking for the address first; rows start checked, so a retry takes a listed
    // node unless the user clears it.
    auto* row = new QTreeWidgetItem(f->BackupTree);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
    row->setText(0, address == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node"));
    row->setText(1, QString::number(address));
    row->setText(2, mid);
    // The address is kept as data on the first column, where RemoveBackupItem and
    // CheckedBackupItems look for it, independent of the texts shown.
    row->setData(0, Qt::UserRole, address);
    f->BackupTree->setCurrentItem(row);
}

void TFormORVNETinfo::RemoveBackupItem(int address) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // Runs from the end because taking out a row moves the following ones up; going forwards would
    // skip the next row. A row taken from the tree belongs to the caller, hence the delete.
    for (int i = f->BackupTree->topLevelItemCount() - 1; i >= 0; --i)
        if (f->BackupTree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == address)
            delete f->BackupTree->takeTopLevelItem(i);
}

QList<int> TFormORVNETinfo::CheckedBackupItems() {
    QList<int> checked;
    if (TFormORVNETinfo* f = FormORVNETinfo)
        for (int i = 0; i < f->BackupTree->topLevelItemCount(); ++i)
            if (f->BackupTree->topLevelItem(i)->checkState(0) == Qt::Checked)
                checked << f->BackupTree->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    return checked;
}

// Leaves the current page's bar empty and at rest, also when it was endless. Its text stays.
void TFormORVNETinfo::StopBar() {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    QWidget* page = f->Notebook->currentWidget();
    QProgressBar* b = page == f->PageBackupAll   ? f->ProgressBarInfo2
                      : page == f->PageUpload    ? f->ProgressBarInfo4
                      : page == f->PageUploadCfg ? f->ProgressBarInfo5
                                                 : f->ProgressBarInfo;
    b->setRange(0, 100);
    b->setValue(0);
}

bool TFormORVNETinfo::IsBackupChecked() {
    return FormORVNETinfo && AnyChecked(FormORVNETinfo->BackupTree);
}

bool TFormORVNETinfo::IsUploadCfgChecked() {
    return FormORVNETinfo && AnyChecked(FormORVNETinfo->UploadCfgTree);
}

void TFormORVNETinfo::FillUploadCfgTree(const QList<TConfigUploadRow>& rows) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    {
        // Without the block each text and check state set below would emit itemChanged and
        // recompute the button; that is done once at the end instead.
        const QSignalBlocker block(f->UploadCfgTree);
        f->UploadCfgTree->setUpdatesEnabled(false);
        f->UploadCfgTree->clear();
        for (const TConfigUploadRow& r : rows) {
            auto* item = new QTreeWidgetItem(f->UploadCfgTree);
            item->setData(0, Qt::UserRole, int(r.Address));
            item->setText(0, QStringLiteral("Node"));
            item->setText(1, QString::number(r.Address));
            item->setText(2, QString::asprintf("%04X", uint32_t(r.MID)));
            for (int c = 1; c < 4; ++c)
                item->setTextAlignment(c, Qt::AlignCenter);
            const QRegularExpressionMatch image =
                QRegularExpression(QStringLiteral("<img src=\"(\\d+)\">")).match(r.Upload);
            // A cell with a picture number shows just the picture; any other cell shows its text
            // as it came.
            if (image.hasMatch())
                item->setIcon(3, QIcon(MenuImage(image.captured(1).toInt())));
            else
                item->setText(3, r.Upload);
            if (r.CheckBox) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
            } else {
                // Leaves the row without a check box, so it cannot be picked for another try.
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            }
        }
        f->UploadCfgTree->setUpdatesEnabled(true);
    }
    f->UploadCfgTree->setEnabled(true);
    f->UploadCfgTree->repaint();
    // Set by hand because the signals were blocked while the rows were filled in.
    f->ButtonTrySelected5->setEnabled(IsUploadCfgChecked());
}

QList<int> TFormORVNETinfo::CheckedUploadCfgRows() {
    QList<int> addresses;
    if (!FormORVNETinfo)
        return addresses;
    const QTreeWidget* tree = FormORVNETinfo->UploadCfgTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        // Returns addresses in the order of the tree, and only from rows that offer a check box.
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked)
            addresses << item->data(0, Qt::UserRole).toInt();
    }
    return addresses;
}

void TFormORVNETinfo::SetUploadCfgRunning(bool running) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    f->LabelBargraf5->setText(running ? QStringLiteral("Uploading data") : QString());
    if (running) {
        Endless(f->ProgressBarInfo5);
    } else {
        f->ProgressBarInfo5->setRange(0, 100);
        f->ProgressBarInfo5->setValue(0);
    }
}

// Decides by caption. OK, Cancel and Close drop the answers and hide the dialog; Stop only
// requests the abort; other captions also show and log it. An abort does not close the dialog: the
// operation has to notice the flag and do that.
void TFormORVNETinfo::ButtonAbortClick(const QString& caption) {
    MeshKRO.ScanStop = false;
    if (caption == QLatin1String("OK") || caption == QLatin1String("Cancel") ||
        caption == QLatin1String("Close")) {
        // Closing counts as a no, so a decision left from an earlier step is not taken for
        // consent.
        ProgressDecision = false;
        ProgressRestore = false;
        NetworkDialogWait = false;
        if (!(ConfigEditorOpen && ConfigEditorOpen()))
            hide();
        return;
    }
    MeshKRO.Abort = true;
    // A request the transports are waiting on ends too.
    if (OnTransportAbort)
        OnTransportAbort(true);
    // For Stop the bar text, the log and the step's colour stay as they are.
    if (caption == QLatin1String("Stop"))
        return;
    // Written on four pages without asking which is shown, since the others are not visible.
    for (QLabel* l : {LabelBargraf, LabelBargraf2, LabelBargraf4, LabelBargraf5})
        l->setText(QStringLiteral("Abort in progress. Wait, please."));
    // The log text depends on how the first line begins, so a change of the "KRO Service Mode"
    // caption in ShowProgress has to be made here as well.
    AddLog(
        Label1->text().startsWith(QLatin1String("KRO Service Mode"))
            ? QStringLiteral("<FONT color=\"#D20000\">KSM service mode: Communication aborted</FONT>")
            : QStringLiteral("<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>"));
    // Each number listed must be known to StepImage and StepLabel, because both results are used
    // without a test. Step 4 is left out and keeps its look on an abort.
    static const int marked[] = {1, 2, 3, 10, 11, 12, 13, 14};
    if (std::find(std::begin(marked), std::end(marked), FStep) != std::end(marked)) {
        StepImage(FStep)->clear();
        SetColor(StepLabel(FStep), kAborted);
    }
}

void TFormORVNETinfo::SortStringGridMID(int column) {
    QHeaderView* header = StringGridMID->horizontalHeader();
    // The header's indicator is the memory of the last sort: a second click on an ascending column
    // turns it around, and any other click starts ascending.
    const Qt::SortOrder order = header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    const auto number = [column](const QTableWidgetItem* item) -> qint64 {
        bool ok = false;
        const QString text = item ? item->text().trimmed() : QString();
        // Compares values, not texts: address 9 comes before 10, and MID "0A" counts as 10. Text
        // that is not a number, or does not fit, becomes -1 and comes first in ascending order.
        const qint64 v = column == 1 ? qint64(text.toUInt(&ok, 16)) : qint64(text.toInt(&ok));
        return ok ? v : -1;
    };
    // Takes the items out so that whole rows move together. The table does not own them in the
    // meantime, so each has to be put back below.
    QList<QList<QTableWidgetItem*>> rows;
    for (int r = 0; r < StringGridMID->rowCount(); ++r) {
        QList<QTableWidgetItem*> row;
        for (int c = 0; c < StringGridMID->columnCount(); ++c)
            row << StringGridMID->takeItem(r, c);
        rows << row;
    }
    // Rows with equal values keep their order. For descending order the operands are swapped
    // rather than the result negated, since the sort requires that equal rows compare as false
    // both ways.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return order == Qt::AscendingOrder ? number(a.value(column)) < number(b.value(column))
                                           : number(b.value(column)) < number(a.value(column));
    });
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            StringGridMID->setItem(r, c, rows[r][c]);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
}

// The dialog is hidden after either answer; the operation tells the two apart by ProgressDecision,
// which is true only for the result 1.
void TFormORVNETinfo::ButtonSaveClick() {
    ProgressDecision =
        InfoShow(0, mtConfirmation, QStringLiteral("The backup is incomplete.\r\nSave anyway?"), cbYesNo, 360,
                 1) == 1;
    hide();
}

void TFormORVNETinfo::ButtonTrySelectedClick() {
    // During the retry the button must abort again; afterwards it becomes Cancel, which closes
    // without saving.
    ButtonAbort2->setText(QStringLiteral("Abort"));
    // Locked during the retry, so that no second one can be started and the checked rows stay as
    // they were picked.
    ButtonTrySelected->setEnabled(false);
    ButtonSave->setEnabled(false);
    BackupTree->setEnabled(false);
    // A retry that lost the coordinator or was aborted closes (frees) this dialog itself.
    const QPointer<TFormORVNETinfo> self(this);
    // Without a hook nothing counts as left, and the dialog is hidden.
    const int left = OnTryBackupSelected ? OnTryBackupSelected() : 0;
    if (!self)
        return;
    if (left <= 0) {
        hide();
        return;
    }
    // Some nodes are still missing, so the user may pick again, save what there is, or cancel.
    BackupTree->setEnabled(true);
    BackupTree->update();
    ButtonAbort2->setText(QStringLiteral("Cancel"));
    ButtonSave->setEnabled(true);
    ButtonTrySelected->setEnabled(IsBackupChecked());
}

void TFormORVNETinfo::ToggleCheckAll(QTreeWidget* tree, bool treeArea) {
    // Goes by the state stored in the header, not by the rows: if the user has checked each row by
    // hand, the first click still means check all and only changes the picture.
    const bool wasAll = tree->headerItem()->data(0, Qt::UserRole).toInt() == kAllChecked;
    const int image = wasAll ? kAllUnchecked : kAllChecked;
    tree->headerItem()->setData(0, Qt::UserRole, image);
    tree->headerItem()->setIcon(0, QIcon(MenuImage(image)));
    const QSignalBlocker block(tree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        // Giving such a row a check state would make a check box appear on it.
        if ((tree == UploadCfgTree || tree == UploadTree) && !(row->flags() & Qt::ItemIsUserCheckable))
            continue;
        row->setCheckState(0, wasAll ? Qt::Unchecked : Qt::Checked);
    }
    // The rows' signals were blocked, so the button is set here. For the configuration tree a
    // click in the header looks at the rows, as some may have no check box.
    if (tree == BackupTree)
        ButtonTrySelected->setEnabled(!wasAll);
    else if (tree == UploadCfgTree)
        ButtonTrySelected5->setEnabled(treeArea ? !wasAll : IsUploadCfgChecked());
}

// Sees the events of the dialog's controls before they do; returning true keeps an event from its
// control. The order of the tests counts: keys are handled before the trees see them, and a help
// pick before the click could toggle a check box.
bool TFormORVNETinfo::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends these two when a widget itself is shown or hidden, even while the dialog is not yet
    // visible, so the pictures are already right when it appears.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (int step : {1, 2, 3, 4, 10, 11, 12, 13, 14})
            if (StepLabel(step) == watched)
                StepImage(step)->setVisible(event->type() == QEvent::ShowToParent);
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && FormKeyPress(*static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (qobject_cast<QAbstractButton*>(watched)) {
            if (event->type() == QEvent::Enter)
                ButtonMouseEnter();
            else
                ButtonMouseLeave();
        }
        return QDialog::eventFilter(watched, event);
    }
    // A help pick on one of the operation's trees: the tree opens the operation's topic and does
    // nothing else with that click.
    const bool pick =
        event->type() == QEvent::WhatsThis || (event->type() == QEvent::MouseButtonPress &&
                                               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
    // The type test makes the cast valid, and the pending flag limits this to one pick.
    if (pick && InfoTreeHelpPending && watched->isWidgetType() &&
        IsInfoTree(static_cast<QWidget*>(watched))) {
        InfoTreeHelpPending = false;
        HelpMode = false;
        // Only a pick that came through Qt's own help mode has that mode to leave; a plain left
        // click does not.
        if (event->type() == QEvent::WhatsThis) {
            event->accept();
            QWhatsThis::leaveWhatsThisMode();
        }
        if (OnHelpTopic)
            OnHelpTopic(FHelpContext);
        return true;
    }
    for (QTreeWidget* tree : {BackupTree, UploadTree, UploadCfgTree}) {
        if (event->type() == QEvent::MouseButtonPress && watched == tree->header()->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(event);
            // The check-all image sits in the first header section's corner.
            if (m->button() == Qt::LeftButton && m->position().x() < 25 && m->position().y() < 25) {
                ToggleCheckAll(tree);
                return true;
            }
        }
        // The configuration upload's tree also takes the corner of its rows' area; the row under
        // it then gets no click of its own, so the whole click is kept from the tree.
        const bool mouse = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonRelease ||
                           event->type() == QEvent::MouseButtonDblClick;
        if (mouse && tree == UploadCfgTree && watched == tree->viewport()) {
            const auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton && m->position().x() < 25 && m->position().y() < 25) {
                // Toggles on the press alone; the release and the double click are swallowed, so
                // one click does not switch twice.
                if (event->type() == QEvent::MouseButtonPress)
                    ToggleCheckAll(tree, true);
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && watched == tree &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            // The space key is handled completely here and kept from the tree, whose own handling
            // would switch the box back. On a row without a check box it does nothing.
            QTreeWidgetItem* row = tree->currentItem();
            if (row && (row->flags() & Qt::ItemIsUserCheckable)) {
                row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                if (tree == BackupTree)
                    ButtonTrySelected->setEnabled(IsBackupChecked());
                else if (tree == UploadCfgTree)
                    ButtonTrySelected5->setEnabled(IsUploadCfgChecked());
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Runs each time the dialog becomes visible and prepares a fresh operation, so an abort has to be
// requested after this point to count.
void TFormORVNETinfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (MainWindow) {
        const QRect m = MainWindow->frameGeometry();
        // Centres on the main window: with its left edge at 100 and widths of 1000 and 400, the
        // dialog is placed at 400. This needs the final size, which is why the layout is activated
        // before showing.
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    MeshKRO.Abort = false;
    if (OnTransportAbort)
        OnTransportAbort(false);
    if (OnFrameEnabled)
        OnFrameEnabled(false);
    // With the focus on No, the space key does not confirm the restore by accident.
    if (Notebook->currentWidget() == PageKSM)
        ButtonNo->setFocus();
}

void TFormORVNETinfo::keyPressEvent(QKeyEvent* event) {
    // Reached when the dialog itself has the focus; keys pressed in a control were already offered
    // to FormKeyPress by eventFilter.
    if (!FormKeyPress(*event))
        QDialog::keyPressEvent(event);
}

// Returns true when the key was used up and must go no further. It is called for the controls and
// for the dialog alike, so both treat Enter and Esc the same way.
bool TFormORVNETinfo::FormKeyPress(const QKeyEvent& event) {
    // Alt+F4 and the keys that would close a dialog are the dialog's own.
    if (event.key() == Qt::Key_F4 && (event.modifiers() & Qt::AltModifier))
        return true;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter && event.key() != Qt::Key_Escape)
        return false;
    // On these two pages the keys abort as long as the button still stands for an abort. Once it
    // reads OK or Cancel, the operation is over or waiting, and the keys close instead.
    const bool abortORVNET =
        Notebook->currentWidget() == PageORVNET && ButtonAbort->text() != QLatin1String("OK");
    const bool abortBackup =
        Notebook->currentWidget() == PageBackupAll && ButtonAbort2->text() != QLatin1String("Cancel");
    if (abortORVNET || abortBackup) {
        // The keyboard abort always takes the full path, also while the button reads "Stop".
        ButtonAbortClick(QStringLiteral("Abort"));
        return true;
    }
    // The remaining pages, the uploads and the backup choice included, are closed by the key
    // without setting an abort. The restore question has to end through done, so that exec returns
    // a rejection.
    ProgressDecision = false;
    if (Notebook->currentWidget() == PageKSM)
        done(QDialog::Rejected);
    else
        hide();
    return true;
}

void TFormORVNETinfo::closeEvent(QCloseEvent* event) {
    // Only the buttons, Enter, Esc and the operation close the dialog.
    if (!FClosing)
        event->ignore();
}
