/*
 * Runs the modal editor for a TR configuration: a toolbar, generated pages in front of the fixed
 * Change Log and Data tabs, and the transfer buttons below. It works on the single shared
 * SetupIDE.Config, which holds the values twice, as elements that the pages show and as the byte
 * images DataF and DataE. BuildConfigBytes takes elements to bytes and ApplyBytesToElements goes
 * back, so a handler must know which side is newer before it calls either. OldDataF and OldDataE
 * are the reference for the modified state. FormShow fills the window at its first showing, the
 * handlers refresh modified and rule state after a change, and FormClose decides whether the
 * window may go. Upload and Download run in TConfigTransfer, which reaches back through the
 * methods at the end.
 */
#include "tools/trconfig/ui/formconfiguration.h"

#include "common/configimage.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/ui/balloonhint.h"
#include "common/ui/edithelpers.h"
#include "common/ui/mainwindowowner.h"
#include "common/ui/pickonlycombo.h"
#include "common/ziparchive.h"
#include "device/myusbdevice.h"
#include "network/meshkro.h"
#include "platform/regularfile.h"
#include "project/projectfilelists.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/trconfig/configpages.h"
#include "tools/trconfig/configtransfer.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/trconfig/ui/configrulemarks.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

// The protection command's picture: a padlock, closed for a protected configuration, open for a
// plain one. Drawn here, so that it stays a picture on every platform style.
QIcon LockIcon(bool locked) {
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing uses a 16 x 16 grid and is scaled to each size: at 24 pixels the factor is
        // 1.5, so the body's left edge at 2.5 lands on pixel 3.75.
        p.scale(size / 16.0, size / 16.0);
        p.setPen(QPen(QColor(0x29, 0x39, 0x55), 1.6));
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // ellipse. Its ends lie at half the height: 1.5 + 4.5 = 6 when locked, 0 + 4.5 = 4.5 when
        // open. The legs below must start at those same heights to join the arc.
        p.drawArc(QRectF(4, locked ? 1.5 : 0, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(12, locked ? 6 : 4.5), QPointF(12, 8));
        // The open padlock gets no left leg; that gap, the raised shackle and the other body
        // colour tell the two states apart.
        if (locked)
            p.drawLine(QPointF(4, 6), QPointF(4, 8));
        p.fillRect(QRectF(2.5, 8, 11, 7), locked ? QColor(0xCA, 0x8A, 0x02) : QColor(0x7B, 0x93, 0xB7));
        // The painter has to finish with the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The editor that is open now, or null. The constructor sets it and the destructor clears it.
TFormConfiguration* g_Instance = nullptr;

// A reference to the program's own configuration, not a copy: an edit takes effect there at once
// and is still there after the window is gone.
TConfig& Config() {
    return SetupIDE.Config;
}

// True just for the first button; a box left in another way counts as No.
bool Confirm(const QString& text, int width) {
    return InfoShow(0, mtConfirmation, text, cbYesNo, width, 1) == mrBoxFirst;
}

bool ReplaceFile(const QString& path) {
    return Confirm(QStringLiteral("File \"") + QFileInfo(path).fileName() +
                       QStringLiteral("\" already exists.\rReplace it?"),
                   380);
}

// A byte of the Data page is typed as a number of at most three characters; a sign is let in so
// that a negative entry reaches the check that turns it into 0.
class TByteCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        // Three characters are enough for 255 and for "-12", yet they also let 999 through, and
        // the pattern accepts an empty text. The editor therefore does not guarantee a byte value;
        // whoever reads the cell has to deal with the range.
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edit));
        return edit;
    }
};

// Replaces only the last suffix and keeps the folder: "a.b.xml" with ".trcnfg" becomes
// "a.b.trcnfg". A name without a suffix just gets one.
QString WithSuffix(const QString& path, const QString& suffix) {
    const QFileInfo fi(path);
    return QDir(fi.path()).filePath(fi.completeBaseName() + suffix);
}

} // namespace

// The title lives in a function static, so it outlasts the window and can be changed through the
// returned reference. The text "none" is the mark for no open file, which FileOpen and
// ResaveConfigFile test for.
QString& CnfgFileTitle() {
    static QString title = QStringLiteral("none");
    return title;
}

// Null while no editor exists, so callers have to check the result.
TFormConfiguration* TFormConfiguration::Instance() {
    return g_Instance;
}

// FKSMcnfg is narrower than FModuleImages: it is set only if the images come from a module and no
// network configuration is loaded. The generated pages are not made here; FormShow builds them
// when the window is first shown.
TFormConfiguration::TFormConfiguration(QWidget* parent, const TConfigEditorHost& host, bool moduleImages)
    : QDialog(parent), FKSMcnfg(moduleImages && !MeshKRO.ConfigLoaded), FModuleImages(moduleImages),
      FHost(host) {
    g_Instance = this;
    FMarks = new TConfigRuleMarks(*this);
    setObjectName(QStringLiteral("FormConfiguration"));
    setWindowTitle(QStringLiteral("TR Configuration"));
    BuildControls();
    // The serial kit's configuration read counts its accepted bytes here while the editor is open.
    SetConfigTransferCountHook([this] { ++FTransferCount; });
    SetConfigTransferHost(this);
}

TFormConfiguration::~TFormConfiguration() {
    // The count hook captures this window and the transfers hold it as their host, so both must be
    // released before the object goes, or a later transfer would call into a destroyed editor.
    SetConfigTransferCountHook({});
    SetConfigTransferHost(nullptr);
    Config().CfgKROByte.clear();
    delete FMarks;
    // Cleared only if it still points here, so that another editor registered meanwhile keeps its
    // entry.
    if (g_Instance == this)
        g_Instance = nullptr;
}

// Creates the fixed controls once and connects them. Object names are set throughout so that the
// controls can be found by name.
void TFormConfiguration::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    ToolBarDesktop = new QToolBar(QStringLiteral("KRO Configuration"), this);
    ToolBarDesktop->setObjectName(QStringLiteral("ToolBarDesktop"));
    const auto tool = [this](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        QAction* a = ToolBarDesktop->addAction(style()->standardIcon(icon), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    HWPToolButtonSave =
        tool("HWPToolButtonSave", QStyle::SP_DialogSaveButton, QStringLiteral("Save current Configuration"));
    HWPToolButtonSaveAs =
        tool("HWPToolButtonSaveAs", QStyle::SP_DriveFDIcon, QStringLiteral("Save current Configuration as"));
    HWPToolButtonDiscard =
        tool("HWPToolButtonDiscard", QStyle::SP_DialogResetButton, QStringLiteral("Discard changes"));
    ToolBarDesktop->addSeparator();
    HWPToolButtonExport = tool("HWPToolButtonExport", QStyle::SP_ArrowUp, QStringLiteral("Export"));
    HWPToolButtonImport = tool("HWPToolButtonImport", QStyle::SP_ArrowDown, QStringLiteral("Import"));
    ToolBarDesktop->addSeparator();
    // The standard icon passed here is replaced by the drawn padlock on the next line. The action
    // is checkable, so a click flips its check mark before the handler runs; UpdateLockButton
    // brings it back in line with Security.
    HWPToolButtonLock = tool("HWPToolButtonLock", QStyle::SP_CustomBase,
                             QStringLiteral("Encrypt / Decrypt TR configuration"));
    HWPToolButtonLock->setIcon(LockIcon(false));
    HWPToolButtonLock->setCheckable(true);
    ToolBarDesktop->addSeparator();
    Label1 = new QLabel(QStringLiteral("File:"));
    Label1->setObjectName(QStringLiteral("Label1"));
    CnfgFileName = new QLabel(QStringLiteral("none"));
    CnfgFileName->setObjectName(QStringLiteral("CnfgFileName"));
    CnfgFileName->setFixedWidth(200);
    ToolBarDesktop->addWidget(Label1);
    ToolBarDesktop->addWidget(CnfgFileName);
    Label51 = new QLabel(QStringLiteral("KRO version:"));
    Label51->setObjectName(QStringLiteral("Label51"));
    ComboBoxConfigVersion = new QComboBox;
    ComboBoxConfigVersion->setObjectName(QStringLiteral("ComboBoxConfigVersion"));
    ComboBoxConfigVersion->setToolTip(QStringLiteral("Select TR Configuration version"));
    ComboBoxConfigVersion->setEditable(false);
    ChooseOnlyFromOpenList(ComboBoxConfigVersion);
    ToolBarDesktop->addWidget(Label51);
    ToolBarDesktop->addWidget(ComboBoxConfigVersion);
    // Every command stays on the bar: none goes behind its extension button.
    ToolBarDesktop->setMinimumWidth(ToolBarDesktop->sizeHint().width());
    layout->addWidget(ToolBarDesktop);

    // Holds all tabs in one frame, so that import can hide them during a version change and
    // SetEditorEnabled can disable them together.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    ConfigPager = new QTabWidget(Panel1);
    ConfigPager->setObjectName(QStringLiteral("ConfigPager"));
    AdvPageChange = new QWidget;
    AdvPageChange->setObjectName(QStringLiteral("AdvPageChange"));
    GridChangeLog = new QTableWidget(1, 3, AdvPageChange);
    GridChangeLog->setObjectName(QStringLiteral("GridChangeLog"));
    GridChangeLog->setHorizontalHeaderLabels(
        {QStringLiteral("Group"), QStringLiteral("Item"), QStringLiteral("Value")});
    GridChangeLog->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    GridChangeLog->horizontalHeader()->setStretchLastSection(true);
    GridChangeLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(AdvPageChange))->addWidget(GridChangeLog);
    AdvPageData = new QWidget;
    AdvPageData->setObjectName(QStringLiteral("AdvPageData"));
    GridConfigData = new QTableWidget(0, 2, AdvPageData);
    GridConfigData->setObjectName(QStringLiteral("GridConfigData"));
    GridConfigData->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Value")});
    GridConfigData->verticalHeader()->setVisible(false);
    // The view does not take ownership of a delegate, so the grid is passed as its parent to have
    // it deleted along with the grid. The Address column keeps the standard delegate.
    GridConfigData->setItemDelegateForColumn(1, new TByteCellDelegate(GridConfigData));
    (new QVBoxLayout(AdvPageData))->addWidget(GridConfigData);
    AdvPageChange->setProperty("HelpContext", 313);
    AdvPageData->setProperty("HelpContext", 196);
    // These two must remain the last tabs, in a count of exactly two: SetPageIcon refuses icons
    // for the last two positions, and RebuildPagesForVersion deletes pages from the front until
    // two are left.
    ConfigPager->addTab(AdvPageChange, QStringLiteral("Change Log"));
    ConfigPager->addTab(AdvPageData, QStringLiteral("Data"));
    panelLayout->addWidget(ConfigPager);
    layout->addWidget(Panel1, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default in Qt, so Enter pressed in a field could
        // otherwise click one of them and, for example, start an upload.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    AdvToolBarButton1 = button("AdvToolBarButton1", QStringLiteral("?"));
    AdvToolBarButton1->setToolTip(QStringLiteral("What is this"));
    buttons->addStretch();
    ButtonDownload = button("ButtonDownload", QStringLiteral("Do&wnload"));
    ButtonDownload->setToolTip(QStringLiteral("Download Configuration from TR module"));
    ButtonUpload = button("ButtonUpload", QStringLiteral("&Upload"));
    ButtonUpload->setToolTip(QStringLiteral("Upload Configuration to TR module  (F5)"));
    ButtonDefault = button("ButtonDefault", QStringLiteral("&Default"));
    ButtonClose = button("ButtonClose", QStringLiteral("&Close"));
    layout->addLayout(buttons);
    // The filter keeps FMouseOutsideButtons up to date for these three buttons. Upload is not
    // watched, so the mouse over it still counts as outside.
    for (QPushButton* b : {ButtonDownload, ButtonClose, ButtonDefault})
        b->installEventFilter(this);

    connect(HWPToolButtonSave, &QAction::triggered, this, &TFormConfiguration::HWPToolButtonSaveClick);
    connect(HWPToolButtonSaveAs, &QAction::triggered, this, [this] { SaveConfigAs(); });
    connect(HWPToolButtonDiscard, &QAction::triggered, this, &TFormConfiguration::HWPToolButtonDiscardClick);
    connect(HWPToolButtonExport, &QAction::triggered, this, &TFormConfiguration::HWPToolButtonExportClick);
    connect(HWPToolButtonImport, &QAction::triggered, this, &TFormConfiguration::HWPToolButtonImportClick);
    connect(HWPToolButtonLock, &QAction::triggered, this, &TFormConfiguration::HWPToolButtonLockClick);
    // The activated signal comes only from a choice by the user. Code that calls setCurrentIndex
    // does not trigger the handler and has to call ComboBoxConfigVersionChange itself, as
    // SwitchVersion and the import do.
    connect(ComboBoxConfigVersion, &QComboBox::activated, this,
            &TFormConfiguration::ComboBoxConfigVersionChange);
    connect(ConfigPager, &QTabWidget::currentChanged, this, [this] { ConfigPagerChange(); });
    // AktPages remembers the tab the user clicked; a page made current by the program does not
    // alter it. A click on the bar beside the tabs gives index -1, which must not be narrowed to
    // 255 and stored.
    connect(ConfigPager, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            Config().AktPages = uint8_t(index);
    });
    connect(GridConfigData, &QTableWidget::cellChanged, this, &TFormConfiguration::DataCellChanged);
    connect(ButtonDefault, &QPushButton::clicked, this, &TFormConfiguration::ButtonDefaultClick);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    // The transfers consume a pending channel-0 warning themselves.
    connect(ButtonUpload, &QPushButton::clicked, this, [] {
        if (TConfigTransfer* transfer = ConfigTransfer())
            transfer->ButtonUploadClick();
    });
    connect(ButtonDownload, &QPushButton::clicked, this, [] {
        if (TConfigTransfer* transfer = ConfigTransfer())
            transfer->ButtonDownloadClick();
    });
    // The main window's context help takes the next click on a control with a topic.
    connect(AdvToolBarButton1, &QPushButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });
    // F5 runs Upload while the editor exists; the editor is modal, so the key is taken here
    // rather than by the main window, whose shortcuts a modal window blocks.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, ButtonUpload, [this] {
        if (ButtonUpload->isEnabled())
            ButtonUpload->click();
    });
}

bool TFormConfiguration::eventFilter(QObject* watched, QEvent* event) {
    // Only notes where the mouse is. The event still goes on to the base class, so the buttons
    // react as usual.
    if (watched == ButtonDownload || watched == ButtonClose || watched == ButtonDefault) {
        if (event->type() == QEvent::Enter)
            FMouseOutsideButtons = false;
        else if (event->type() == QEvent::Leave)
            FMouseOutsideButtons = true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormConfiguration::Selective() const {
    return Config().Selective;
}

bool TFormConfiguration::KSMActive() const {
    return CurrentConfigContext().KSMactive;
}

bool TFormConfiguration::NetworkMode() const {
    return MeshKRO.ConfigLoaded;
}

bool TFormConfiguration::ModuleImages() const {
    return FModuleImages;
}

bool TFormConfiguration::FileOpen() const {
    // Both parts are needed: a path whose title was reset to "none" is not an open file, and
    // neither is a title without a path.
    return !Config().FFilePath.isEmpty() && CnfgFileTitle() != QLatin1String("none");
}

// Reports a pending skip once and clears it, so that one warning uses up one click and the next
// click works again. The save and export commands ask here right after moving the focus.
bool TFormConfiguration::ConsumeSkipClick() {
    if (!FSkipClick)
        return false;
    FSkipClick = false;
    return true;
}

void TFormConfiguration::SetPageIcon(int page, int icon) {
    // The last two tabs are the fixed ones and get no icon: with ten tabs, pages 0 to 7 are
    // accepted.
    if (page >= ConfigPager->count() - 2)
        return;
    QIcon i;
    switch (icon) {
    case 2:
        i = style()->standardIcon(QStyle::SP_MessageBoxCritical);
        break;
    case 29:
        i = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        break;
    case 30:
        i = style()->standardIcon(QStyle::SP_DialogApplyButton);
        break;
    // A number not listed above leaves the icon null, which removes the one the tab had.
    default:
        break;
    }
    ConfigPager->setTabIcon(page, i);
    // The number is also stored as a property, such as "TabIcon3" for page 3, because it cannot be
    // read back from the QIcon.
    ConfigPager->setProperty(qPrintable(QStringLiteral("TabIcon%1").arg(page)), icon);
}

void TFormConfiguration::SetUploadFromDevice() {
    // Both host callbacks are optional, and an empty one counts as No; it must be tested first,
    // since calling an empty std::function throws. An active KSM enables Upload whatever they say.
    const bool possible = FHost.TransferPossible && FHost.TransferPossible();
    ButtonUpload->setEnabled(KSMActive() || possible || (FHost.DeviceReady && FHost.DeviceReady()));
}

void TFormConfiguration::ShowWarningHint(QWidget* control, const QString& text, QPoint offset) {
    // One balloon for the window; it hides itself after three seconds.
    static QPointer<TBalloonHint> balloon;
    // The balloon is a child of the window and dies with it. The QPointer then turns null by
    // itself, so the next editor makes a new balloon instead of using a dangling static pointer.
    if (!balloon)
        balloon = new TBalloonHint(this);
    balloon->ShowBalloon(control->mapToGlobal(offset), QStringLiteral("Warning!"),
                         text + QStringLiteral("  \n"), 0, 3000);
    FWarning = text;
}

// Makes the present bytes the reference. After this the images no longer differ, so a later change
// is measured from here.
void TFormConfiguration::ReferenceFromCurrent() {
    Config().OldDataF = Config().DataF;
    Config().OldDataE = Config().DataE;
}

void TFormConfiguration::ShowFileTitle() {
    const QString title = CnfgFileTitle();
    // The label shows the name without its last suffix, shortened to fit the fixed width; the full
    // path goes into the tooltips. With no open file the path is empty, which takes the tooltips
    // away.
    const QString shown = title == QLatin1String("none") ? title : QFileInfo(title).completeBaseName();
    CnfgFileName->setText(ShortenLabelText(shown, CnfgFileName));
    const QString path = FileOpen() ? Config().FFilePath : QString();
    CnfgFileName->setToolTip(path);
    Label1->setToolTip(path);
}

// ---- Showing and closing

void TFormConfiguration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event again whenever a hidden window reappears. FormShow must run just once,
    // as it builds the pages and resets the modified state.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFormConfiguration::FormShow() {
    TConfig& config = Config();
    FModified = false;
    FRestartNotice = false;
    // Nothing is changed yet: Save and Discard wait for the first change.
    HWPToolButtonSave->setEnabled(false);
    HWPToolButtonDiscard->setEnabled(false);
    // Centred over the main window once its pages have given it its size (BuildConfigPages).
    FMouseOutsideButtons = true;
    // FormClose writes this value back to the project; without a project it is false and is not
    // used.
    FSavedCheckMode = CurrentProject && CurrentProject->FCheckMode;
    // With a KSM or a network the version cannot be chosen by hand. If All is set, the editor
    // stands for all nodes, so Download is off; Selective then also starts with Upload off until
    // UpdateModifiedState finds a changed element.
    if (KSMActive() || NetworkMode()) {
        ComboBoxConfigVersion->setEnabled(false);
        if (config.All) {
            ButtonDownload->setEnabled(false);
            // The list mixes push buttons and toolbar actions, whose only common base is QObject,
            // so "enabled" is set as a property instead of through setEnabled.
            if (config.Selective)
                for (QObject* o : std::initializer_list<QObject*>{ButtonUpload, HWPToolButtonSaveAs,
                                                                  HWPToolButtonImport, HWPToolButtonExport})
                    o->setProperty("enabled", false);
        } else {
            for (QObject* o :
                 std::initializer_list<QObject*>{ButtonDownload, ButtonUpload, HWPToolButtonSaveAs,
                                                 HWPToolButtonImport, HWPToolButtonExport})
                o->setProperty("enabled", true);
        }
        // With neither module images nor a file there is nothing to show, so the defaults are
        // filled in. They become the reference as well, or the new window would start out as
        // modified.
        if (!ModuleImages() && !FileOpen()) {
            ApplyDefaultValues(config, uint8_t(CurrentBand()),
                               CurrentProject ? CurrentProject->FModuleType : 0);
            BuildConfigBytes(config, &FRestartNeeded);
            ReferenceFromCurrent();
        }
    } else {
        const bool ready = FHost.DeviceReady && FHost.DeviceReady();
        ButtonDownload->setEnabled(ready);
        ButtonUpload->setEnabled(ready);
        ComboBoxConfigVersion->setEnabled(true);
    }
    if (FHost.ClearStatusTexts)
        FHost.ClearStatusTexts();
    ShowFileTitle();
    // The pages must exist before ShowModuleImages writes values into them, and FPagesReady is
    // raised only after both.
    BuildConfigPages(true);
    if (ModuleImages())
        ShowModuleImages(true);
    FPagesReady = true;
    if (FHost.StatusPanelText)
        FHost.StatusPanelText();
    // The page chosen last may be a fixed one: it was made current while the pages were not ready,
    // so it is filled now (the Data page with its E rows, which Upload takes from it).
    ConfigPagerChange();
    UpdateLockButton();
}

// Copies the images read from the module into the working images. With reference set they also
// become the state to compare with; otherwise the former reference stays and differences from it
// show up as changes.
void TFormConfiguration::ShowModuleImages(bool reference) {
    TConfig& config = Config();
    config.DataF = config.KSMDataF;
    config.DataE = config.KSMDataE;
    if (reference) {
        config.OldDataF = config.KSMDataF;
        config.OldDataE = config.KSMDataE;
    }
    FillDataGrid(true, DataPageActive());
    // The bytes are applied once before the limits and rules and once after them, so that the
    // module's bytes have the last word on the element values. A selective configuration skips
    // this and keeps its own elements.
    if (!config.Selective) {
        ApplyBytesToElements(false);
        ApplyBandLimits(false);
        ApplyContextRules(true, 0);
        ApplyBytesToElements(false);
    }
    UpdateModifiedState();
    UpdateRuleState();
}

void TFormConfiguration::closeEvent(QCloseEvent* event) {
    // FormClose asks the user, so it must run once per attempt. When it agrees, it sets FClosing;
    // QDialog::closeEvent then calls reject and so done, which sees the flag and does not ask a
    // second time.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormConfiguration::done(int result) {
    // The Close button and Esc arrive here without a close event. Returning early without calling
    // the base keeps the dialog running.
    if (!FClosing && !FormClose())
        return;
    QDialog::done(result);
}

// Returns false to keep the window open. The device and project settings in the first block are
// put back even then, before the user is asked.
bool TFormConfiguration::FormClose() {
    TConfig& config = Config();
    // The main device thread may be absent. The project's saved check mode is restored only for a
    // device that is not a KSM.
    if (TmyUSBDevice* device = MainDeviceThread()) {
        device->SetManual(false);
        if (!device->KSM() && CurrentProject)
            CurrentProject->FCheckMode = FSavedCheckMode;
    }
    bool keepOpen = false;
    // A selective configuration is not asked about, since it has no file to be saved to from here.
    // For the others, Yes saves to the open file or, without one, through Save as.
    if (FModified && !config.Selective) {
        const int answer =
            InfoShow(0, mtConfirmation, QStringLiteral("Save changes?"), cbYesNoCancel, 310, 1);
        // Cancel, or a save that did not happen (it failed, or a warning took its place), keeps the
        // window open with the edits; the nodes changed by an upload are still named below, since
        // their change is done whatever becomes of the edits.
        keepOpen = answer == mrBoxCancel ||
                   (answer == mrBoxFirst && !(FileOpen() ? SaveConfig() : SaveConfigAs()));
    }
    FClosing = !keepOpen;
    if (CurrentProject && !CurrentProject->RFProgrammer.Active && !CurrentProject->RFProgrammer.Block)
        if (TmyUSBDevice* device = MainDeviceThread())
            device->SetGetInfo(true);
    // The text names what was changed: all nodes, the one with its address, or the Coordinator,
    // which is the case of NodeAddress 0.
    if (FRestartNotice) {
        QString text;
        if (config.All)
            text = QStringLiteral(
                "The configuration of all Nodes has been modified.\rPlease reset or restart all "
                "Nodes to apply the changes.");
        else if (MeshKRO.NodeAddress != 0)
            text = QStringLiteral(
                       "The configuration of the Node with address %1 has been modified.\rPlease reset or "
                       "restart the Node to apply the changes.")
                       .arg(MeshKRO.NodeAddress);
        else
            text = QStringLiteral(
                "Coordinator\u2019s configuration has been modified.\rPlease reset or restart the "
                "Coordinator to apply the changes.");
        InfoShow(0, mtInformation, text, cbOK, 300, 3);
    }
    return !keepOpen;
}

// ---- State

void TFormConfiguration::UpdateModifiedState() {
    TConfig& config = Config();
    // A selective configuration is judged by the marks of its elements and not by bytes. Upload
    // needs at least one marked element and no rule error.
    if (config.Selective) {
        bool modified = false;
        for (const TElementCnfg& e : std::as_const(config.Element))
            modified |= e.Modifi;
        FModified = modified;
        HWPToolButtonDiscard->setEnabled(modified);
        ButtonUpload->setEnabled(modified && !FRuleError);
        return;
    }
    // Both images get the same fixed bits in byte 1, so these can never count as a difference: bit
    // 2 is set and, from VersionID 1 on, bits 0 and 1 are cleared. For example 0x03 becomes 0x07
    // and then 0x04. The working image itself is altered, not a copy.
    for (TByte* image : {&config.DataF, &config.OldDataF}) {
        (*image)[1] |= 0x04;
        if (config.VersionID >= 1)
            (*image)[1] &= uint8_t(~0x03);
    }
    // The description and the two passwords have flags of their own beside the byte comparison;
    // any of them alone makes the configuration modified.
    const bool changed = IsConfigChanged(config, FileOpen()) || config.ModifiDescript ||
                         config.ModifiPWDAccess || config.ModifiPWDUser;
    FModified = changed;
    HWPToolButtonDiscard->setEnabled(changed);
    // Save needs an open file as its target, while Discard works without one.
    HWPToolButtonSave->setEnabled(changed && FileOpen());
}

void TFormConfiguration::UpdateLockButton() {
    HWPToolButtonLock->setEnabled(true);
    // Takes icon, property and check mark from Security alone. Calling this after a cancelled
    // prompt therefore undoes the check mark that the click had already flipped.
    HWPToolButtonLock->setIcon(LockIcon(Config().Security));
    HWPToolButtonLock->setProperty("ImageIndex", Config().Security ? 22 : 23);
    HWPToolButtonLock->setChecked(Config().Security);
}

// ---- Commands

void TFormConfiguration::ButtonDefaultClick() {
    TConfig& config = Config();
    // Up to VersionID 1 the security items are reset without asking. From 2 on, Yes keeps them, No
    // resets them, and any other answer leaves the configuration as it is.
    FResetSecurity = true;
    // Tells the discard handler, which does the work for a selective configuration, to use the
    // answer given here; without the flag it would set FResetSecurity to true and drop a wish to
    // keep the security items.
    FDefaultsPending = true;
    if (config.VersionID >= 2) {
        const int answer = InfoShow(
            0, mtConfirmation, QStringLiteral("Do you want to leave the Security tab settings unchanged?"),
            cbYesNo, 280, 1);
        if (answer == mrBoxFirst)
            FResetSecurity = false;
        else if (answer != mrBoxSecond)
            return;
    }
    if (config.Selective) {
        HWPToolButtonDiscardClick();
        return;
    }
    ApplyDefaultValues(config, uint8_t(CurrentBand()), CurrentProject ? CurrentProject->FModuleType : 0,
                       !FResetSecurity);
    ApplyBandLimits(false);
    ShowElementValues(FResetSecurity);
    ApplyContextRules(true, 0);
    BuildConfigBytes(config, &FRestartNeeded);
    // Without a file or module images the defaults are the starting point themselves, so they
    // become the reference and the bytes do not count as changed. Otherwise they are compared with
    // what was loaded.
    if (!FileOpen() && !ModuleImages())
        ReferenceFromCurrent();
    UpdateModifiedState();
    UpdateRuleState();
}

// Goes back to the last reference or file. A selective configuration has no such state, so there
// the marks are cleared and the defaults shown, which is why ButtonDefaultClick uses this handler
// too.
void TFormConfiguration::HWPToolButtonDiscardClick() {
    TConfig& config = Config();
    const int moduleType = CurrentProject ? CurrentProject->FModuleType : 0;
    if (config.Selective) {
        if (!FDefaultsPending)
            FResetSecurity = true;
        FDefaultsPending = false;
        bool kept = false;
        for (TElementCnfg& e : config.Element) {
            // If the security items stay, their marks stay too. A marked one sets kept, which
            // leaves the configuration modified and preserves the password flags below.
            if (!FResetSecurity && (e.ID == ConfigId::AccessPasswordOn || e.ID == ConfigId::UserKeyOn)) {
                kept |= e.Modifi;
                continue;
            }
            e.Modifi = false;
        }
        HWPToolButtonDiscard->setEnabled(kept);
        HWPToolButtonSave->setEnabled(kept);
        FModified = kept;
        config.ModifiDescript = false;
        if (!kept) {
            config.ModifiPWDAccess = false;
            config.ModifiPWDUser = false;
        }
        ApplyDefaultValues(config, uint8_t(CurrentBand()), moduleType, !FResetSecurity);
        ShowElementValues(FResetSecurity);
        ApplyContextRules(true, 0);
        BuildConfigBytes(config, &FRestartNeeded);
        UpdateRuleState();
        ConfigPagerChange();
        ButtonClose->setFocus();
        return;
    }
    // What a failed load of the file's definition must give back: the edits stay unsaved and are
    // still asked about when the window closes.
    const bool wasModified = FModified, discardOn = HWPToolButtonDiscard->isEnabled(),
               saveOn = HWPToolButtonSave->isEnabled();
    const bool descript = config.ModifiDescript, access = config.ModifiPWDAccess, user = config.ModifiPWDUser;
    HWPToolButtonDiscard->setEnabled(false);
    HWPToolButtonSave->setEnabled(false);
    FModified = false;
    config.ModifiDescript = config.ModifiPWDAccess = config.ModifiPWDUser = false;
    const bool wasReady = FPagesReady;
    // The user may have switched to another version since the data was loaded. Its own definition
    // must come back first, because the values can be placed only in elements of the matching
    // version.
    if (config.DataVersionID != config.VersionID) {
        FPagesReady = false;
        if (!LoadDefinition(config.DataVersionID)) {
            FPagesReady = wasReady;
            FModified = wasModified;
            HWPToolButtonDiscard->setEnabled(discardOn);
            HWPToolButtonSave->setEnabled(saveOn);
            config.ModifiDescript = descript;
            config.ModifiPWDAccess = access;
            config.ModifiPWDUser = user;
            return;
        }
        config.VersionID = config.DataVersionID;
        UpdateLockButton();
        RebuildPagesForVersion();
        const QSignalBlocker block(ComboBoxConfigVersion);
        ComboBoxConfigVersion->setCurrentIndex(config.DataVersionID);
    }
    if (FileOpen()) {
        // An open file supplies its stored values. Without one the defaults are set first, and
        // module images then overwrite them from the reference bytes.
        ApplyConfigValues(config);
    } else {
        ApplyDefaultValues(config, uint8_t(CurrentBand()), moduleType);
        if (ModuleImages()) {
            config.DataF = config.OldDataF;
            config.DataE = config.OldDataE;
            ApplyBytesToElements(true);
            ApplyBandLimits(false);
            ApplyContextRules(true, 0);
            ApplyBytesToElements(false);
        }
    }
    // BuildConfigBytes would write the images anew from the elements. It is left out for FKSMcnfg
    // and for a file opened in network mode, so DataF and DataE stay as they are there.
    if (!FKSMcnfg && !(NetworkMode() && FileOpen())) {
        ApplyBandLimits(false);
        ShowElementValues(true);
        ApplyContextRules(true, 0);
        BuildConfigBytes(config, &FRestartNeeded);
    }
    // Has to come after the last change to the images, so that discarded edits leave no difference
    // behind.
    ReferenceFromCurrent();
    UpdateRuleState();
    Panel1->setVisible(true);
    FPagesReady = true;
    ConfigPagerChange();
}

// Replaces the generated pages after another definition was loaded and fills them from the images.
// Both callers lower FPagesReady first, because removing tabs changes the current page and so runs
// ConfigPagerChange in the middle of the work.
void TFormConfiguration::RebuildPagesForVersion() {
    // The page is remembered by its caption, since its index may differ in the new version. If no
    // visible tab bears that caption, the current page is left alone.
    const QString active = ConfigPager->tabText(ConfigPager->currentIndex());
    setUpdatesEnabled(false);
    while (ConfigPager->count() > 2) {
        QWidget* page = ConfigPager->widget(0);
        // removeTab only takes the page out of the widget and does not delete it, hence the
        // explicit delete.
        ConfigPager->removeTab(0);
        delete page;
    }
    BuildConfigPages(false);
    TConfig& config = Config();
    config.DataF[1] |= 0x04;
    ApplyBytesToElements(false);
    ApplyBandLimits(false);
    ApplyContextRules(true, 0);
    ApplyBytesToElements(false);
    UpdateModifiedState();
    UpdateRuleState();
    for (int i = 0; i < ConfigPager->count(); ++i)
        if (ConfigPager->isTabVisible(i) && ConfigPager->tabText(i) == active) {
            ConfigPager->setCurrentIndex(i);
            break;
        }
    setUpdatesEnabled(true);
}

bool TFormConfiguration::LoadDefinition(int index) {
    // A definition that does not load must leave the elements the pages show: the reader empties
    // its tables before it fails, and a save would then write a configuration without its items.
    TConfig loaded = Config();
    // Falls back to the built-in list of versions when the setup has none loaded.
    const QList<TVersion> versions =
        SetupIDE.KRO.Version.isEmpty() ? TKRO::KnownVersions() : SetupIDE.KRO.Version;
    if (LoadKROConfig(loaded, GetDefinitionFileName(index), versions, true) != 0)
        return false;
    // The result is moved into the same global object, so the TConfig references the callers hold
    // stay valid, but all they read from it may have changed. Callers save beforehand what they
    // want to keep.
    Config() = std::move(loaded);
    return true;
}

void TFormConfiguration::ComboBoxConfigVersionChange() {
    TConfig& config = Config();
    const int index = ComboBoxConfigVersion->currentIndex();
    // Choosing the version already shown is no change and must not mark the configuration as
    // modified.
    if (index == config.VersionID)
        return;
    FPagesReady = false;
    // The elements hold the newest edits, so they are written to the images first. The images are
    // then copied aside, because LoadDefinition replaces the whole configuration.
    BuildConfigBytes(config, &FRestartNeeded);
    const TByte dataF = config.DataF, dataE = config.DataE;
    if (!LoadDefinition(index)) {
        FPagesReady = true;
        // Puts the selection back to the version still in use, as the old definition and pages
        // remain.
        const QSignalBlocker block(ComboBoxConfigVersion);
        ComboBoxConfigVersion->setCurrentIndex(config.VersionID);
        return;
    }
    config.VersionID = index;
    // The values move to the new definition by their places in the images.
    config.DataF = dataF;
    config.DataE = dataE;
    UpdateLockButton();
    RebuildPagesForVersion();
    // A new version counts as a change even if no byte differs. This must follow
    // RebuildPagesForVersion, whose UpdateModifiedState judges by the bytes and flags and could
    // clear it.
    FModified = true;
    HWPToolButtonDiscard->setEnabled(true);
    if (FileOpen())
        HWPToolButtonSave->setEnabled(true);
    FPagesReady = true;
    ButtonUpload->update();
}

// Reads a file just written back into the configuration. The images and the Security flag are
// carried across the load, so those keep the editor's values and not what the reader makes of
// them.
void TFormConfiguration::ReloadSaved(const QString& path, bool showMessages) {
    TConfig& config = Config();
    const TByte dataF = config.DataF, dataE = config.DataE;
    const bool security = config.Security;
    if (!security) {
        LoadTRConfigXML(path, showMessages);
    } else {
        // A protected file is unpacked in memory with the project's password and handed to the
        // reader as content, so the plain XML is not written to disk here.
        QByteArray archive, content;
        ReadRegularFile(path, MaxArchiveEntrySize, archive);
        UnzipStream(archive, content, CurrentProject ? CurrentProject->FCfgFilePassword : QString());
        LoadTRConfigXML(path, showMessages, &content);
        // Overwrites the plain text before its memory is given back.
        content.fill('\0');
    }
    config.Security = security;
    config.DataF = dataF;
    config.DataE = dataE;
}

// Clears the extra flags as well as the byte differences; if one flag stayed set, the next
// UpdateModifiedState would report a change again.
void TFormConfiguration::MarkSaved() {
    TConfig& config = Config();
    config.ModifiDescript = config.ModifiPWDAccess = config.ModifiPWDUser = false;
    FModified = false;
    HWPToolButtonSave->setEnabled(false);
    HWPToolButtonDiscard->setEnabled(false);
    ReferenceFromCurrent();
}

void TFormConfiguration::HWPToolButtonSaveClick() {
    SaveConfig();
}

// Returns true only if the file was written. FormClose relies on this to keep the window open with
// the edits.
bool TFormConfiguration::SaveConfig() {
    // Moving the focus ends the edit in the current field before the values are written. If a skip
    // is then pending, it takes the place of this save.
    ButtonClose->setFocus();
    if (ConsumeSkipClick())
        return false;
    TConfig& config = Config();
    if (config.FFilePath.isEmpty())
        return false;
    // A failed write leaves before the reload and MarkSaved, so the edits still count as unsaved.
    if (SaveTRConfigXML(config.FFilePath) != 0)
        return false;
    ReloadSaved(config.FFilePath, true);
    if (FHost.ProjectTreeChanged)
        FHost.ProjectTreeChanged();
    MarkSaved();
    return true;
}

bool TFormConfiguration::SaveConfigAs() {
    ButtonClose->setFocus();
    if (ConsumeSkipClick())
        return false;
    TConfig& config = Config();
    const QString folder = CurrentProject ? CurrentProject->FCnfgDir : QString();
    const QString filter = config.Security ? QStringLiteral("Security configuration file (*.xmlzip)|*.xmlzip")
                                           : QStringLiteral("TR configuration (*.xml)|*.xml");
    QString path = FHost.AskSaveFile
                       ? FHost.AskSaveFile(folder, filter, QStringLiteral("Save TR configuration to file"))
                       : QString();
    if (path.isEmpty())
        return false;
    // Security decides the suffix, whatever was typed: "x.cfg" becomes "x.xmlzip" or "x.xml". The
    // question about replacing follows because it has to concern the final name, which the file
    // dialog may not have seen.
    path = WithSuffix(path, config.Security ? QStringLiteral(".xmlzip") : QStringLiteral(".xml"));
    if (QFileInfo::exists(path) && !ReplaceFile(path))
        return false;
    if (SaveTRConfigXML(path) != 0)
        return false;
    // The title and path change only after a successful write; a cancelled or failed Save as
    // leaves the editor on its former file.
    CnfgFileTitle() = QFileInfo(path).fileName();
    // The remembered password goes with the file saved last: after a plain copy, the archive it
    // opened asks for it again.
    if (CurrentProject)
        CurrentProject->FCfgFileName = path;
    ReloadSaved(path, false);
    config.FFilePath = path;
    ShowFileTitle();
    if (CurrentProject) {
        CurrentProject->FCnfgDir = QFileInfo(path).path();
        CurrentProject->Files->AddConfigFile(path, false, true, false);
        CurrentProject->Modifi();
    }
    if (FHost.ProjectTreeChanged)
        FHost.ProjectTreeChanged();
    FModified = false;
    HWPToolButtonSave->setEnabled(false);
    HWPToolButtonDiscard->setEnabled(false);
    ReferenceFromCurrent();
    return true;
}

void TFormConfiguration::HWPToolButtonLockClick() {
    TConfig& config = Config();
    if (config.Security) {
        if (!Confirm(QStringLiteral(
                         "Are you sure to remove the password protection\rfrom the TR configuration file?"),
                     280)) {
            UpdateLockButton();
            return;
        }
        config.Security = false;
    } else {
        QString password;
        // A host without this callback is treated like a cancelled prompt.
        if (!FHost.AskNewPassword || !FHost.AskNewPassword(this, password)) {
            UpdateLockButton();
            return;
        }
        config.Security = true;
        if (CurrentProject) {
            // The password has to be in the project before the configuration is saved as an
            // archive: ReloadSaved takes it from there to open the file again.
            CurrentProject->FCfgFileName = WithSuffix(config.FFilePath, QStringLiteral(".xmlzip"));
            CurrentProject->FCfgFilePassword = password;
        }
        password.fill(u'\0');
    }
    ResaveConfigFile();
    UpdateLockButton();
}

void TFormConfiguration::ResaveConfigFile() {
    // With no file yet, only the Security flag has changed; it picks the suffix at the first Save
    // as.
    if (CnfgFileTitle() == QLatin1String("none"))
        return;
    TConfig& config = Config();
    // The file being edited takes the new form; the project's other configuration files stay.
    const QString target =
        WithSuffix(config.FFilePath, config.Security ? QStringLiteral(".xmlzip") : QStringLiteral(".xml"));
    config.FFilePath = target;
    if (QFileInfo::exists(target) && !ReplaceFile(target)) {
        // The user kept the existing target, so another name is asked for. If that is not given
        // either, the editor lets go of the file: FileOpen turns false, and Save stays off from
        // the next state update.
        if (!SaveConfigAs()) {
            CnfgFileTitle() = QStringLiteral("none");
            config.FFilePath.clear();
            ShowFileTitle();
        }
        return;
    }
    if (SaveTRConfigXML(target) != 0)
        return;
    CnfgFileTitle() = QFileInfo(target).fileName();
    ShowFileTitle();
    if (CurrentProject) {
        CurrentProject->Files->AddConfigFile(target, false, true, false);
        CurrentProject->Modifi();
    }
    if (FHost.ProjectTreeChanged)
        FHost.ProjectTreeChanged();
    MarkSaved();
}

void TFormConfiguration::HWPToolButtonExportClick() {
    ButtonClose->setFocus();
    if (ConsumeSkipClick())
        return;
    const QString folder = CurrentProject ? CurrentProject->FCnfgExportDir : QString();
    QString path = FHost.AskSaveFile
                       ? FHost.AskSaveFile(folder, QStringLiteral("TR Configuration (*.trcnfg)|*.trcnfg"),
                                           QStringLiteral("Export TR Configuration to file"))
                       : QString();
    if (path.isEmpty())
        return;
    path = WithSuffix(path, QStringLiteral(".trcnfg"));
    if (CurrentProject) {
        CurrentProject->FCnfgExportDir = QFileInfo(path).path();
        CurrentProject->Modifi();
    }
    // Brings the images up to date for the export from whichever side was edited last. On the Data
    // page that is the grid, which goes to the image and on to the elements; on the other pages it
    // is the elements.
    ExportTRConfig(path, [this] {
        if (ConfigPager->currentWidget() == AdvPageData) {
            DataGridToImage();
            ApplyBytesToElements(false);
            UpdateModifiedState();
        } else {
            BuildConfigBytes(Config(), &FRestartNeeded);
        }
    });
}

void TFormConfiguration::HWPToolButtonImportClick() {
    const QString folder = CurrentProject ? CurrentProject->FCnfgExportDir : QString();
    QString path = FHost.AskOpenFile
                       ? FHost.AskOpenFile(folder, QStringLiteral("TR Configuration (*.trcnfg)|*.trcnfg"),
                                           QStringLiteral("Import TR Configuration to file"))
                       : QString();
    if (path.isEmpty())
        return;
    path = WithSuffix(path, QStringLiteral(".trcnfg"));
    if (CurrentProject) {
        CurrentProject->FCnfgExportDir = QFileInfo(path).path();
        CurrentProject->Modifi();
    }
    QByteArray record;
    // A record that cannot be read ends the import with the values untouched; only the remembered
    // folder has changed.
    if (ReadTRConfigFile(path, record) != 0)
        return;
    TConfig& config = Config();
    // Byte 30 of the record holds the version index plus one, so 3 selects entry 2. The cast keeps
    // a byte above 127 from turning negative.
    const int version = uint8_t(record[30]) - 1;
    if (version != ComboBoxConfigVersion->currentIndex()) {
        // The version must be switched before the record is applied, since the switch carries the
        // present images over and would work on the wrong definition afterwards. The panel is
        // hidden while its pages are replaced.
        Panel1->setVisible(false);
        ComboBoxConfigVersion->setCurrentIndex(version);
        ComboBoxConfigVersionChange();
        Panel1->setVisible(true);
    }
    // The reference is not updated here, so imported bytes that differ from it appear as unsaved
    // changes.
    ApplyTRCNFGRecord(record, config);
    FillDataGrid(true, DataPageActive());
    ApplyBytesToElements(false);
    ApplyBandLimits(false);
    ApplyContextRules(true, 0);
    ApplyBytesToElements(false);
    UpdateModifiedState();
    UpdateRuleState();
}

void RunConfigurationEditor(QWidget* parent, const TConfigEditorHost& host, bool ksmConfig,
                            const QString& caption) {
    // The form lives on the stack and exec blocks until it closes, so Instance and the transfer
    // hooks refer to it only during this call.
    TFormConfiguration form(parent, host, ksmConfig);
    if (!caption.isEmpty())
        form.setWindowTitle(caption);
    form.exec();
}

// ---- The transfers' view of the editor

void TFormConfiguration::FocusUploadButton() {
    ButtonUpload->setFocus(Qt::OtherFocusReason);
}

void TFormConfiguration::ShowChangeLogPage() {
    // A hidden Change Log leaves the current page as it is.
    if (ConfigPager->isTabVisible(ConfigPager->indexOf(AdvPageChange)))
        ConfigPager->setCurrentWidget(AdvPageChange);
}

bool TFormConfiguration::DataPageActive() const {
    return ConfigPager->currentWidget() == AdvPageData;
}

TConfigDataRows TFormConfiguration::DataRows() const {
    // A row the grid does not show keeps the image's byte: an absent RFPGM or band row must not
    // reach the module as 0.
    const TConfig& config = Config();
    TConfigDataRows rows{};
    // Row r stands for DataF[r + 1]: row 0 is byte 1 and row 28 is byte 29. DataF[0] has no row.
    // The last two rows come from DataE.
    for (int r = 0; r < 29; ++r)
        rows[size_t(r)] = config.DataF[size_t(r + 1)];
    rows[29] = config.DataE[kCfgRFPGMByte];
    rows[30] = config.DataE[kCfgRFBandByte];
    // Cells that exist override the image. A text that is no number reads as 0, and the cast keeps
    // the low eight bits, so 300 would become 44.
    for (int r = 0; r < int(rows.size()) && r < GridConfigData->rowCount(); ++r)
        if (const QTableWidgetItem* v = GridConfigData->item(r, 1))
            rows[size_t(r)] = uint8_t(v->text().toInt());
    return rows;
}

void TFormConfiguration::DataRowsTaken(const TConfigDataRows& rows) {
    // setText makes the table emit cellChanged for altered cells. FSuppress is raised meanwhile to
    // mark these as the program's own writes; being a counter, it can be nested.
    ++FSuppress;
    for (int r = 0; r < int(rows.size()) && r < GridConfigData->rowCount(); ++r)
        if (QTableWidgetItem* v = GridConfigData->item(r, 1))
            v->setText(QString::number(rows[size_t(r)]));
    --FSuppress;
    ApplyBytesToElements(false);
    UpdateModifiedState();
}

// Shows images already placed in DataF and DataE, in the same order as the import. The reference
// is left alone, so the user sees how they differ from it.
void TFormConfiguration::ShowReadImages() {
    FillDataGrid(true, DataPageActive());
    ApplyBytesToElements(false);
    ApplyBandLimits(false);
    ApplyContextRules(true, 0);
    ApplyBytesToElements(false);
    UpdateModifiedState();
    UpdateRuleState();
}

int TFormConfiguration::SelectedVersion() const {
    return ComboBoxConfigVersion->currentIndex();
}

void TFormConfiguration::SwitchVersion(int index) {
    // Setting the index does not emit activated, so the handler is called directly. It does
    // nothing if that version is already in use.
    ComboBoxConfigVersion->setCurrentIndex(index);
    ComboBoxConfigVersionChange();
}

void TFormConfiguration::SetUploadEnabled(bool enabled) {
    ButtonUpload->setEnabled(enabled);
}

void TFormConfiguration::SetDownloadEnabled(bool enabled) {
    ButtonDownload->setEnabled(enabled);
}

void TFormConfiguration::SetDefaultEnabled(bool enabled) {
    ButtonDefault->setEnabled(enabled);
}

void TFormConfiguration::SetEditorEnabled(bool enabled) {
    // The panel and toolbar go together to block editing. The buttons below are not covered and
    // have setters of their own for Upload, Download and Default.
    Panel1->setEnabled(enabled);
    ToolBarDesktop->setEnabled(enabled);
}
