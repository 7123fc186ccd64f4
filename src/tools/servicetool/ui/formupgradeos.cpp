/*
 * Leads the user through changing the OS of a module, either over SPI or over RF with a RAKT.
 * FStep holds the place in the wizard: ButtonNextClick does the work of the current step and moves
 * on, ButtonBackClick undoes what the step showed, and both switch the pages made by BuildPages.
 * The steps read the module, fill the version lists from FOS and hand the images of the chosen
 * version to FRun; the last step of either path uploads them, waits while the OS is rebuilt and
 * shows the result page. Device access, sleeping and status text go through the functions in
 * FHost. While FRunning is set, a wish to close is only noted in FCloseWanted and is met when the
 * change has ended.
 */
#include "tools/servicetool/ui/formupgradeos.h"

#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "device/moduleidentify.h"
#include "device/programmingcommands.h"
#include "image/plugindata.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "platform/shellhelpers.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

// The wizard that exists at the moment, or null. The constructor sets it as its last act, so
// whoever finds it set finds all pages built.
TFormUpgradeOS* FormUpgradeOS = nullptr;

// Ties the wizard to the real device. The functions keep references to device, commands,
// programming and window, so these four must outlive the returned host and the wizard it is moved
// into; the folder is kept as a copy. A host may also leave functions empty: the wizard tests each
// one before calling it and takes a missing read or upload as a failed one.
TUpgradeOSHost ProgrammingUpgradeOSHost(TmyUSBDevice& device, TDeviceCommands& commands,
                                        TProgrammingCommands& programming, TProgrammingHost& window,
                                        const QString& programFolder) {
    TUpgradeOSHost host;
    host.ProgramFolder = programFolder;
    host.ReadConnectedModule = [&device, &commands, &window] {
        return ReadConnectedModule(device, commands, window);
    };
    host.UploadPluginFile = [&programming](const QString& path) {
        return programming.UploadPluginFile(path, true);
    };
    host.StatusText = [&window](const QString& text) { window.ProgressText(text); };
    host.Sleep = [](int ms) { Clock().SleepMs(ms); };
    return host;
}

namespace {

const QString kNoUpdate =
    QStringLiteral("No ORVA OS update is available for the detected version of ORVA OS.");
const QString kPressNext = QStringLiteral("Press \"Next\" to begin change ORVA OS process.");
const QString kDoNotDisconnect =
    QStringLiteral("Do not disconnect the module. Please wait for the change process to finish.");
const QString kRed = QStringLiteral("color: #FF4040;");

// Labels start explicitly hidden, and Qt keeps such a child hidden when its page appears. The
// steps reveal them one by one through Show, so a label that belongs to the page from the start
// must be shown by BuildPages.
QLabel* Label(QWidget* page, const char* name, const QString& text = QString()) {
    auto* l = new QLabel(text, page);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->hide();
    return l;
}

QLineEdit* Text(QWidget* page, const char* name) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->hide();
    return e;
}

// A drop-down list that is read-only while closed: keys and the wheel open it or pass, so the
// choice changes only in the open list and the wizard sees every change when the list closes.
class TDropDownList final : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set by the wizard after construction and empty until then, so both are tested before the
    // call.
    std::function<void()> OnDropDown, OnCloseUp;
    // True while the list is closed. The class only reads it; the wizard's OnDropDown and
    // OnCloseUp handlers switch it, so a box without these handlers stays read-only.
    bool ReadOnly = true;
    void showPopup() override {
        // Runs before the list opens, so ReadOnly is already false when the base class shows the
        // items.
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        if (OnCloseUp)
            OnCloseUp();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!ReadOnly) {
            QComboBox::keyPressEvent(e);
            return;
        }
        // F4, Space and Alt with Up or Down open the list. A plain arrow key or a letter, which
        // would change the choice of a closed QComboBox at once, is passed on to the parent
        // instead.
        const bool alt = e->modifiers() & Qt::AltModifier;
        if (e->key() == Qt::Key_F4 || e->key() == Qt::Key_Space ||
            (alt && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up))) {
            showPopup();
            return;
        }
        e->ignore(); // Esc and Enter reach the wizard
    }
    void wheelEvent(QWheelEvent* e) override {
        // An ignored wheel event goes on to the parent, so turning the wheel over a closed box
        // does not change the OS version.
        if (ReadOnly)
            e->ignore();
        else
            QComboBox::wheelEvent(e);
    }
};

// Returns the base type but creates a TDropDownList. The wizard casts its three boxes back with
// static_cast, which holds only as long as they are made here.
QComboBox* Combo(QWidget* page, const char* name) {
    auto* c = new TDropDownList(page);
    c->setObjectName(QString::fromLatin1(name));
    c->hide();
    return c;
}

QProgressBar* Bar(QWidget* page, const char* name) {
    auto* b = new QProgressBar(page);
    b->setObjectName(QString::fromLatin1(name));
    b->setTextVisible(false);
    b->hide();
    return b;
}

// Shows or hides a group of widgets in one call. A widget on a page that is not the current one
// only has its state set and appears together with the page.
void Show(std::initializer_list<QWidget*> widgets, bool visible) {
    for (QWidget* w : widgets)
        w->setVisible(visible);
}

} // namespace

// Builds the frame, the pages and the connections, but selects no step: showEvent does that.
// BuildPages has to run before the drop-down handlers are set, because it creates the boxes they
// are attached to.
TFormUpgradeOS::TFormUpgradeOS(TORVAOS& orvaOS, TProject& project, TUpgradeOSHost host, QWidget* parent)
    : QDialog(parent), FOS(orvaOS), FProject(project), FHost(std::move(host)) {
    setObjectName(QStringLiteral("FormUpgradeOS"));
    setWindowTitle(QStringLiteral("Change ORVA OS Wizard"));
    setModal(true);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    LabelHeader = new QLabel;
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont header = LabelHeader->font();
    header.setBold(true);
    header.setPointSizeF(header.pointSizeF() * 1.3);
    LabelHeader->setFont(header);
    layout->addWidget(LabelHeader);
    Notebook1 = new QStackedWidget;
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    layout->addWidget(Notebook1, 1);
    auto* buttons = new QHBoxLayout;
    ButtonBack = new QPushButton(QStringLiteral("< &Back"));
    ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
    ButtonNext = new QPushButton(QStringLiteral("&Next >"));
    ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
    ButtonClose = new QPushButton(QStringLiteral("&Close"));
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    // Enter presses Next: TDropDownList lets the key through while its list is closed, and QDialog
    // clicks the default button.
    ButtonNext->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonNext);
    buttons->addSpacing(12);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    BuildPages();

    TimerBlink = new QTimer(this);
    TimerBlink->setObjectName(QStringLiteral("TimerBlink"));
    TimerBlink->setInterval(1000);
    connect(TimerBlink, &QTimer::timeout, this, [this] { TimerBlinkTimer(); });
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
    connect(ButtonBack, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] {
        if (FRunning)
            FCloseWanted = true;
        else
            reject();
    });
    // Back and Close are locked as soon as the mouse goes down on Next.
    ButtonNext->installEventFilter(this);
    // The three boxes share the opening handler, which only lifts the lock. Closing differs: the
    // two boxes for the new OS also refresh their caution, each with its own label.
    for (QComboBox* box : {ComboBoxNewOS, EditOldOS, EditNewOS})
        static_cast<TDropDownList*>(box)->OnDropDown = [this, box] { ComboBoxDropDown(box); };
    static_cast<TDropDownList*>(ComboBoxNewOS)->OnCloseUp = [this] { ComboBoxCloseUp(); };
    static_cast<TDropDownList*>(EditNewOS)->OnCloseUp = [this] { EditNewOSCloseUp(); };
    static_cast<TDropDownList*>(EditOldOS)->OnCloseUp = [this] { EditOldOSCloseUp(); };
    FormUpgradeOS = this;
}

TFormUpgradeOS::~TFormUpgradeOS() {
    // A wizard created later may already have taken the pointer, so it is cleared only if it still
    // names this one.
    if (FormUpgradeOS == this)
        FormUpgradeOS = nullptr;
    // The OS lists live only as long as the wizard: the next start reads the definition again.
    FOS.RM2x.clear();
    FOS.RM4x.clear();
}

// The order of the addWidget calls on Notebook1 fixes the page numbers that the steps pass to
// setCurrentIndex: 0 introduction, 1 method, 2 SPI, 3 result, 4 RFPGM. A page put in between would
// shift the ones after it. Most widgets are created hidden and wait for their step.
void TFormUpgradeOS::BuildPages() {
    // Page 0: introduction.
    auto* intro = new QWidget;
    auto* introLayout = new QVBoxLayout(intro);
    HTMLabelInfo = new QTextBrowser;
    HTMLabelInfo->setObjectName(QStringLiteral("HTMLabelInfo"));
    // The browser must not follow a link itself, or it would replace the introduction with the
    // target. It only reports the click, and HTMLLabelInfoLinkClick opens the link outside the
    // wizard.
    HTMLabelInfo->setOpenLinks(false);
    HTMLabelInfo->setFrameShape(QFrame::NoFrame);
    HTMLabelInfo->viewport()->setAutoFillBackground(false);
    HTMLabelInfo->setHtml(FOS.HtmlInfoText);
    connect(HTMLabelInfo, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { HTMLLabelInfoLinkClick(url); });
    introLayout->addWidget(HTMLabelInfo);
    Notebook1->addWidget(intro);

    // Page 1: method.
    auto* method = new QWidget;
    auto* methodLayout = new QVBoxLayout(method);
    AdvGroupBox10 = new QGroupBox(QStringLiteral(" Change ORVA OS upload method "));
    AdvGroupBox10->setObjectName(QStringLiteral("AdvGroupBox10"));
    // Both radio buttons get the group box as parent, which makes Qt treat them as one exclusive
    // choice: checking one unchecks the other.
    auto* radios = new QVBoxLayout(AdvGroupBox10);
    RadioButtonSPI = new QRadioButton(QStringLiteral(" &SPI "));
    RadioButtonSPI->setObjectName(QStringLiteral("RadioButtonSPI"));
    RadioButtonRFPGM = new QRadioButton(QStringLiteral(" &RFPGM  (RAKT)"));
    RadioButtonRFPGM->setObjectName(QStringLiteral("RadioButtonRFPGM"));
    radios->addWidget(RadioButtonSPI);
    radios->addWidget(RadioButtonRFPGM);
    methodLayout->addWidget(AdvGroupBox10);
    methodLayout->addStretch(1);
    Notebook1->addWidget(method);

    // Page 2: SPI steps.
    auto* spi = new QWidget;
    auto* g = new QGridLayout(spi);
    g->setColumnStretch(2, 1);
    ElLabel3 = Label(spi, "ElLabel3", QStringLiteral("1."));
    Label7 = Label(spi, "Label7", QStringLiteral("Please connect (PK-U, ...) the module to change ORVA OS."));
    LabelOS = Label(spi, "LabelOS", QStringLiteral("Current ORVA OS:"));
    TextOS = Text(spi, "TextOS");
    ElLabel4 = Label(spi, "ElLabel4", QStringLiteral("2."));
    Label5 = Label(spi, "Label5", QStringLiteral("Please choose the ORVA OS version to change to:"));
    Label6 = Label(spi, "Label6", QStringLiteral("New ORVA OS:"));
    ComboBoxNewOS = Combo(spi, "ComboBoxNewOS");
    TextOSNew = Text(spi, "TextOSNew");
    LabelCaution = Label(spi, "LabelCaution");
    LabelCaution->setStyleSheet(kRed);
    ElLabel2 = Label(spi, "ElLabel2", QStringLiteral("3."));
    LabelPressNext = Label(spi, "LabelPressNext", kPressNext);
    ElLabel5 = Label(spi, "ElLabel5", QStringLiteral("4."));
    Label2 = Label(spi, "Label2", QStringLiteral("Uploading ORVA OS application..."));
    ProgressBarUpdate = Bar(spi, "ProgressBarUpdate");
    Label14 = Label(spi, "Label14", kDoNotDisconnect);
    Label14->setStyleSheet(kRed);
    Label4 = Label(spi, "Label4", QStringLiteral("ORVA OS change in progress..."));
    ImageOK = Label(spi, "ImageOK");
    ImageOK->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16));
    LabelError = Label(spi, "LabelError");
    LabelError->setStyleSheet(kRed);
    // Only the request to connect the module is visible at first; the rest of this page follows as
    // the steps are reached.
    ElLabel3->show();
    Label7->show();
    // The row counter moves on with the last widget of a row, so widgets added before that r++
    // share the row. A new line needs its own r++, and the rows below shift by themselves.
    int r = 0;
    g->addWidget(ElLabel3, r, 0);
    g->addWidget(Label7, r++, 1, 1, 2);
    g->addWidget(LabelOS, r, 1);
    g->addWidget(TextOS, r++, 2);
    g->addWidget(ElLabel4, r, 0);
    g->addWidget(Label5, r++, 1, 1, 2);
    g->addWidget(Label6, r, 1);
    // The list and the read-only text share one cell. Just one of them is to be visible at a time:
    // the list while the user chooses, the text once the choice is made.
    g->addWidget(ComboBoxNewOS, r, 2);
    g->addWidget(TextOSNew, r++, 2);
    g->addWidget(LabelCaution, r++, 1, 1, 2);
    g->addWidget(ElLabel2, r, 0);
    g->addWidget(LabelPressNext, r++, 1, 1, 2);
    g->addWidget(ElLabel5, r, 0);
    g->addWidget(Label2, r++, 1, 1, 2);
    // A braced list is evaluated from left to right, so the last value already sees the raised r.
    // Here r is 7: the upload row is 7, r becomes 8 and the waiting row is 9. Row 8 takes the "in
    // progress" label, and the bare r++ below keeps row 9 free for the bar.
    FSPIBar = {g, r++, r + 1};
    g->addWidget(ProgressBarUpdate, FSPIBar.UploadRow, 1, 1, 2);
    g->addWidget(Label4, r, 1);
    g->addWidget(ImageOK, r++, 0);
    r++; // the bar's row while the module rebuilds its OS
    g->addWidget(Label14, r++, 1, 1, 2);
    g->addWidget(LabelError, r++, 0, 1, 3);
    g->setRowStretch(r, 1);
    Notebook1->addWidget(spi);

    // Page 3: result.
    auto* result = new QWidget;
    auto* rl = new QGridLayout(result);
    rl->setColumnStretch(2, 1);
    ElLabel1 = Label(result, "ElLabel1");
    LabelFinnal = Label(result, "LabelFinnal");
    Label8 = Label(result, "Label8", QStringLiteral("Observe module LED indication for more details."));
    HTMLabel1 = new QTextBrowser(result);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    HTMLabel2 = new QTextBrowser(result);
    HTMLabel2->setObjectName(QStringLiteral("HTMLabel2"));
    // Both texts sit among plain labels, so frame and background are taken away; a text higher
    // than 48 pixels gets a scroll bar.
    for (QTextBrowser* t : {HTMLabel1, HTMLabel2}) {
        // Read as labels on the page, not as edit boxes.
        t->setFrameShape(QFrame::NoFrame);
        t->viewport()->setAutoFillBackground(false);
        t->setMaximumHeight(48);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    HTMLabel1->setHtml(FOS.HtmlLEDText1);
    HTMLabel2->setHtml(FOS.HtmlLEDText2);
    ElLabel6 = Label(result, "ElLabel6", QStringLiteral("Current ORVA OS:"));
    CurrentOS = Text(result, "CurrentOS");
    // ElLabel6 and CurrentOS stay hidden here. ChangeSPI shows them once it has read the module
    // again, and the RFPGM path leaves them out.
    Show({ElLabel1, LabelFinnal, Label8}, true);
    rl->addWidget(ElLabel1, 0, 0);
    rl->addWidget(LabelFinnal, 0, 1, 1, 2);
    rl->addWidget(Label8, 1, 1, 1, 2);
    rl->addWidget(HTMLabel1, 2, 1, 1, 2);
    rl->addWidget(HTMLabel2, 3, 1, 1, 2);
    rl->addWidget(ElLabel6, 4, 1);
    rl->addWidget(CurrentOS, 4, 2);
    rl->setRowStretch(5, 1);
    Notebook1->addWidget(result);

    // Page 4: RFPGM steps.
    auto* rf = new QWidget;
    auto* f = new QGridLayout(rf);
    f->setColumnStretch(2, 1);
    ElLabel8 = Label(rf, "ElLabel8", QStringLiteral("1."));
    Label25 = Label(rf, "Label25", QStringLiteral("Please connect RAKT."));
    LabelModule = Label(rf, "LabelModule", QStringLiteral("Detected module type:"));
    TextModule = Text(rf, "TextModule");
    LabelRAKTOS = Label(rf, "LabelRAKTOS", QStringLiteral("ORVA OS:"));
    TextRAKTOS = Text(rf, "TextRAKTOS");
    Label10 =
        Label(rf, "Label10",
              QStringLiteral("Always use RAKT at the module with the same version of ORVA OS that is now "
                             "present at the modules you are about to change ORVA OS at."));
    ElLabel13 = Label(rf, "ElLabel13", QStringLiteral("2."));
    Label26 = Label(rf, "Label26", QStringLiteral("Choose ORVA OS version to change from:"));
    LabelOldOS = Label(rf, "LabelOldOS", QStringLiteral("Current ORVA OS:"));
    EditOldOS = Combo(rf, "EditOldOS");
    TextOldOS = Text(rf, "TextOldOS");
    ElLabel9 = Label(rf, "ElLabel9", QStringLiteral("3."));
    Label19 = Label(rf, "Label19", QStringLiteral("Choose ORVA OS version to change to:"));
    LabelNewOS = Label(rf, "LabelNewOS", QStringLiteral("New ORVA OS:"));
    EditNewOS = Combo(rf, "EditNewOS");
    TextNewOS = Text(rf, "TextNewOS");
    LabelCaution1 = Label(rf, "LabelCaution1");
    LabelCaution1->setStyleSheet(kRed);
    ElLabel7 = Label(rf, "ElLabel7", QStringLiteral("4."));
    LabelPressNext1 = Label(rf, "LabelPressNext1", kPressNext);
    ElLabel10 = Label(rf, "ElLabel10", QStringLiteral("5."));
    Label1 = Label(rf, "Label1", QStringLiteral("Uploading ORVA OS application..."));
    ProgressBarUpdate1 = Bar(rf, "ProgressBarUpdate1");
    Label9 = Label(rf, "Label9", kDoNotDisconnect);
    Label9->setStyleSheet(kRed);
    Label3 = Label(rf, "Label3", QStringLiteral("ORVA OS change in progress..."));
    ImageOK1 = Label(rf, "ImageOK1");
    ImageOK1->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16));
    LabelError1 = Label(rf, "LabelError1");
    LabelError1->setStyleSheet(kRed);
    // The advice to use a RAKT with the matching OS version is visible from the start, before the
    // RAKT is asked for anything.
    Show({ElLabel8, Label25, Label10}, true);
    r = 0;
    f->addWidget(ElLabel8, r, 0);
    f->addWidget(Label25, r++, 1, 1, 2);
    f->addWidget(LabelModule, r, 1);
    f->addWidget(TextModule, r++, 2);
    f->addWidget(LabelRAKTOS, r, 1);
    f->addWidget(TextRAKTOS, r++, 2);
    f->addWidget(Label10, r++, 1, 1, 2);
    f->addWidget(ElLabel13, r, 0);
    f->addWidget(Label26, r++, 1, 1, 2);
    f->addWidget(LabelOldOS, r, 1);
    f->addWidget(EditOldOS, r, 2);
    f->addWidget(TextOldOS, r++, 2);
    // The error line sits directly below the old version, since both RFPGM errors, no old version
    // and no new one, end the path there.
    f->addWidget(LabelError1, r++, 0, 1, 3);
    f->addWidget(ElLabel9, r, 0);
    f->addWidget(Label19, r++, 1, 1, 2);
    f->addWidget(LabelNewOS, r, 1);
    f->addWidget(EditNewOS, r, 2);
    f->addWidget(TextNewOS, r++, 2);
    f->addWidget(LabelCaution1, r++, 1, 1, 2);
    f->addWidget(ElLabel7, r, 0);
    f->addWidget(LabelPressNext1, r++, 1, 1, 2);
    f->addWidget(ElLabel10, r, 0);
    f->addWidget(Label1, r++, 1, 1, 2);
    // Same scheme as on the SPI page: r is 12 here, so the bar uploads in row 12 and waits in row
    // 14, with the "in progress" label in row 13.
    FRFBar = {f, r++, r + 1};
    f->addWidget(ProgressBarUpdate1, FRFBar.UploadRow, 1, 1, 2);
    f->addWidget(Label3, r, 1);
    f->addWidget(ImageOK1, r++, 0);
    r++; // the bar's row while the modules rebuild their OS
    f->addWidget(Label9, r++, 1, 1, 2);
    f->setRowStretch(r, 1);
    Notebook1->addWidget(rf);
    Notebook1->addWidget(new QWidget); // page 5, never shown
}

// Moves the one bar of a path below the text it belongs to: under "Uploading" for the images,
// under "change in progress" for the waiting time. The bar is taken out of its old cell first, so
// the grid holds it once. Without a grid nothing is moved.
void TFormUpgradeOS::PlaceBar(QProgressBar* bar, bool waiting) {
    const TBarPlace& place = bar == ProgressBarUpdate ? FSPIBar : FRFBar;
    if (!place.Grid)
        return;
    place.Grid->removeWidget(bar);
    place.Grid->addWidget(bar, waiting ? place.WaitRow : place.UploadRow, 1, 1, 2);
}

void TFormUpgradeOS::Header(const QString& text) {
    LabelHeader->setText(text);
}

// Lets the window repaint, the blink timer fire and key presses arrive during a change. User
// actions can therefore come in at this point; the disabled buttons and FRunning keep them from
// starting a second change or closing the wizard.
void TFormUpgradeOS::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TFormUpgradeOS::showEvent(QShowEvent* event) {
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
    if (QWidget* main = parentWidget()) {
        // Centres the wizard on the main window. With the window's left edge at 100, its width
        // 1000 and a wizard 560 wide, the left edge becomes 100 + (1000 - 560) / 2 = 320. Without
        // a parent the position is left to the system.
        const QRect m = main->frameGeometry();
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
    // Going back from step 2 is what sets up the introduction: page 0, its header, no Back button
    // and FStep 1. Pretending to be at step 2 uses that code for the start as well, each time the
    // wizard is shown.
    FStep = 2;
    ButtonBackClick();
    QDialog::showEvent(event);
}

void TFormUpgradeOS::keyPressEvent(QKeyEvent* event) {
    // Escape is handled here and not passed on, because QDialog would reject the dialog at once,
    // even in the middle of a change.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // A running change ends its step first; the wizard closes afterwards.
        if (FRunning)
            FCloseWanted = true;
        else
            done(QDialog::Rejected);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormUpgradeOS::closeEvent(QCloseEvent* event) {
    // The title bar's close button ends here. Ignoring the event keeps the window open, and
    // ButtonNextClick closes it after the change has returned.
    if (FRunning) {
        FCloseWanted = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TFormUpgradeOS::eventFilter(QObject* watched, QEvent* event) {
    // A disabled button still gets the mouse press in the filter, so its state is checked. The
    // event itself goes on, as the click has to follow from it.
    if (watched == ButtonNext && event->type() == QEvent::MouseButtonPress && ButtonNext->isEnabled())
        ButtonNextMouseDown();
    return QDialog::eventFilter(watched, event);
}

// Holds the other two buttons until the click arrives; ButtonNextClick enables them again before
// it runs its step.
void TFormUpgradeOS::ButtonNextMouseDown() {
    ButtonBack->setEnabled(false);
    ButtonClose->setEnabled(false);
}

void TFormUpgradeOS::HTMLLabelInfoLinkClick(const QUrl& link) {
    ShellOpen(link.toString());
}

// Unlocks the box while its list is open. The close-up handlers lock it again, so each box given
// this handler needs one of them too.
void TFormUpgradeOS::ComboBoxDropDown(QComboBox* box) {
    static_cast<TDropDownList*>(box)->ReadOnly = false;
}

void TFormUpgradeOS::ComboBoxCloseUp() {
    static_cast<TDropDownList*>(ComboBoxNewOS)->ReadOnly = true;
    SetCaution(ComboBoxNewOS, LabelCaution);
}

void TFormUpgradeOS::EditNewOSCloseUp() {
    static_cast<TDropDownList*>(EditNewOS)->ReadOnly = true;
    SetCaution(EditNewOS, LabelCaution1);
}

// No caution to refresh here: the versions to change to depend on this choice, but GetNewOS looks
// them up only when Next is pressed.
void TFormUpgradeOS::EditOldOSCloseUp() {
    static_cast<TDropDownList*>(EditOldOS)->ReadOnly = true;
}

// Warns if the selected version offers no way back. The box index is used directly as an index
// into FOSList->Items, which works because GetNewOS fills the box in list order; sorting or
// filtering the box would show the warning of another version. With no list or no selection the
// caution is hidden.
void TFormUpgradeOS::SetCaution(QComboBox* box, QLabel* caution) {
    const int index = box->currentIndex();
    if (!FOSList || index < 0 || index >= FOSList->Items.size()) {
        caution->hide();
        return;
    }
    const TOSItem& item = FOSList->Items[index];
    caution->setText(QStringLiteral("After upgrading to the ORVA OS ") + item.OS +
                     QStringLiteral(", it is not possible to downgrade back anymore."));
    caution->setVisible(!item.Downgrade);
}

void TFormUpgradeOS::TimerBlinkTimer() {
    if (!TimerBlink->isActive()) {
        Label14->hide();
        Label9->hide();
        return;
    }
    // FStep does not change during a change, so it tells the path: 5 for SPI picks Label14, 33 for
    // RFPGM picks Label9.
    QLabel* blink = FStep <= 30 ? Label14 : Label9;
    blink->setVisible(!blink->isVisible());
    // The warning stays on longer than off: 1000 ms visible, then 400 ms hidden. A new interval
    // restarts the running timer.
    TimerBlink->setInterval(blink->isVisible() ? 1000 : 400);
}

// Counts one written record on the bar of the running upload. FProgressBar is set only while
// FRun.Run works, so a call at another time does nothing.
void TFormUpgradeOS::ProgressStep() {
    if (!FProgressBar)
        return;
    // The records of the image being written; LoadPluginPackets counted them before the first went.
    const int next = FProgressBar->value() + 1;
    // The maximum goes first, as QProgressBar ignores a value beyond its range. With 40 records
    // and the bar at 12 this gives 13 of 40; one record more than counted, 41, raises the maximum
    // to 41 instead of being lost.
    FProgressBar->setMaximum(std::max(PluginData.pluginPacket, next));
    FProgressBar->setValue(next);
    // Paints at once, without waiting for the event loop.
    FProgressBar->repaint();
}

// Fills the box of the current path with the versions the module can change to and selects the
// first. It decides by FStep, so it must be called before the step is advanced: 3 takes the list
// for the connected module, 31 the one for the old version chosen in EditOldOS. Returns false with
// an empty box if there is no list, and at other steps without touching anything.
bool TFormUpgradeOS::GetNewOS() {
    QComboBox* box = nullptr;
    if (FStep == 3) {
        box = ComboBoxNewOS;
        FOSList = NewOSListSPI(FOS, ModuleInfo);
    } else if (FStep == 31) {
        box = EditNewOS;
        // The key is the checksum that GetOldOS stored with the entry, not its text or position.
        const uint16_t key = uint16_t(EditOldOS->currentData().toUInt());
        FOSList = EditOldOS->currentIndex() < 0 ? nullptr
                                                : NewOSListRFPGM(FOS, FProject.RAKT.RFProgrammer.RM4x, key);
    } else {
        return false;
    }
    box->clear();
    if (!FOSList)
        return false;
    for (const TOSItem& item : FOSList->Items)
        box->addItem(OSDisplayText(item.OS, item.OSbuild));
    box->setCurrentIndex(0);
    return true;
}

// Offers the versions that the modules to be changed may have now. Each entry carries its checksum
// as item data, from which GetNewOS finds the matching new versions. Returns false and leaves the
// box empty if there is no choice.
bool TFormUpgradeOS::GetOldOS(bool rm4x) {
    EditOldOS->clear();
    const std::vector<TOldOSChoice> choices = OldOSChoices(FOS, rm4x, FProject.RAKT.Version, ModuleInfo.OS_B);
    for (const TOldOSChoice& c : choices)
        EditOldOS->addItem(c.Text, c.CheckSum);
    if (choices.empty())
        return false;
    EditOldOS->setCurrentIndex(0);
    return true;
}

void TFormUpgradeOS::ButtonNextClick() {
    // Next stays locked until its step has ended. A change serves window events, and a second
    // click would otherwise enter the same step again.
    ButtonNext->setEnabled(false);
    ButtonBack->setEnabled(true);
    ButtonClose->setEnabled(true);
    // FStep is 1 for the introduction, 2 for the method, 3 to 5 for SPI and 30 to 33 for RFPGM. A
    // case that breaks without changing FStep leaves the wizard where it is, so the user can put
    // things right and press Next again.
    switch (FStep) {
    case 1:
        Header(QStringLiteral("Change ORVA OS Settings"));
        // SPI is the default and an active RAKT changes it to RFPGM. Coming back through the
        // introduction sets this suggestion anew and drops an earlier choice.
        RadioButtonSPI->setChecked(true);
        Notebook1->setCurrentIndex(1);
        ButtonBack->show();
        if (FProject.RAKT.Active)
            RadioButtonRFPGM->setChecked(true);
        FStep = 2;
        break;
    case 2:
        ButtonBack->show();
        if (RadioButtonSPI->isChecked()) {
            Header(QStringLiteral("Change ORVA OS - Step 1 of 5"));
            Notebook1->setCurrentIndex(2);
            FStep = 3;
        } else {
            Header(QStringLiteral("Change ORVA OS via FRPGM - Step 1 of 6"));
            Notebook1->setCurrentIndex(4);
            FStep = 30;
        }
        break;
    case 3: {
        // The SPI path changes the module on the programmer itself, so one that serves as RAKT or
        // RF programmer is turned away before it is read.
        if (FProject.RAKT.Active) {
            InfoShow(
                0, mtWarning,
                QStringLiteral("A module with RAKT was detected.\rDisconnect the RAKT and connect the TR "
                               "module you want to change OS at."),
                cbOK, 320, 0);
            break;
        }
        if (FProject.RFProgrammer.Active) {
            InfoShow(
                0, mtWarning,
                QStringLiteral("A module with RF programmer was detected.\rDisconnect the RF programmer and "
                               "connect the TR module you want to change OS at. "),
                cbOK, 320, 0);
            break;
        }
        // A failed read keeps step 3. The texts and checks below use ModuleInfo, so the read has
        // to come before them.
        if (!FHost.ReadConnectedModule || !FHost.ReadConnectedModule())
            break;
        Header(QStringLiteral("Change ORVA OS - Step 2 of 5"));
        TextOS->setText(OSDisplayText(ModuleInfo.OS, ModuleInfo.OS_Build));
        Show({TextOS, LabelOS}, true);
        // FClearBelowApplication is passed along here and used again in step 4 when the images are
        // put together, so this check must come first. If it fails, Back and Next disappear and
        // only Close is left.
        if (!CheckModuleOS(FOS, ModuleInfo, ModuleInfo.MType > 7, FClearBelowApplication)) {
            LabelError->setText(QStringLiteral("Incorrect ORVA OS checksum detected, update cannot be "
                                               "done.\nPlease contact technical support."));
            LabelError->show();
            Show({ButtonBack, ButtonNext}, false);
            break;
        }
        if (!GetNewOS()) {
            LabelError->setText(kNoUpdate);
            LabelError->show();
            Show({ButtonBack, ButtonNext}, false);
            break;
        }
        Show({ElLabel4, Label5, Label6, ComboBoxNewOS}, true);
        SetCaution(ComboBoxNewOS, LabelCaution);
        Notebook1->setCurrentIndex(2);
        FStep = 4;
        break;
    }
    case 4:
        FStep = 5;
        // From here the choice is fixed: the text takes the place of the list. As the box is
        // hidden, its index is still the same when ChangeSPI reads it.
        Show({ComboBoxNewOS, LabelCaution}, false);
        TextOSNew->setText(ComboBoxNewOS->currentText());
        Show({TextOSNew, ElLabel2, LabelPressNext}, true);
        Header(QStringLiteral("Change ORVA OS - Step 3 of 5"));
        // The images are chosen on entering step 5 and not when the upload starts. Going back to
        // step 4 and picking another version passes through here again and replaces them.
        if (FOSList && ComboBoxNewOS->currentIndex() >= 0)
            FRun.SetImages(SPIChangeImages(FHost.ProgramFolder, FOSList->Items[ComboBoxNewOS->currentIndex()],
                                           ModuleInfo.OS_B, FClearBelowApplication));
        break;
    case 5:
        ChangeSPI();
        break;
    case 30: {
        // Without an active RAKT this step does nothing, and Next can be pressed again once it is
        // connected.
        if (!FProject.RAKT.Active)
            break;
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 2 of 6"));
        Show({TextModule, LabelModule, TextRAKTOS, LabelRAKTOS}, true);
        // The type decides which OS list the old versions come from, and GetNewOS uses the same
        // flag for the new ones.
        const bool rm4x = FProject.RAKT.RFProgrammer.RM4x;
        TextModule->setText(rm4x ? QStringLiteral("RM-4x") : QStringLiteral("RM-2x"));
        TextRAKTOS->setText(OSDisplayText(ModuleInfo.OS, ModuleInfo.OS_Build));
        if (GetOldOS(rm4x)) {
            Show({Label26, ElLabel13, LabelOldOS, EditOldOS}, true);
            FStep = 31;
        } else {
            LabelError1->setText(kNoUpdate);
            LabelError1->show();
            Show({ButtonBack, ButtonNext}, false);
        }
        break;
    }
    case 31:
        if (!FProject.RAKT.Active)
            break;
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 3 of 6"));
        // The old version is fixed before GetNewOS uses it. Its shown text is kept in TextOldOS,
        // which step 32 needs to pick the images and ChangeRFPGM for the log.
        EditOldOS->hide();
        TextOldOS->setText(EditOldOS->currentText());
        TextOldOS->show();
        if (GetNewOS()) {
            Show({ElLabel9, Label19, LabelNewOS, EditNewOS}, true);
            SetCaution(EditNewOS, LabelCaution1);
            FStep = 32;
        } else {
            LabelError1->setText(kNoUpdate);
            LabelError1->show();
            Show({ButtonBack, ButtonNext}, false);
        }
        break;
    case 32:
        FStep = 33;
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 4 of 6"));
        Show({ElLabel7, LabelPressNext1}, true);
        Show({EditNewOS, LabelCaution1}, false);
        TextNewOS->setText(EditNewOS->currentText());
        TextNewOS->show();
        // The old version goes in as the text shown to the user, so a change to how OldOSChoices
        // words its entries also reaches the choice of images.
        if (FOSList && EditNewOS->currentIndex() >= 0)
            FRun.SetImages(RFPGMChangeImages(FHost.ProgramFolder, FOSList->Items[EditNewOS->currentIndex()],
                                             TextOldOS->text()));
        break;
    case 33:
        ChangeRFPGM();
        break;
    default:
        break;
    }
    ButtonNext->setEnabled(true);
    // A close request made during a change is met here, after ChangeSPI or ChangeRFPGM has cleared
    // FRunning. The wizard then closes without waiting on the result page.
    if (FCloseWanted && !FRunning)
        done(QDialog::Rejected);
}

// Each case hides what Next showed on entering the step, shows the list of the step before again
// where there is one, and sets FStep back. The error labels need no reset, since Back is hidden as
// soon as one of them appears.
void TFormUpgradeOS::ButtonBackClick() {
    ButtonBack->setEnabled(false);
    switch (FStep) {
    case 2:
        Header(QStringLiteral("Change ORVA OS"));
        Notebook1->setCurrentIndex(0);
        ButtonBack->hide();
        FStep = 1;
        break;
    case 3:
    // Both paths return to the choice of method from their first step, so the user can change from
    // SPI to RFPGM here.
    case 30:
        Header(QStringLiteral("Change ORVA OS Settings"));
        Notebook1->setCurrentIndex(1);
        Show({TextOS, LabelOS}, false);
        FStep = 2;
        break;
    case 4:
        Header(QStringLiteral("Change ORVA OS - Step 1 of 5"));
        Notebook1->setCurrentIndex(2);
        Show({TextOS, LabelOS, ElLabel4, Label5, Label6, ComboBoxNewOS, LabelCaution}, false);
        FStep = 3;
        break;
    case 5:
        Header(QStringLiteral("Change ORVA OS - Step 2 of 5"));
        Show({ElLabel2, LabelPressNext, TextOSNew}, false);
        // The list still holds its entries and selection, so it is only shown again; the caution
        // has to be worked out anew because step 4 hid it.
        ComboBoxNewOS->show();
        SetCaution(ComboBoxNewOS, LabelCaution);
        FStep = 4;
        break;
    case 31:
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 1 of 6"));
        Show({TextModule, LabelModule, TextRAKTOS, LabelRAKTOS, Label26, ElLabel13, LabelOldOS, EditOldOS},
             false);
        FStep = 30;
        break;
    case 32:
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 2 of 6"));
        EditOldOS->show();
        Show({TextOldOS, ElLabel9, Label19, LabelNewOS, EditNewOS, LabelCaution1}, false);
        FStep = 31;
        break;
    case 33:
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 3 of 6"));
        Show({ElLabel7, LabelPressNext1, TextNewOS}, false);
        EditNewOS->show();
        SetCaution(EditNewOS, LabelCaution1);
        FStep = 32;
        break;
    default:
        break;
    }
    ButtonBack->setEnabled(true);
}

// The module's pause after an image: the plug-in initialisation blocks (the module must not be
// asked anything meanwhile); the start of RF-programmed modules between two parts shows progress.
void TFormUpgradeOS::Pause(TOSImage::TPause pause, QProgressBar* bar) {
    AddLog(QStringLiteral("Waiting for Plug-in initialization"));
    if (FHost.StatusText)
        FHost.StatusText(QStringLiteral("<> Waiting for Plug-in init"));
    // One sleep of 3000 ms without ProcessMessages in between, unlike the other pause, so the bar
    // stands still.
    if (pause == TOSImage::PluginInit) {
        if (FHost.Sleep)
            FHost.Sleep(3000);
    } else {
        bar->setValue(0);
        // 700 steps of 10 ms make at least 7 seconds. Serving events after each step keeps the
        // window painted and the warning blinking.
        bar->setMaximum(700);
        for (int i = 0; i < 700; ++i) {
            bar->setValue(i + 1);
            if (FHost.Sleep)
                FHost.Sleep(10);
            ProcessMessages();
        }
    }
    if (FHost.StatusText)
        FHost.StatusText(QString());
    // The next image starts from an empty bar. The maximum may still be 700 here; ProgressStep
    // sets it again with the first record.
    bar->setValue(0);
    ProcessMessages();
}

bool TFormUpgradeOS::ImagesInstalled() {
    // A change that stops half way for a missing file can leave the module without an OS: every
    // file is looked for before the first one goes.
    const QString missing = MissingImage(FRun.Images(), FRun.Next());
    if (missing.isEmpty())
        return true;
    InfoShow(0, mtError, MissingFileText(missing), cbClose, 400, 2);
    return false;
}

// Uploads the images, waits for the rebuild and reads the module back to judge the result. The
// checks that can refuse the change come before FRunning, the cursor and the buttons are touched,
// so an early return has nothing to undo.
void TFormUpgradeOS::ChangeSPI() {
    const int index = ComboBoxNewOS->currentIndex();
    if (!FOSList || index < 0 || index >= FOSList->Items.size())
        return;
    if (!ImagesInstalled())
        return;
    // A copy, since its time and checksum are needed until the end, long after events have been
    // served.
    const TOSItem target = FOSList->Items[index];
    // Must be set before the first ProcessMessages: from then on Escape or the close button can
    // arrive and has to be held back.
    FRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Header(QStringLiteral("Change ORVA OS - Step 4 of 5"));
    PlaceBar(ProgressBarUpdate, false);
    Show({ElLabel5, Label2, Label14, ProgressBarUpdate}, true);
    Show({ButtonBack, ButtonNext, ButtonClose}, true);
    for (QPushButton* b : {ButtonBack, ButtonNext, ButtonClose})
        b->setEnabled(false);
    TimerBlink->start(1000);
    ProgressBarUpdate->setValue(0);
    ProcessMessages();
    // Directs ProgressStep to this bar for the length of the upload only; the waiting loop below
    // moves the bar itself.
    FProgressBar = ProgressBarUpdate;
    const bool written = FRun.Run(
        [this](const QString& path) {
            // Each image gets its own run of the bar from zero. A host without an upload function
            // counts as a failed upload.
            ProgressBarUpdate->setValue(0);
            return FHost.UploadPluginFile && FHost.UploadPluginFile(path);
        },
        [this](TOSImage::TPause p) { Pause(p, ProgressBarUpdate); });
    FProgressBar = nullptr;
    if (!written) {
        // The next Next runs the whole change again, from the first image.
        TimerBlink->stop();
        // FStep is still 5, so putting back the look of step 3 of 5 is enough for another try.
        // Cursor and FRunning must be reset on this way out as well.
        Show({ElLabel5, Label2, Label14, ProgressBarUpdate}, false);
        for (QPushButton* b : {ButtonBack, ButtonNext, ButtonClose})
            b->setEnabled(true);
        Header(QStringLiteral("Change ORVA OS - Step 3 of 5"));
        ButtonNext->setFocus();
        QApplication::restoreOverrideCursor();
        FRunning = false;
        return;
    }
    // The module rebuilds its OS: ProcessTime steps of at least 10 ms.
    ProgressBarUpdate->setValue(0);
    // At least 1, because QProgressBar shows a range from 0 to 0 as a busy bar. A ProcessTime of
    // 1200 gives 1200 steps of 10 ms, at least 12 seconds.
    ProgressBarUpdate->setMaximum(std::max(target.ProcessTime, 1));
    Show({Label4, ImageOK}, true);
    PlaceBar(ProgressBarUpdate, true);
    ProcessMessages();
    for (int i = 0; i < target.ProcessTime; ++i) {
        ProgressBarUpdate->setValue(i + 1);
        if (FHost.Sleep)
            FHost.Sleep(10);
        ProcessMessages();
    }
    TimerBlink->stop();
    QApplication::restoreOverrideCursor();
    // The module is asked again only after the full waiting time. Success means that the checksum
    // read back equals that of the chosen version; a readable module with another checksum was not
    // changed, and one that cannot be read is reported as probably damaged.
    if (FHost.ReadConnectedModule && FHost.ReadConnectedModule()) {
        Show({ElLabel6, CurrentOS}, true);
        ElLabel6->setEnabled(true);
        CurrentOS->setText(OSDisplayText(ModuleInfo.OS, ModuleInfo.OS_Build));
        if (target.CheckSum == ModuleInfo.OS_CheckSum) {
            LabelFinnal->setStyleSheet(QString());
            LabelFinnal->setText(QStringLiteral("ORVA OS change process was finished."));
            // TextOS still holds the version read in step 3, while ModuleInfo now describes the
            // module after the change. The log entry needs the old one.
            AddLog(QStringLiteral("Change ORVA OS Wizard: Change ORVA OS via SPI ") + TextOS->text() +
                   QStringLiteral(" to ") + TextOSNew->text());
        } else {
            LabelFinnal->setStyleSheet(kRed);
            LabelFinnal->setText(QStringLiteral("ORVA OS was not changed."));
        }
    } else {
        LabelFinnal->setStyleSheet(kRed);
        LabelFinnal->setText(QStringLiteral("ORVA OS was not changed. Module is probably damaged."));
    }
    ElLabel1->setText(QStringLiteral("5."));
    Header(QStringLiteral("Change ORVA OS - Step 5 of 5"));
    Notebook1->setCurrentIndex(3);
    Show({ButtonBack, ButtonNext}, false);
    ButtonClose->setEnabled(true);
    FRunning = false;
}

// Runs like ChangeSPI up to the waiting time, but with the widgets of the RFPGM page. It ends
// without reading a module back: the result text rests on the uploads having succeeded and the
// time having passed.
void TFormUpgradeOS::ChangeRFPGM() {
    const int index = EditNewOS->currentIndex();
    if (!FOSList || index < 0 || index >= FOSList->Items.size())
        return;
    if (!ImagesInstalled())
        return;
    const TOSItem target = FOSList->Items[index];
    FRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Header(QStringLiteral("Change ORVA OS via FRPGM - Step 5 of 6"));
    PlaceBar(ProgressBarUpdate1, false);
    Show({ElLabel10, Label1, Label9, ProgressBarUpdate1}, true);
    for (QPushButton* b : {ButtonBack, ButtonNext, ButtonClose})
        b->setEnabled(false);
    ProgressBarUpdate1->setValue(0);
    TimerBlink->start(1000);
    ProcessMessages();
    FProgressBar = ProgressBarUpdate1;
    const bool written = FRun.Run(
        [this](const QString& path) {
            ProgressBarUpdate1->setValue(0);
            return FHost.UploadPluginFile && FHost.UploadPluginFile(path);
        },
        [this](TOSImage::TPause p) { Pause(p, ProgressBarUpdate1); });
    FProgressBar = nullptr;
    if (!written) {
        // A failed upload is no finished change: the wizard waits at its ready step, and the next
        // Next runs the whole change again, from the first image.
        TimerBlink->stop();
        Show({ElLabel10, Label1, Label9, ProgressBarUpdate1}, false);
        for (QPushButton* b : {ButtonBack, ButtonNext, ButtonClose})
            b->setEnabled(true);
        Header(QStringLiteral("Change ORVA OS via FRPGM - Step 4 of 6"));
        ButtonNext->setFocus();
        QApplication::restoreOverrideCursor();
        FRunning = false;
        return;
    }
    // The programmed modules rebuild their OS.
    ProgressBarUpdate1->setValue(0);
    // 200 steps more than over SPI, that is at least 2 seconds. A ProcessTime of 1200 becomes 1400
    // steps or 14 seconds. The loop below must use the same sum, or the bar would not end full.
    ProgressBarUpdate1->setMaximum(target.ProcessTime + 200);
    Show({Label3, ImageOK1}, true);
    PlaceBar(ProgressBarUpdate1, true);
    ProcessMessages();
    for (int i = 0; i < target.ProcessTime + 200; ++i) {
        ProgressBarUpdate1->setValue(i + 1);
        if (FHost.Sleep)
            FHost.Sleep(10);
        ProcessMessages();
    }
    TimerBlink->stop();
    QApplication::restoreOverrideCursor();
    ElLabel1->setText(QStringLiteral("6."));
    LabelFinnal->setStyleSheet(QString());
    LabelFinnal->setText(QStringLiteral("ORVA OS change process was finished."));
    Header(QStringLiteral("Change ORVA OS via FRPGM - Step 6 of 6"));
    Notebook1->setCurrentIndex(3);
    // The change is done, so only Close remains. Back from here would lead to step 33 with its
    // list already used.
    Show({ButtonBack, ButtonNext}, false);
    ButtonClose->setEnabled(true);
    AddLog(QStringLiteral("Change ORVA OS Wizard: Change ORVA OS via RFPGM ") + TextOldOS->text() +
           QStringLiteral(" to ") + TextNewOS->text());
    // Cleared last, after the result page is complete; ButtonNextClick looks at it as soon as this
    // method returns.
    FRunning = false;
}
