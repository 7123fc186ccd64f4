#pragma once

#include "common/orvaos.h"
#include "tools/servicetool/changeos.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QGridLayout;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QUrl;
class TDeviceCommands;
class TProgrammingCommands;
class TProgrammingHost;
class TProject;
class TmyUSBDevice;

// What the wizard needs of the main window and the device.
struct TUpgradeOSHost {
    // Reads the module on the programmer (programming mode, MID, identification); false when it
    // could not be read (already reported).
    std::function<bool()> ReadConnectedModule;
    // Writes one plug-in file to the module (through the RF programmer when RF programming is on);
    // true when it was written (failures are reported by the upload).
    std::function<bool(const QString& path)> UploadPluginFile;
    // Status-bar panel 6 as text (empty: cleared).
    std::function<void(const QString& text)> StatusText;
    // Waits without serving the window (the module's own start); tests pass a clock of their own.
    std::function<void(int ms)> Sleep;
    // The program's folder ("Plug-ins" and "OS" beside the program).
    QString ProgramFolder;
};

// The wizard's host on the main window's device: the module read and the plug-in upload of the
// programming commands, the status bar of the window, the program's clock.
TUpgradeOSHost ProgrammingUpgradeOSHost(TmyUSBDevice& device, TDeviceCommands& commands,
                                        TProgrammingCommands& programming, TProgrammingHost& window,
                                        const QString& programFolder);

// "Change ORVA OS Wizard": replaces the OS of the module on the programmer (SPI) or, with the service
// tool as RF programmer, of modules over the air (RFPGM), with the images the OS definition lists.
class TFormUpgradeOS : public QDialog {
    Q_OBJECT
public:
    TFormUpgradeOS(TORVAOS& orvaOS, TProject& project, TUpgradeOSHost host, QWidget* parent = nullptr);
    ~TFormUpgradeOS() override;

    void ButtonNextClick();
    void ButtonBackClick();
    // One image record written: the running upload's bar moves on (its maximum is the number of
    // records of the image being written).
    void ProgressStep();
    // The lists of the combo boxes: a choice changes only while a list is open, and the caution
    // follows the new OS the list closed on.
    void ComboBoxDropDown(QComboBox* box);
    void ComboBoxCloseUp();
    void EditNewOSCloseUp();
    void EditOldOSCloseUp();

    int Step() const { return FStep; }

    QLabel* LabelHeader = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonNext = nullptr;
    QPushButton* ButtonClose = nullptr;
    QTimer* TimerBlink = nullptr;
    // Page 0.
    QTextBrowser* HTMLabelInfo = nullptr;
    // Page 1.
    QGroupBox* AdvGroupBox10 = nullptr;
    QRadioButton* RadioButtonSPI = nullptr;
    QRadioButton* RadioButtonRFPGM = nullptr;
    // Page 2 (SPI).
    QLabel *ElLabel3 = nullptr, *Label7 = nullptr, *LabelOS = nullptr, *ElLabel4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *LabelCaution = nullptr, *ElLabel2 = nullptr, *LabelPressNext = nullptr,
           *ElLabel5 = nullptr, *Label2 = nullptr, *Label14 = nullptr, *Label4 = nullptr, *ImageOK = nullptr,
           *LabelError = nullptr;
    QLineEdit *TextOS = nullptr, *TextOSNew = nullptr;
    QComboBox* ComboBoxNewOS = nullptr;
    QProgressBar* ProgressBarUpdate = nullptr;
    // Page 3 (result).
    QLabel *ElLabel1 = nullptr, *LabelFinnal = nullptr, *Label8 = nullptr, *ElLabel6 = nullptr;
    QTextBrowser *HTMLabel1 = nullptr, *HTMLabel2 = nullptr;
    QLineEdit* CurrentOS = nullptr;
    // Page 4 (RFPGM).
    QLabel *ElLabel8 = nullptr, *Label25 = nullptr, *LabelModule = nullptr, *LabelRAKTOS = nullptr,
           *Label10 = nullptr, *ElLabel13 = nullptr, *Label26 = nullptr, *LabelOldOS = nullptr,
           *ElLabel9 = nullptr, *Label19 = nullptr, *LabelNewOS = nullptr, *LabelCaution1 = nullptr,
           *ElLabel7 = nullptr, *LabelPressNext1 = nullptr, *ElLabel10 = nullptr, *Label1 = nullptr,
           *Label9 = nullptr, *Label3 = nullptr, *ImageOK1 = nullptr, *LabelError1 = nullptr;
    QLineEdit *TextModule = nullptr, *TextRAKTOS = nullptr, *TextOldOS = nullptr, *TextNewOS = nullptr;
    QComboBox *EditOldOS = nullptr, *EditNewOS = nullptr;
    QProgressBar* ProgressBarUpdate1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void Header(const QString& text);
    void SetCaution(QComboBox* box, QLabel* caution);
    void ButtonNextMouseDown();
    void HTMLLabelInfoLinkClick(const QUrl& link);
    bool GetNewOS();
    bool GetOldOS(bool rm4x);
    // False (told) when a file of the change's images is not installed.
    bool ImagesInstalled();
    void ChangeSPI();
    void ChangeRFPGM();
    void Pause(TOSImage::TPause pause, QProgressBar* bar);
    // A change's bar sits under the upload text while images go, and under "ORVA OS change in
    // progress..." while the modules rebuild their OS.
    struct TBarPlace {
        QGridLayout* Grid = nullptr;
        int UploadRow = 0, WaitRow = 0;
    };
    void PlaceBar(QProgressBar* bar, bool waiting);
    TBarPlace FSPIBar, FRFBar;
    void TimerBlinkTimer();
    void ProcessMessages();

    TORVAOS& FOS;
    TProject& FProject;
    TUpgradeOSHost FHost;
    uint8_t FStep = 1;
    const TListOS* FOSList = nullptr;
    QProgressBar* FProgressBar = nullptr;
    bool FClearBelowApplication = false;
    bool FRunning = false;
    bool FCloseWanted = false;
    TOSChangeRun FRun;
};

// The wizard while it is open; nullptr otherwise.
extern TFormUpgradeOS* FormUpgradeOS;
