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
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QWhatsThis>

#include <algorithm>

TFormORVNETinfo* FormORVNETinfo = nullptr;

std::function<void(bool)> TFormORVNETinfo::OnFrameEnabled;
std::function<bool()> TFormORVNETinfo::ConfigEditorOpen;
std::function<int()> TFormORVNETinfo::OnTryBackupSelected;
std::function<void()> TFormORVNETinfo::OnTryUploadCfgSelected;
std::function<void(int)> TFormORVNETinfo::OnHelpTopic;
std::function<void(bool)> TFormORVNETinfo::OnTransportAbort;
bool TFormORVNETinfo::ProgressDecision = false;
bool TFormORVNETinfo::ProgressRestore = false;
bool TFormORVNETinfo::HelpMode = false;
bool TFormORVNETinfo::InfoTreeHelpPending = false;
std::function<uint32_t()> TFormORVNETinfo::ServiceModeMID;

namespace {

QWidget* NetworkDock = nullptr;
QWidget* MainWindow = nullptr;
TMIDScanList* MIDScanTree = nullptr;

const QColor kHighlight(0x1C, 0x7C, 0xD8);
const QColor kAborted(0xEA, 0x46, 0x1B);
const QColor kSilver(0xC0, 0xC0, 0xC0);
constexpr int kInProgress = 151;
constexpr int kAllChecked = 5;
constexpr int kAllUnchecked = 6;

void SetColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QLabel* Caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 340) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 17);
    return l;
}

QLabel* StepPicture(QWidget* parent, const char* name, int x, int y) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, 16, 16);
    return l;
}

QProgressBar* Bar(QWidget* parent, const char* name, int x, int y, int w) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setTextVisible(false);
    b->setGeometry(x, y, w, 14);
    return b;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, y, 75, 25);
    return b;
}

QTreeWidget* Tree(QWidget* parent, const char* name, const QStringList& columns, bool checkCorner) {
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHeaderLabels(columns);
    t->setRootIsDecorated(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setUniformRowHeights(true);
    if (checkCorner)
        t->headerItem()->setIcon(0, QIcon(MenuImage(kAllUnchecked)));
    t->headerItem()->setData(0, Qt::UserRole, kAllUnchecked);
    return t;
}

// The hints of a list's column headings, one a column.
void SetHeaderHints(QTreeWidget* tree, const QStringList& hints) {
    for (int column = 0; column < hints.size(); ++column)
        tree->headerItem()->setToolTip(column, hints[column]);
}

QWidget* WhitePanel(QWidget* parent, const char* name, int height) {
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    TintPanel(p, 0xFFFFFF);
    p->setGeometry(4, 4, 381, height);
    return p;
}

void SetPicture(QLabel* image, int index) {
    image->setPixmap(MenuImage(index));
}

// The channel suffix of the service tool's texts.
QString ChannelSuffix() {
    if (!CurrentProject || CurrentProject->RAKT.Version <= 18)
        return QString();
    return QStringLiteral(" - Channel ") + QString::number(CurrentProject->RAKT.KSM.Channel);
}

void BringApplicationForward(QWidget* dialog) {
    if (!QApplication::activeWindow() && MainWindow) {
        if (MainWindow->isMinimized())
            MainWindow->showNormal();
        MainWindow->raise();
        MainWindow->activateWindow();
    }
    Q_UNUSED(dialog);
}

void Endless(QProgressBar* bar) {
    bar->setRange(0, 0);
}

// The help topic a control carries (the context-help pick reads it).
void SetTopic(QWidget* w, int topic) {
    w->setProperty("HelpContext", topic);
}

// The design topic of a page and of every control on it.
void SetPageTopic(QWidget* page, int topic) {
    SetTopic(page, topic);
    for (QWidget* w : page->findChildren<QWidget*>())
        SetTopic(w, topic);
}

QToolButton* HelpButton(QWidget* parent, const char* name, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("?"));
    b->setToolTip(QStringLiteral("What is this"));
    b->setGeometry(x, y, 24, 24);
    return b;
}

} // namespace

void TFormORVNETinfo::SetWindows(QWidget* networkDock, QWidget* mainWindow) {
    NetworkDock = networkDock;
    MainWindow = mainWindow;
}

void TFormORVNETinfo::SetMIDScanTree(TMIDScanList* list) {
    MIDScanTree = list;
}

void TFormORVNETinfo::AddScannedMID(const QString& mid, bool connected) {
    static const std::vector<TLogKSMData> none;
    if (MIDScanTree)
        ::AddScannedMID(*MIDScanTree, CurrentProject ? CurrentProject->RAKT.KSM.LogData : none, mid,
                        connected);
}

int TFormORVNETinfo::CountMIDInLog(const QString& mid) {
    return CurrentProject ? ::CountMIDInLog(CurrentProject->RAKT.KSM.LogData, mid) : 0;
}

void TFormORVNETinfo::MarkConnectedMID() {
    if (MIDScanTree && CurrentProject)
        ::MarkConnectedMID(*MIDScanTree, CurrentProject->RAKT.KSM.LogData);
}

QString TFormORVNETinfo::ChooseBackupEntry(const QList<QPair<QString, QString>>& rows,
                                           const QString& selected, bool& confirmed) {
    ShowProgress(13);
    TFormORVNETinfo* f = FormORVNETinfo;
    ProgressRestore = false;
    confirmed = false;
    f->StringGridMID->clearContents();
    f->StringGridMID->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        auto* address = new QTableWidgetItem(rows[r].first);
        address->setData(Qt::UserRole, r);
        f->StringGridMID->setItem(r, 0, address);
        f->StringGridMID->setItem(r, 1, new QTableWidgetItem(rows[r].second));
        if (rows[r].second.compare(selected, Qt::CaseInsensitive) == 0)
            f->StringGridMID->selectRow(r);
    }
    f->ButtonRestore->setEnabled(!f->StringGridMID->selectedItems().isEmpty());
    while (FormORVNETinfo == f && f->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    QString chosen;
    if (FormORVNETinfo == f && ProgressRestore) {
        const int row = f->StringGridMID->currentRow();
        if (row >= 0 && f->StringGridMID->item(row, 1))
            chosen = f->StringGridMID->item(row, 1)->text();
        confirmed = !chosen.isEmpty();
    }
    CloseProgress();
    return chosen;
}

bool TFormORVNETinfo::IsInfoTree(const QWidget* widget) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f || !widget)
        return false;
    for (const QTreeWidget* t : {f->PrebondedTree, f->UploadTree, f->UploadCfgTree})
        if (t == widget || t->isAncestorOf(widget))
            return true;
    return false;
}

void TFormORVNETinfo::AdvToolBarButton1Click() {
    // The main window's context-help mode takes the next click; the help cursor shows it.
    HelpMode = true;
    QWhatsThis::enterWhatsThisMode();
}

namespace {
bool InHelpPick() {
    return TFormORVNETinfo::HelpMode || QWhatsThis::inWhatsThisMode();
}
} // namespace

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
    if (MeshKRO.ScanStop.load() || InHelpPick())
        return;
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(FSavedCursor);
}

TFormORVNETinfo::TFormORVNETinfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormORVNETinfo"));
    setWindowTitle(QStringLiteral("Communication in Progress"));
    TintPanel(this, 0x293955);
    resize(389, 279);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    Notebook->setGeometry(0, 0, 440, 400);
    const auto page = [this](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        Notebook->addWidget(w);
        return w;
    };

    // Every operation with step lines.
    PageORVNET = page("ORVNET");
    Panel1 = WhitePanel(PageORVNET, "Panel1", 105);
    Image1 = StepPicture(Panel1, "Image1", 10, 8);
    Label1 = Caption(Panel1, "Label1", QString(), 32, 8);
    Image2 = StepPicture(Panel1, "Image2", 10, 26);
    Label2 = Caption(Panel1, "Label2", QString(), 32, 26);
    Image3 = StepPicture(Panel1, "Image3", 10, 44);
    Label3 = Caption(Panel1, "Label3", QString(), 32, 44);
    Image4 = StepPicture(Panel1, "Image4", 10, 62);
    Label4 = Caption(Panel1, "Label4", QString(), 32, 62);
    GradientLabel1 = new QLabel(Panel1);
    GradientLabel1->setObjectName(QStringLiteral("GradientLabel1"));
    GradientLabel1->setFrameShape(QFrame::HLine);
    GradientLabel1->setGeometry(8, 45, 365, 3);
    ProgressBarInfo = Bar(Panel1, "ProgressBarInfo", 10, 65, 361);
    LabelBargraf = Caption(Panel1, "LabelBargraf", QString(), 10, 81, 361);
    PrebondedTree = Tree(Panel1, "PrebondedTree",
                         {QStringLiteral("Addr"), QStringLiteral("Device"), QStringLiteral("MID"),
                          QStringLiteral("User Data")},
                         false);
    PrebondedTree->setGeometry(10, 70, 361, 100);
    // The address (with the row's picture) is the tree's main column; it is shown last.
    PrebondedTree->header()->moveSection(0, 3);
    SetHeaderHints(PrebondedTree, {QStringLiteral("Address assigned to new Node."),
                                   QStringLiteral("Address of the Device which arranged bonding."),
                                   QStringLiteral("Module ID obtained from prebonded Node."),
                                   QStringLiteral("Bonding user data")});
    ButtonAbort = Button(PageORVNET, "ButtonAbort", QStringLiteral("Abort"), 310, 114);
    AdvToolBarButton1 = HelpButton(PageORVNET, "AdvToolBarButton1", 8, 110);

    // The restore confirmation.
    PageKSM = page("KSM");
    Panel2 = WhitePanel(PageKSM, "Panel2", 81);
    LabelQuestion = Caption(Panel2, "LabelQuestion", QString(), 60, 30, 300);
    ButtonYes = Button(PageKSM, "ButtonYes", QStringLiteral("Yes"), 226, 90);
    ButtonNo = Button(PageKSM, "ButtonNo", QStringLiteral("No"), 310, 90);

    // Network backup.
    PageBackupAll = page("BackupAll");
    auto* panel3 = WhitePanel(PageBackupAll, "Panel3", 270);
    Image10 = StepPicture(panel3, "Image10", 10, 8);
    Label10 = Caption(panel3, "Label10", QStringLiteral("Backup"), 32, 8);
    BackupTree = Tree(panel3, "BackupTree",
                      {QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("MID")}, true);
    BackupTree->setToolTip(QStringLiteral("Inaccessible Nodes"));
    SetHeaderHints(BackupTree, {QStringLiteral("Select / unselect all Nodes"),
                                QStringLiteral("Address of inaccessible Node."),
                                QStringLiteral("Module ID of inaccessible Node.")});
    BackupTree->setGeometry(10, 30, 361, 160);
    ProgressBarInfo3 = Bar(panel3, "ProgressBarInfo3", 10, 200, 361);
    ProgressBarInfo2 = Bar(panel3, "ProgressBarInfo2", 10, 220, 361);
    LabelBargraf2 = Caption(panel3, "LabelBargraf2", QString(), 10, 236, 361);
    ButtonTrySelected = Button(PageBackupAll, "ButtonTrySelected", QStringLiteral("Try Selected"), 142, 280);
    ButtonTrySelected->setToolTip(QStringLiteral("Try to backup selected nodes"));
    ButtonTrySelected->setEnabled(false);
    ButtonSave = Button(PageBackupAll, "ButtonSave", QStringLiteral("Save"), 226, 280);
    ButtonSave->setEnabled(false);
    ButtonAbort2 = Button(PageBackupAll, "ButtonAbort2", QStringLiteral("Abort"), 310, 280);
    AdvToolBarButton2 = HelpButton(PageBackupAll, "AdvToolBarButton2", 8, 280);

    // Network code upload and OS change.
    PageUpload = page("Upload");
    auto* panel4 = WhitePanel(PageUpload, "Panel4", 350);
    panel4->resize(432, 350);
    Panel4 = panel4;
    Image11 = StepPicture(panel4, "Image11", 10, 8);
    Label11 = Caption(panel4, "Label11",
                      QStringLiteral("Checking CustomKroHandler-ChangeORVAOS presence\r\n()"), 32, 8, 390);
    Image12 = StepPicture(panel4, "Image12", 10, 40);
    Label12 = Caption(panel4, "Label12", QStringLiteral("Verifying checksum of external EEPROM content"), 32,
                      40, 390);
    Image13 = StepPicture(panel4, "Image13", 10, 62);
    Label13 = Caption(panel4, "Label13", QStringLiteral("Load code from external EEPROM to Flash\r\n()"), 32,
                      62, 390);
    UploadTree = Tree(panel4, "UploadTree",
                      {QStringLiteral("Address"), QStringLiteral("MID"), QStringLiteral("HWPID"),
                       QStringLiteral("Verify"), QStringLiteral("Load")},
                      true);
    UploadTree->setGeometry(10, 110, 412, 166);
    GradientLabel5 = new QLabel(panel4);
    GradientLabel5->setObjectName(QStringLiteral("GradientLabel5"));
    GradientLabel5->setFrameShape(QFrame::HLine);
    GradientLabel5->setGeometry(8, 282, 416, 3);
    ProgressBarInfo4 = Bar(panel4, "ProgressBarInfo4", 10, 290, 412);
    LabelBargraf4 = Caption(panel4, "LabelBargraf4", QString(), 10, 306, 412);
    ButtonNext = Button(PageUpload, "ButtonNext", QStringLiteral("Next"), 276, 360);
    ButtonNext->setEnabled(false);
    ButtonAbort3 = Button(PageUpload, "ButtonAbort3", QStringLiteral("Abort"), 360, 360);
    AdvToolBarButton3 = HelpButton(PageUpload, "AdvToolBarButton3", 8, 360);

    // Network TR configuration upload.
    PageUploadCfg = page("UploadCfg");
    auto* panel5 = WhitePanel(PageUploadCfg, "Panel5", 270);
    Image7 = StepPicture(panel5, "Image7", 10, 8);
    Label7 = Caption(panel5, "Label7", QStringLiteral("Uploading TR configuration"), 32, 8);
    UploadCfgTree = Tree(panel5, "UploadCfgTree",
                         {QStringLiteral("Device"), QStringLiteral("Address"), QStringLiteral("MID"),
                          QStringLiteral("Upload")},
                         true);
    UploadCfgTree->setGeometry(10, 30, 361, 190);
    ProgressBarInfo5 = Bar(panel5, "ProgressBarInfo5", 10, 230, 361);
    LabelBargraf5 = Caption(panel5, "LabelBargraf5", QString(), 10, 246, 361);
    ButtonTrySelected5 =
        Button(PageUploadCfg, "ButtonTrySelected5", QStringLiteral("Try Selected"), 226, 280);
    ButtonTrySelected5->setToolTip(QStringLiteral("Try to upload selected nodes"));
    ButtonTrySelected5->setEnabled(false);
    ButtonAbort5 = Button(PageUploadCfg, "ButtonAbort5", QStringLiteral("Abort"), 310, 280);
    AdvToolBarButton4 = HelpButton(PageUploadCfg, "AdvToolBarButton4", 8, 280);

    // Choice of one backup entry.
    PageRestore = page("Restore");
    auto* panel6 = WhitePanel(PageRestore, "Panel6", 265);
    Label9 = Caption(panel6, "Label9", QStringLiteral("Select the backup data"), 10, 8);
    StringGridMID = new QTableWidget(0, 2, panel6);
    StringGridMID->setObjectName(QStringLiteral("StringGridMID"));
    StringGridMID->setHorizontalHeaderLabels({QStringLiteral("Addr"), QStringLiteral("MID")});
    StringGridMID->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A header click sorts by number (addresses decimal, MIDs hexadecimal), not by text.
    StringGridMID->horizontalHeader()->setSectionsClickable(true);
    connect(StringGridMID->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SortStringGridMID(column); });
    StringGridMID->setGeometry(10, 30, 361, 225);
    ButtonRestore = Button(PageRestore, "ButtonRestore", QStringLiteral("Restore"), 226, 274);
    ButtonRestore->setEnabled(false);
    ButtonAbort6 = Button(PageRestore, "ButtonAbort6", QStringLiteral("Close"), 310, 274);

    for (QPushButton* b : {ButtonAbort, ButtonAbort2, ButtonAbort3, ButtonAbort5, ButtonAbort6})
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonAbortClick(b->text()); });
    connect(ButtonYes, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ButtonNo, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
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
    for (QTreeWidget* t : {PrebondedTree, BackupTree, UploadTree, UploadCfgTree}) {
        t->header()->viewport()->installEventFilter(this);
        t->viewport()->installEventFilter(this);
        t->installEventFilter(this);
    }

    // Help topics of the design; SetHelpContexts gives the operation's topic to the controls that
    // describe it.
    SetTopic(this, FHelpContext);
    SetPageTopic(PageORVNET, 221);
    SetPageTopic(PageKSM, 221);
    SetPageTopic(PageBackupAll, 257);
    SetPageTopic(PageUpload, 257);
    SetPageTopic(PageUploadCfg, 312);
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
    if (FormORVNETinfo == this)
        FormORVNETinfo = nullptr;
}

TFormORVNETinfo* TFormORVNETinfo::Create(bool uploadParent) {
    if (!FormORVNETinfo) {
        QWidget* parent = NetworkDock;
        if (uploadParent && NetworkDock && !NetworkDock->isWindow() && MainWindow)
            parent = NetworkDock->window() == MainWindow ? MainWindow : NetworkDock;
        if (!parent)
            parent = MainWindow;
        FormORVNETinfo = new TFormORVNETinfo(parent);
    }
    return FormORVNETinfo;
}

void TFormORVNETinfo::SelectPage(QWidget* page) {
    Notebook->setCurrentWidget(page);
}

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

void TFormORVNETinfo::ResetORVNETPage(bool selectPage) {
    if (selectPage)
        SelectPage(PageORVNET);
    Label1->clear();
    SetColor(Label1, Qt::black);
    GradientLabel1->move(GradientLabel1->x(), 45);
    for (QLabel* l : {Label2, Label3, Label4})
        l->hide();
    PrebondedTree->hide();
    for (QLabel* i : {Image1, Image2, Image3, Image4})
        i->clear();
    ProgressBarInfo->setRange(0, 100);
    ProgressBarInfo->setValue(0);
    ButtonAbort->setText(QStringLiteral("Abort"));
    ButtonAbort->setEnabled(true);
    ButtonAbort->show();
}

void TFormORVNETinfo::SetLayoutStandard() {
    ProgressBarInfo->move(ProgressBarInfo->x(), 65);
    LabelBargraf->move(LabelBargraf->x(), 81);
    Panel1->resize(Panel1->width(), 105);
    ButtonAbort->move(ButtonAbort->x(), 114);
    resize(width(), 174);
}

void TFormORVNETinfo::ShowNonModal(bool focusAbort) {
    BringApplicationForward(this);
    show();
    if (focusAbort && ButtonAbort->isVisible() && ButtonAbort->isEnabled())
        ButtonAbort->setFocus();
    // Painted before the operation's first blocking request.
    QCoreApplication::processEvents();
}

bool TFormORVNETinfo::ShowProgress(int kind) {
    TFormORVNETinfo* f = Create();
    // The upload's first step stays on the page the dialog shows.
    f->ResetORVNETPage(kind != 10);
    f->GradientLabel1->move(f->GradientLabel1->x(), 45);
    f->AdvToolBarButton1->hide();
    QString step;
    switch (kind) {
    case 1: {
        f->setWindowTitle(QStringLiteral("KRO Connecting"));
        Endless(f->ProgressBarInfo);
        f->LabelBargraf->setText(QStringLiteral("Waiting") + ChannelSuffix());
        step = QStringLiteral("KRO Service Mode");
        if (CurrentProject && CurrentProject->RAKT.KSM.SelectHiPacket) {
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
        f->BackupTree->setEnabled(false);
        break;
    case 9:
        f->setWindowTitle(QStringLiteral("KRO Scanning"));
        Endless(f->ProgressBarInfo);
        f->LabelBargraf->setText(QStringLiteral("Scanning") + ChannelSuffix());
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
    // Layouts of the kinds.
    switch (kind) {
    case 1:
    case 2:
    case 3:
    case 9:
        f->SetLayoutStandard();
        break;
    case 5:
    case 7:
        f->Panel2->resize(f->Panel2->width(), 81);
        f->ButtonYes->move(f->ButtonYes->x(), 90);
        f->ButtonNo->move(f->ButtonNo->x(), 90);
        f->resize(f->width(), 150);
        break;
    case 8:
        f->resize(f->width(), 315);
        break;
    case 10:
        f->Label2->show();
        f->Label3->show();
        f->GradientLabel1->setGeometry(f->GradientLabel1->x(), 89, 381, 3);
        f->ProgressBarInfo->move(88, 109);
        f->LabelBargraf->move(88, 125);
        f->Panel1->resize(f->Panel1->width(), 149);
        f->ButtonAbort->move(328, 158);
        f->resize(425, 218);
        break;
    case 11:
        f->Label2->show();
        f->Image2->show();
        f->GradientLabel1->setGeometry(f->GradientLabel1->x(), 67, 381, 3);
        f->ProgressBarInfo->move(88, 87);
        f->LabelBargraf->move(88, 103);
        f->Panel1->resize(f->Panel1->width(), 127);
        f->ButtonAbort->move(328, 136);
        f->resize(425, 196);
        break;
    case 13:
        f->resize(f->width(), 307);
        break;
    default:
        break;
    }
    if (kind == 8)
        SetStepState(10, kInProgress, QStringLiteral("Backup data"), true);
    else if (!step.isEmpty())
        SetStepState(1, kInProgress, step, true);
    if (kind == 5 || kind == 7) {
        BringApplicationForward(f);
        return f->exec() == QDialog::Accepted;
    }
    f->ShowNonModal();
    return true;
}

void TFormORVNETinfo::ShowLoading(int maximum) {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(206);
    f->ProgressBarInfo->setRange(0, std::max(0, maximum));
    f->ProgressBarInfo->setValue(0);
    f->LabelBargraf->clear();
    f->Panel1->resize(f->Panel1->width(), 95);
    f->ButtonAbort->move(f->ButtonAbort->x(), 104);
    f->AdvToolBarButton1->move(f->AdvToolBarButton1->x(), 100);
    f->AdvToolBarButton1->show();
    f->resize(f->width(), 164);
    SetStepState(1, kInProgress, QStringLiteral("Loading data"), true);
    f->ShowNonModal();
}

namespace {

// The common set-up of discovery, enumeration and bonding.
void ShowEndless(int help, const QString& step) {
    TFormORVNETinfo* f = FormORVNETinfo;
    TFormORVNETinfo::SetHelpContexts(help);
    f->ProgressBarInfo->setRange(0, 0);
    f->LabelBargraf->move(f->LabelBargraf->x(), 81);
    f->LabelBargraf->setText(QStringLiteral("Processing"));
    f->Panel1->resize(f->Panel1->width(), 105);
    f->ButtonAbort->move(f->ButtonAbort->x(), 114);
    f->AdvToolBarButton1->move(f->AdvToolBarButton1->x(), 110);
    f->AdvToolBarButton1->show();
    f->resize(f->width(), 174);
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

void TFormORVNETinfo::ShowPrebonding() {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(233);
    f->ProgressBarInfo->setRange(0, 100);
    f->ProgressBarInfo->move(f->ProgressBarInfo->x(), 198);
    f->LabelBargraf->move(f->LabelBargraf->x(), 214);
    f->LabelBargraf->clear();
    f->GradientLabel1->move(f->GradientLabel1->x(), 178);
    f->PrebondedTree->show();
    f->Panel1->resize(f->Panel1->width(), 238);
    f->ButtonAbort->move(f->ButtonAbort->x(), 247);
    f->AdvToolBarButton1->move(f->AdvToolBarButton1->x(), 243);
    f->AdvToolBarButton1->show();
    f->resize(f->width(), 307);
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

void TFormORVNETinfo::ShowUpdateMap(bool adjustWidth) {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(221);
    const TUpdateMap u = CurrentProject ? CurrentProject->ORVNETMap.UpdateMap : TUpdateMap{};
    Endless(f->ProgressBarInfo);
    f->ProgressBarInfo->move(f->ProgressBarInfo->x(), 83);
    f->LabelBargraf->move(f->LabelBargraf->x(), 99);
    f->LabelBargraf->clear();
    f->GradientLabel1->move(f->GradientLabel1->x(), 63);
    f->Panel1->resize(f->Panel1->width(), 123);
    f->ButtonAbort->move(f->ButtonAbort->x(), 132);
    f->AdvToolBarButton1->move(f->AdvToolBarButton1->x(), 128);
    f->AdvToolBarButton1->show();
    f->resize(f->width(), 192);
    if (adjustWidth) {
        const bool ack = u.AckBroadcastBits || u.AckBroadcastByte;
        f->resize(ack ? 415 : 535, f->height());
        f->Panel1->resize(ack ? 407 : 527, f->Panel1->height());
        f->GradientLabel1->resize(ack ? 361 : 481, 3);
        f->ProgressBarInfo->resize(ack ? 253 : 373, f->ProgressBarInfo->height());
        f->LabelBargraf->resize(ack ? 253 : 373, f->LabelBargraf->height());
        f->ButtonAbort->move(ack ? 313 : 433, f->ButtonAbort->y());
    }
    f->Label3->hide();
    f->PrebondedTree->hide();
    for (QLabel* i : {f->Image1, f->Image2, f->Image3})
        i->clear();
    f->Label1->setText(QStringLiteral("Discovery"));
    SetColor(f->Label1, u.Discovery ? QColor(Qt::black) : kSilver);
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
    SetColor(f->Label2, any ? QColor(Qt::black) : kSilver);
    f->Label2->show();
    f->ShowNonModal();
}

void TFormORVNETinfo::ShowVerifyChecksum() {
    TFormORVNETinfo* f = Create();
    f->ResetORVNETPage();
    SetHelpContexts(303);
    Endless(f->ProgressBarInfo);
    f->LabelBargraf->move(f->LabelBargraf->x(), 81);
    f->LabelBargraf->setText(QStringLiteral("Processing"));
    f->Panel1->resize(f->Panel1->width(), 105);
    f->ButtonAbort->move(f->ButtonAbort->x(), 114);
    f->ButtonAbort->hide();
    f->AdvToolBarButton1->hide();
    f->resize(f->width(), 174);
    SetStepState(1, kInProgress, QStringLiteral("Verifying checksum of external EEPROM content"), true);
    f->show();
}

bool TFormORVNETinfo::ShowUpload(bool osChange, bool verifyOnly) {
    TFormORVNETinfo* f = Create(true);
    f->UploadTree->clear();
    SetHelpContexts(303);
    for (QLabel* l : {f->Label11, f->Label12, f->Label13})
        l->clear();
    f->SelectPage(f->PageUpload);
    f->LabelBargraf4->setText(QStringLiteral("Processing"));
    Endless(f->ProgressBarInfo4);
    f->resize(440, 393);
    // The design layout (three step lines, all five columns), then what the variant leaves out.
    f->UploadTree->setGeometry(f->UploadTree->x(), 110, f->UploadTree->width(), 166);
    for (int c = 0; c < 5; ++c)
        f->UploadTree->setColumnHidden(c, false);
    f->Label13->show();
    f->Image13->show();
    f->ButtonNext->show();
    if (!osChange) {
        f->UploadTree->setGeometry(f->UploadTree->x(), 92, f->UploadTree->width(), 166);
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
    f->show();
    if (f->ButtonAbort3->isEnabled())
        f->ButtonAbort3->setFocus();
    QCoreApplication::processEvents();
    return true;
}

bool TFormORVNETinfo::ShowUploadCfg() {
    TFormORVNETinfo* f = Create();
    f->UploadCfgTree->clear();
    f->UploadCfgTree->setEnabled(false);
    f->FHelpContext = 312;
    f->Label7->setText(QStringLiteral("Uploaded TR configuration"));
    f->SelectPage(f->PageUploadCfg);
    f->LabelBargraf5->setText(QStringLiteral("Uploading data"));
    Endless(f->ProgressBarInfo5);
    f->setWindowTitle(QStringLiteral("Upload in Progress"));
    f->resize(f->width(), 313);
    BringApplicationForward(f);
    f->show();
    if (f->ButtonAbort5->isEnabled())
        f->ButtonAbort5->setFocus();
    QCoreApplication::processEvents();
    return true;
}

void TFormORVNETinfo::SetStepState(int step, int imageIndex, const QString& text, bool highlight) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    f->FStep = step;
    QLabel* image = f->StepImage(step);
    QLabel* label = f->StepLabel(step);
    if (image && label) {
        image->clear();
        SetPicture(image, imageIndex);
        SetColor(label, highlight ? kHighlight : QColor(Qt::black));
        label->setText(text);
    }
    f->Image1->repaint();
}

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
    bar->setRange(0, std::max(0, maximum));
    if (maximum > 0)
        bar->setValue(std::clamp(position, 0, maximum));
    label->setText(text);
}

void TFormORVNETinfo::SetLabel(int label, const QString& text, bool enabled) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    QLabel* const labels[] = {f->Label1,  f->Label2,  f->Label3,       f->LabelBargraf,
                              f->Label12, f->Label13, f->LabelBargraf4};
    if (label < 0 || label >= int(std::size(labels)))
        return;
    labels[label]->setText(text);
    if (label != 3 && label != 6) {
        labels[label]->show();
        SetColor(labels[label], enabled ? QColor(Qt::black) : kSilver);
    }
}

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
    b->setRange(0, std::max(0, maximum));
    b->setValue(std::clamp(position, 0, std::max(0, maximum)));
}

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

void TFormORVNETinfo::FillUploadTree(const QList<TUploadRow>& rows) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // Cells carry HTML with pictures of the image list; the tree shows their text.
    const auto plain = [](QString html) {
        html.remove(QRegularExpression(QStringLiteral("<img[^>]*>")));
        html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        return html.remove(QStringLiteral("html")).trimmed();
    };
    const QSignalBlocker block(f->UploadTree);
    f->UploadTree->clear();
    for (const TUploadRow& r : rows) {
        // Result rows carry no check box: nothing is picked from them.
        auto* item = new QTreeWidgetItem(f->UploadTree);
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        item->setText(0, QString::number(r.Address));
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
        item->setToolTip(0, r.Hint);
    }
}

void TFormORVNETinfo::AddPrebonded(int32_t device, uint32_t mid, uint32_t userData) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    for (const TPrebondedEntry& p : std::as_const(f->FPrebonded))
        if (p.MID == mid)
            return;
    f->FPrebonded.append({device, mid, userData, 254});
    const bool newer = CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x300;
    auto* row = new QTreeWidgetItem(f->PrebondedTree);
    row->setIcon(0, QIcon(MenuImage(148)));
    row->setText(0, QStringLiteral("  254"));
    row->setText(1, QString::number(device));
    row->setText(2, QString::asprintf("%08X", mid));
    row->setText(3,
                 newer ? QString::asprintf("%08X", userData) : QString::asprintf("%04X", userData & 0xFFFF));
    for (int c = 1; c <= 3; ++c)
        row->setTextAlignment(c, Qt::AlignCenter);
}

int TFormORVNETinfo::PrebondedCount() {
    return FormORVNETinfo ? int(FormORVNETinfo->FPrebonded.size()) : 0;
}

int64_t TFormORVNETinfo::GetPrebondedMID(int index) {
    if (!FormORVNETinfo || index < 0 || index >= FormORVNETinfo->FPrebonded.size())
        return -1;
    return FormORVNETinfo->FPrebonded[index].MID;
}

void TFormORVNETinfo::SetPrebondedRow(int index, const QString& text, int imageIndex) {
    if (!FormORVNETinfo)
        return;
    if (QTreeWidgetItem* row = FormORVNETinfo->PrebondedTree->topLevelItem(index)) {
        row->setIcon(0, QIcon(MenuImage(imageIndex)));
        row->setText(0, QStringLiteral("  ") + text);
    }
}

namespace {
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
    auto* row = new QTreeWidgetItem(f->BackupTree);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Checked);
    row->setText(0, address == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node"));
    row->setText(1, QString::number(address));
    row->setText(2, mid);
    row->setData(0, Qt::UserRole, address);
    f->BackupTree->setCurrentItem(row);
}

void TFormORVNETinfo::RemoveBackupItem(int address) {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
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
            if (image.hasMatch())
                item->setIcon(3, QIcon(MenuImage(image.captured(1).toInt())));
            else
                item->setText(3, r.Upload);
            if (r.CheckBox) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            }
        }
        f->UploadCfgTree->setUpdatesEnabled(true);
    }
    f->UploadCfgTree->setEnabled(true);
    f->UploadCfgTree->repaint();
    f->ButtonTrySelected5->setEnabled(IsUploadCfgChecked());
}

QList<int> TFormORVNETinfo::CheckedUploadCfgRows() {
    QList<int> addresses;
    if (!FormORVNETinfo)
        return addresses;
    const QTreeWidget* tree = FormORVNETinfo->UploadCfgTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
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

void TFormORVNETinfo::ButtonAbortClick(const QString& caption) {
    MeshKRO.ScanStop = false;
    if (caption == QLatin1String("OK") || caption == QLatin1String("Cancel") ||
        caption == QLatin1String("Close")) {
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
    if (caption == QLatin1String("Stop"))
        return;
    for (QLabel* l : {LabelBargraf, LabelBargraf2, LabelBargraf4})
        l->setText(QStringLiteral("Abort in progress. Wait, please."));
    AddLog(
        Label1->text().startsWith(QLatin1String("KRO Service Mode"))
            ? QStringLiteral("<FONT color=\"#D20000\">KSM service mode: Communication aborted</FONT>")
            : QStringLiteral("<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>"));
    static const int marked[] = {1, 2, 3, 10, 11, 12, 13, 14};
    if (std::find(std::begin(marked), std::end(marked), FStep) != std::end(marked)) {
        StepImage(FStep)->clear();
        SetColor(StepLabel(FStep), kAborted);
    }
}

void TFormORVNETinfo::SortStringGridMID(int column) {
    QHeaderView* header = StringGridMID->horizontalHeader();
    const Qt::SortOrder order = header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    const auto number = [column](const QTableWidgetItem* item) -> qint64 {
        bool ok = false;
        const QString text = item ? item->text().trimmed() : QString();
        const qint64 v = column == 1 ? qint64(text.toUInt(&ok, 16)) : qint64(text.toInt(&ok));
        return ok ? v : -1;
    };
    QList<QList<QTableWidgetItem*>> rows;
    for (int r = 0; r < StringGridMID->rowCount(); ++r) {
        QList<QTableWidgetItem*> row;
        for (int c = 0; c < StringGridMID->columnCount(); ++c)
            row << StringGridMID->takeItem(r, c);
        rows << row;
    }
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

void TFormORVNETinfo::ButtonSaveClick() {
    ProgressDecision =
        InfoShow(0, mtConfirmation, QStringLiteral("The backup is incomplete.\r\nSave anyway?"), cbYesNo, 360,
                 1) == 1;
    hide();
}

void TFormORVNETinfo::ButtonTrySelectedClick() {
    ButtonAbort2->setText(QStringLiteral("Abort"));
    ButtonTrySelected->setEnabled(false);
    ButtonSave->setEnabled(false);
    BackupTree->setEnabled(false);
    const int left = OnTryBackupSelected ? OnTryBackupSelected() : 0;
    if (left <= 0) {
        hide();
        return;
    }
    BackupTree->setEnabled(true);
    BackupTree->update();
    ButtonAbort2->setText(QStringLiteral("Cancel"));
    ButtonSave->setEnabled(true);
    ButtonTrySelected->setEnabled(IsBackupChecked());
}

void TFormORVNETinfo::ToggleCheckAll(QTreeWidget* tree) {
    const bool wasAll = tree->headerItem()->data(0, Qt::UserRole).toInt() == kAllChecked;
    const int image = wasAll ? kAllUnchecked : kAllChecked;
    tree->headerItem()->setData(0, Qt::UserRole, image);
    tree->headerItem()->setIcon(0, QIcon(MenuImage(image)));
    const QSignalBlocker block(tree);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        if ((tree == UploadCfgTree || tree == UploadTree) && !(row->flags() & Qt::ItemIsUserCheckable))
            continue;
        row->setCheckState(0, wasAll ? Qt::Unchecked : Qt::Checked);
    }
    if (tree == BackupTree)
        ButtonTrySelected->setEnabled(!wasAll);
    else if (tree == UploadCfgTree)
        ButtonTrySelected5->setEnabled(IsUploadCfgChecked());
}

bool TFormORVNETinfo::eventFilter(QObject* watched, QEvent* event) {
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
    if (pick && InfoTreeHelpPending && watched->isWidgetType() &&
        IsInfoTree(static_cast<QWidget*>(watched))) {
        InfoTreeHelpPending = false;
        HelpMode = false;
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
        if (event->type() == QEvent::KeyPress && watched == tree &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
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

void TFormORVNETinfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (MainWindow) {
        const QRect m = MainWindow->frameGeometry();
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    MeshKRO.Abort = false;
    if (OnTransportAbort)
        OnTransportAbort(false);
    if (OnFrameEnabled)
        OnFrameEnabled(false);
    if (Notebook->currentWidget() == PageKSM)
        ButtonNo->setFocus();
}

void TFormORVNETinfo::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyPress(*event))
        QDialog::keyPressEvent(event);
}

bool TFormORVNETinfo::FormKeyPress(const QKeyEvent& event) {
    // Alt+F4 and the keys that would close a dialog are the dialog's own.
    if (event.key() == Qt::Key_F4 && (event.modifiers() & Qt::AltModifier))
        return true;
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter && event.key() != Qt::Key_Escape)
        return false;
    const bool abortORVNET =
        Notebook->currentWidget() == PageORVNET && ButtonAbort->text() != QLatin1String("OK");
    const bool abortBackup =
        Notebook->currentWidget() == PageBackupAll && ButtonAbort2->text() != QLatin1String("Cancel");
    if (abortORVNET || abortBackup) {
        // The keyboard abort always takes the full path, also while the button reads "Stop".
        ButtonAbortClick(QStringLiteral("Abort"));
        return true;
    }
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
