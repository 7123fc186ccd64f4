/*
 * Fills one dialog with the facts about a single project item and shows it. Each public Show
 * method sets the title and the fields of its own page, calls FillCommon for the name, path, size
 * and time rows, and ends in Run, which picks the page, hides what that page does not use and
 * starts the modal loop or OnShow. FPath and FAttributes carry the file from the fill methods to
 * the attribute boxes, which write to disk as soon as they are clicked. OK gives the result 1,
 * closing the dialog any other way through reject gives 2.
 */
#include "project/ui/formfileinfo.h"

#include "common/displaynames.h"

#include "common/ui/mainwindowowner.h"
#include "platform/shellhelpers.h"
#include "project/fileinfo.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// These are page indexes in Notebook, so their order must match the page names in the constructor.
enum TPage { pProject, pSource, pOutput, pPlugin, pConfig };
// Length limit handed to ShortPath for the path label; the tooltip keeps the full folder.
constexpr int kPathChars = 48;
} // namespace

TFormFileInfo::TFormFileInfo(QWidget* parent) : QDialog(parent ? parent : MainWindowOwner()) {
    setWindowTitle(QStringLiteral("File Properties"));
    setMinimumWidth(420);
    auto* root = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    LabelIcon = new QLabel;
    LabelIcon->setFixedSize(36, 36);
    LabelTitle = new QLabel;
    QFont big = LabelTitle->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    LabelTitle->setFont(big);
    head->addWidget(LabelIcon);
    head->addWidget(LabelTitle, 1);
    root->addLayout(head);

    auto* common = new QFormLayout;
    LabelName = new QLabel;
    LabelPath = new QLabel;
    LabelSize = new QLabel;
    LabelCreated = new QLabel;
    LabelModified = new QLabel;
    common->addRow(QStringLiteral("Name:"), LabelName);
    common->addRow(QStringLiteral("Path:"), LabelPath);
    common->addRow(QStringLiteral("Size:"), LabelSize);
    common->addRow(QStringLiteral("Created:"), LabelCreated);
    common->addRow(QStringLiteral("Modified:"), LabelModified);
    root->addLayout(common);

    Notebook = new QStackedWidget;
    root->addWidget(Notebook);
    const char* const pages[5] = {"ProjectFile", "SourceFile", "OutputFile", "PluginFile", "TRConfigFile"};
    // Only the output and plug-in pages receive widgets below. The attribute boxes and the version
    // label sit outside the stack, and Run shows or hides them.
    for (const char* name : pages) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        Notebook->addWidget(page);
    }
    // Source and configuration pages share the attribute boxes; the version is on the config page.
    auto* attrBox = new QWidget;
    auto* attr = new QHBoxLayout(attrBox);
    const char* const names[4] = {"Read-only", "Archive", "System", "Hidden"};
    for (int i = 0; i < 4; ++i) {
        Attributes[i] = new QCheckBox(QString::fromLatin1(names[i]));
        attr->addWidget(Attributes[i]);
        // Connected to clicked, not toggled: ShowAttributes sets the boxes with setChecked, which
        // does not emit clicked, so filling the dialog never writes to the file.
        connect(Attributes[i], &QCheckBox::clicked, this, [this] {
            FAttributes = TFileInfo::BuildAttributes(FAttributes, Attributes[0]->isChecked(),
                                                     Attributes[1]->isChecked(), Attributes[2]->isChecked(),
                                                     Attributes[3]->isChecked());
            // The change reaches the file at once; OK has nothing left to commit, and closing with
            // Escape does not take it back.
            TFileInfo::WriteAttributes(FPath, FAttributes);
        });
    }
    // Archive and System have no meaning on this file system; Hidden is the leading dot of the name.
    Attributes[1]->setEnabled(false);
    Attributes[2]->setEnabled(false);
    Attributes[3]->setEnabled(false);
    root->addWidget(attrBox);
    attrBox->setObjectName(QStringLiteral("AttributeBoxes"));
    LabelVersion = new QLabel;
    root->addWidget(LabelVersion);

    // Row 0 names the MCU, and memory kind i takes row i + 1: label, bar, percentage and count.
    auto* out = new QGridLayout(Notebook->widget(pOutput));
    LabelMCU = new QLabel;
    out->addWidget(new QLabel(QStringLiteral("MCU:")), 0, 0);
    out->addWidget(LabelMCU, 0, 1, 1, 3);
    const char* const rows[4] = {"Flash:", "EEPROM:", "EEEPROM:", "Extended Flash:"};
    for (int i = 0; i < 4; ++i) {
        RowLabels[i] = new QLabel(QString::fromLatin1(rows[i]));
        Bars[i] = new QProgressBar;
        // The bar's range is 0 to 100, so a percentage can be set as its value directly; the
        // figure itself is shown in the label beside it.
        Bars[i]->setRange(0, 100);
        Bars[i]->setTextVisible(false);
        Percents[i] = new QLabel;
        Counts[i] = new QLabel;
        out->addWidget(RowLabels[i], i + 1, 0);
        out->addWidget(Bars[i], i + 1, 1);
        out->addWidget(Percents[i], i + 1, 2);
        out->addWidget(Counts[i], i + 1, 3);
    }
    out->setColumnStretch(1, 1);

    auto* plug = new QFormLayout(Notebook->widget(pPlugin));
    PluginMCU = new QLabel;
    PluginDate = new QLabel;
    PluginDescription = new QLabel;
    PluginDescription->setWordWrap(true);
    PluginOS = new QLabel;
    PluginSeries = new QLabel;
    plug->addRow(QStringLiteral("MCU:"), PluginMCU);
    plug->addRow(QStringLiteral("Date:"), PluginDate);
    plug->addRow(QStringLiteral("Description:"), PluginDescription);
    plug->addRow(QStringLiteral("OS version:"), PluginOS);
    plug->addRow(QStringLiteral("Module series:"), PluginSeries);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    // Makes Enter close the dialog as OK does.
    ok->setDefault(true);
    buttons->addWidget(ok);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
}

void TFormFileInfo::FillCommon(const QString& name, const QString& path) {
    // Must be set before the dialog is shown, because the attribute boxes write to this path.
    FPath = path;
    LabelName->setText(name);
    const QString folder = QFileInfo(path).absolutePath();
    LabelPath->setText(TFileInfo::ShortPath(folder, kPathChars));
    LabelPath->setToolTip(folder);
    LabelSize->setText(TFileInfo::SizeText(GetSizeOfFile(path)));
    QDateTime created, modified, accessed;
    // The access time is fetched along with the other two but not displayed.
    GetFileTimes(path, created, modified, accessed);
    LabelCreated->setText(TFileInfo::TimeText(created));
    LabelModified->setText(TFileInfo::TimeText(modified));
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
}

void TFormFileInfo::ShowAttributes(const QString& path) {
    FAttributes = TFileInfo::ReadAttributes(path);
    // The bits are listed in the order of the boxes, not by value: Read-only 0x1, Archive 0x20,
    // System 0x4, Hidden 0x2. A value of 0x3 therefore checks Read-only and Hidden.
    const bool values[4] = {bool(FAttributes & 0x1), bool(FAttributes & 0x20), bool(FAttributes & 0x4),
                            bool(FAttributes & 0x2)};
    for (int i = 0; i < 4; ++i)
        Attributes[i]->setChecked(values[i]);
}

int TFormFileInfo::Run(int page) {
    Notebook->setCurrentIndex(page);
    const bool attrs = page == pSource || page == pConfig;
    // All four boxes share one parent widget, so what is switched is the whole row and not the
    // single boxes.
    for (QCheckBox* c : Attributes)
        c->parentWidget()->setVisible(attrs);
    LabelVersion->setVisible(page == pConfig);
    // The other pages are empty, so the stack is hidden to leave no gap. The visibility has to be
    // settled before adjustSize, which fits the window to what remains.
    Notebook->setVisible(page == pOutput || page == pPlugin);
    adjustSize();
    // With OnShow set, exec is skipped and the handler's return value becomes the result of the
    // Show method.
    return OnShow ? OnShow(this) : exec();
}

int TFormFileInfo::ShowSourceFile(const TFileInPrj& File) {
    LabelTitle->setText(TFileInfo::SourceTitle(File.AbsPath));
    LabelIcon->setPixmap(GetFileSmallIcon(File.AbsPath).pixmap(32, 32));
    FillCommon(File.Name, File.AbsPath);
    ShowAttributes(File.AbsPath);
    return Run(pSource);
}

int TFormFileInfo::ShowConfigFile(const TFileInPrj& File) {
    const bool zip = File.FileType == cnfgZipFile;
    LabelTitle->setText(zip ? QStringLiteral("XMLZIP File") : QStringLiteral("XML File"));
    LabelIcon->setPixmap(QApplication::style()
                             ->standardIcon(zip ? QStyle::SP_DriveFDIcon : QStyle::SP_FileIcon)
                             .pixmap(32, 32));
    // Without an installed version reader the label says "unknown".
    LabelVersion->setText(QStringLiteral("Version: ") +
                          (OnConfigVersion ? OnConfigVersion(File) : QStringLiteral("unknown")));
    FillCommon(File.Name, File.AbsPath);
    ShowAttributes(File.AbsPath);
    return Run(pConfig);
}

// The header values were read by the caller; only the size and times are taken from the file here.
int TFormFileInfo::ShowPluginFile(const TFileInPrj& File, const TPluginFacts& Header) {
    LabelTitle->setText(QStringLiteral("ORVA File"));
    PluginMCU->setText(TFileInfo::McuName(Header.Mcu));
    PluginDate->setText(Header.Created);
    PluginDescription->setText(Header.Description);
    PluginOS->setText(Header.OSList);
    PluginSeries->setText(GetModuleSeriesName(Header.Series));
    FillCommon(File.Name, File.AbsPath);
    return Run(pPlugin);
}

int TFormFileInfo::ShowUploadFile(const TFileInPrj& File, int FlashBytes, int ExtFlashBytes, int EepromBytes,
                                  int ExtEepromBytes) {
    LabelTitle->setText(File.FileType == ihexFile ? QStringLiteral("HEX File") : QStringLiteral("unknown"));
    const TMcuType* sizes = nullptr;
    // The size table is shifted by one against ProcType: a processor value of 2 uses row 3. An
    // unknown processor gives row 0, which, like a row beyond the table, leaves sizes null.
    const int row = File.ProcType == MCUUNKNOWN ? 0 : int(File.ProcType) + 1;
    if (row > 0 && row < SetupIDE.TypeMCU.size())
        sizes = &SetupIDE.TypeMCU[row];
    // Mind the two orders: the arguments run flash, extended flash, EEPROM, extended EEPROM, while
    // the rows and the result arrays run Flash, EEPROM, EEEPROM, Extended Flash.
    const TFileInfo::TMemoryUse use =
        TFileInfo::MemoryUse(File.ProcType, sizes, FlashBytes, ExtFlashBytes, EepromBytes, ExtEepromBytes);
    LabelMCU->setText(use.McuName);
    for (int i = 0; i < 4; ++i) {
        // Without bars the percentages disappear too, but the counts stay visible.
        Bars[i]->setVisible(use.Bars);
        Percents[i]->setVisible(use.Bars);
        Bars[i]->setValue(use.Percent[i]);
        Percents[i]->setText(QString::number(use.Percent[i]) + QStringLiteral(" %"));
        Counts[i]->setText(use.Count[i]);
        // Flash and EEPROM are enabled in any case; the two extended rows are greyed, not hidden,
        // when ExtRows is false.
        const bool enabled = i < 2 || use.ExtRows;
        RowLabels[i]->setEnabled(enabled);
        Bars[i]->setEnabled(enabled);
        Percents[i]->setEnabled(enabled);
        Counts[i]->setEnabled(enabled);
    }
    FillCommon(File.Name, File.AbsPath);
    return Run(pOutput);
}

// Without a current project, empty strings are passed on, which replaces the values of a file
// shown earlier.
int TFormFileInfo::ShowProjectFile() {
    LabelTitle->setText(QStringLiteral("Project File"));
    const QString path = CurrentProject ? CurrentProject->FFileName : QString();
    FillCommon(CurrentProject ? CurrentProject->FName : QString(), path);
    return Run(pProject);
}

void TFormFileInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, since Run may have given the dialog another size for another kind
    // of file.
    CentreOver(this, MainWindowOwner());
}
