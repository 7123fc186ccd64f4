#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QWidget;
class TMIDScanList;
struct TUploadRow;
struct TConfigUploadRow;

// One module a coordinator or node reported as prebonded.
struct TPrebondedEntry {
    int32_t Device = 0; // the node whose list reported it, 0 the coordinator
    uint32_t MID = 0;
    uint32_t UserData = 0;
    uint8_t Address = 254; // the address authorised for it; 254 until one is
};

// The one progress window of every network-manager operation and of the service-mode commands. It
// exists only while an operation runs: a Show routine creates it, the operation drives its step
// lines, bars and trees, CloseProgress frees it. Its buttons only set flags the operation polls.
class TFormORVNETinfo : public QDialog {
    Q_OBJECT
public:
    // The window the dialog lives in (the network manager's dock) and the main window whose frame
    // (docks, status bar, toolbars) is disabled while the dialog is shown.
    static void SetWindows(QWidget* networkDock, QWidget* mainWindow);
    // Enables or disables the main window's frame; set by the main window.
    static std::function<void(bool enabled)> OnFrameEnabled;
    // True while the TR configuration editor is open (its upload closes the dialog itself).
    static std::function<bool()> ConfigEditorOpen;
    // The retry routines of the network backup (returns the nodes still inaccessible) and of the
    // TR configuration upload.
    static std::function<int()> OnTryBackupSelected;
    static std::function<void()> OnTryUploadCfgSelected;
    // Sets or clears the abort flags of the UDP and COM transports (the main window's links).
    static std::function<void(bool abort)> OnTransportAbort;
    // Opens a help topic (the main window's help).
    static std::function<void(int topic)> OnHelpTopic;
    // The main window's service-mode MID list.
    static void SetMIDScanTree(TMIDScanList* list);

    static bool ShowProgress(int kind);
    static void ShowLoading(int maximum);
    static void ShowDiscovery();
    static void ShowEnumeration();
    static void ShowBonding();
    static void ShowPrebonding();
    static void ShowUpdateMap(bool adjustWidth);
    static void ShowVerifyChecksum();
    static bool ShowUpload(bool osChange, bool verifyOnly);
    static bool ShowUploadCfg();
    static void SetStepState(int step, int imageIndex, const QString& text, bool highlight);
    static void CloseProgress();
    static void SetHelpContexts(int value);
    // The bar of the current page and its text; maximum 0 runs it endlessly.
    static void SetBar(int position, int maximum, const QString& text);
    // The operations' view of the pages: a label by its TNetworkHost::TProgressLabel index (a
    // disabled one is grey), a bar by its number (0, 2, 3, 4, 5), the current page's Abort caption.
    static void SetLabel(int label, const QString& text, bool enabled);
    static void SetBarOf(int bar, int position, int maximum, bool endless);
    static void SetAbortCaption(const QString& caption);
    // The upload page's tree from the operation's rows.
    static void FillUploadTree(const QList<TUploadRow>& rows);

    static void AddPrebonded(int32_t device, uint32_t mid, uint32_t userData);
    static int PrebondedCount();
    static int64_t GetPrebondedMID(int index);
    static void SetPrebondedRow(int index, const QString& text, int imageIndex);
    static bool IsBackupChecked();
    // The whole-network backup's tree of inaccessible nodes: a row (checked, focused), its removal,
    // the checked addresses, and the current page's bar stopped.
    static void AddBackupItem(int address, const QString& mid);
    static void RemoveBackupItem(int address);
    static QList<int> CheckedBackupItems();
    static void StopBar();
    static bool IsUploadCfgChecked();
    // The configuration upload page: its tree from the rows, the ticked addresses, the bar and
    // label while a transfer runs.
    static void FillUploadCfgTree(const QList<TConfigUploadRow>& rows);
    static QList<int> CheckedUploadCfgRows();
    static void SetUploadCfgRunning(bool running);

    // The service mode's MID list: a heard module added or counted again, the sightings of a MID in
    // the project's service-mode log, and the module the session connected to.
    static void AddScannedMID(const QString& mid, bool connected);
    // The restore's choice of a backup entry (kind 13): one row per entry (address, MID), the
    // entry of `selected` preselected; waits until the dialog is left. The chosen entry's MID, or
    // empty when the user closed the dialog without Restore; Restore also confirms the restore.
    static QString ChooseBackupEntry(const QList<QPair<QString, QString>>& rows, const QString& selected,
                                     bool& confirmed);
    static int CountMIDInLog(const QString& mid);
    static void MarkConnectedMID();

    // A help pick landed on one of the trees that open the operation's topic themselves.
    static bool IsInfoTree(const QWidget* widget);

    // The user's decision (go on, save) and the chosen backup entry.
    static bool ProgressDecision;
    static bool ProgressRestore;
    static bool HelpMode;
    static bool InfoTreeHelpPending;
    // The module the service mode connects to (0: the first available one), as the device thread
    // holds it.
    static std::function<uint32_t()> ServiceModeMID;

    int FStep = 0;
    QList<TPrebondedEntry> FPrebonded;
    int FHelpContext = 221;
    // The screen cursor while the mouse is over a button.
    Qt::CursorShape FSavedCursor = Qt::ArrowCursor;

    QStackedWidget* Notebook = nullptr;
    QWidget *PageORVNET = nullptr, *PageKSM = nullptr, *PageBackupAll = nullptr, *PageUpload = nullptr,
            *PageUploadCfg = nullptr, *PageRestore = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr, *Image4 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel* GradientLabel1 = nullptr;
    QProgressBar* ProgressBarInfo = nullptr;
    QLabel* LabelBargraf = nullptr;
    QTreeWidget* PrebondedTree = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QToolButton *AdvToolBarButton1 = nullptr, *AdvToolBarButton2 = nullptr, *AdvToolBarButton3 = nullptr,
                *AdvToolBarButton4 = nullptr;
    QLabel* LabelQuestion = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton *ButtonYes = nullptr, *ButtonNo = nullptr;
    QLabel *Image10 = nullptr, *Label10 = nullptr;
    QTreeWidget* BackupTree = nullptr;
    QProgressBar *ProgressBarInfo2 = nullptr, *ProgressBarInfo3 = nullptr;
    QLabel* LabelBargraf2 = nullptr;
    QPushButton *ButtonTrySelected = nullptr, *ButtonSave = nullptr, *ButtonAbort2 = nullptr;
    QLabel *Image11 = nullptr, *Image12 = nullptr, *Image13 = nullptr;
    QLabel *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
    QLabel* GradientLabel5 = nullptr;
    QWidget* Panel4 = nullptr;
    QTreeWidget* UploadTree = nullptr;
    QProgressBar* ProgressBarInfo4 = nullptr;
    QLabel* LabelBargraf4 = nullptr;
    QPushButton *ButtonNext = nullptr, *ButtonAbort3 = nullptr;
    QLabel *Image7 = nullptr, *Label7 = nullptr;
    QTreeWidget* UploadCfgTree = nullptr;
    QProgressBar* ProgressBarInfo5 = nullptr;
    QLabel* LabelBargraf5 = nullptr;
    QPushButton *ButtonTrySelected5 = nullptr, *ButtonAbort5 = nullptr;
    QLabel* Label9 = nullptr;
    QTableWidget* StringGridMID = nullptr;
    QPushButton *ButtonRestore = nullptr, *ButtonAbort6 = nullptr;

    // The abort path of the Abort and Close buttons; the caption decides what it does.
    void ButtonAbortClick(const QString& caption);
    void ButtonTrySelectedClick();
    void ButtonSaveClick();
    // A click on a header of the backup-entry grid.
    void SortStringGridMID(int column);
    // "What is this": the next click picks a control whose help opens.
    void AdvToolBarButton1Click();
    // Over the Abort, Close and help buttons the cursor is the arrow, elsewhere the operation's.
    void ButtonMouseEnter();
    void ButtonMouseLeave();

protected:
    explicit TFormORVNETinfo(QWidget* parent);
    ~TFormORVNETinfo() override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static TFormORVNETinfo* Create(bool uploadParent = false);
    void SelectPage(QWidget* page);
    void ResetORVNETPage(bool selectPage = true);
    void ShowNonModal(bool focusAbort = true);
    void SetLayoutStandard();
    QLabel* StepImage(int step) const;
    QLabel* StepLabel(int step) const;
    void ToggleCheckAll(QTreeWidget* tree, bool treeArea = false);
    // Enter, Esc and Alt+F4 wherever the focus is; true when the key was the dialog's.
    bool FormKeyPress(const QKeyEvent& event);
    // The shown page's width and the bar's indent under the step texts, as the operation lays the
    // page out (the dialog's size follows from them and the texts).
    void SetPageWidth(int width);
    void SetBarIndent(int indent);
    bool FClosing = false;
    QWidget* FBarBlock = nullptr; // the bar and its text on the ORVNET page
};

// The dialog while it exists, else nullptr.
extern TFormORVNETinfo* FormORVNETinfo;
