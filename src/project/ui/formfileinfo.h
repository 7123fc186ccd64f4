#pragma once

#include "project/fileinfo.h"
#include "state/fileinprj.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QStackedWidget;

// "File Properties": what the project and the file system know about one project item.
class TFormFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormFileInfo(QWidget* parent = nullptr);

    int ShowSourceFile(const TFileInPrj& File);
    int ShowConfigFile(const TFileInPrj& File);
    // A HEX image with the sizes its caller read from it.
    int ShowUploadFile(const TFileInPrj& File, int FlashBytes, int ExtFlashBytes, int EepromBytes,
                       int ExtEepromBytes);
    int ShowPluginFile(const TFileInPrj& File, const TPluginFacts& Header);
    int ShowProjectFile();

    // The version the TR configuration editor reads from a configuration file.
    static inline std::function<QString(const TFileInPrj&)> OnConfigVersion;
    // Instead of the modal loop (tests and screenshots): called with the filled dialog; returns the result.
    static inline std::function<int(TFormFileInfo*)> OnShow;

    QStackedWidget* Notebook = nullptr;
    QLabel* LabelTitle = nullptr;
    QLabel* LabelIcon = nullptr;
    QLabel* LabelName = nullptr;
    QLabel* LabelPath = nullptr;
    QLabel* LabelSize = nullptr;
    QLabel* LabelCreated = nullptr;
    QLabel* LabelModified = nullptr;
    QLabel* LabelVersion = nullptr;
    // Read-only, Archive, System, Hidden
    std::array<QCheckBox*, 4> Attributes{};
    // Flash, EEPROM, EEEPROM, Extended Flash
    std::array<QProgressBar*, 4> Bars{};
    std::array<QLabel*, 4> Percents{};
    std::array<QLabel*, 4> Counts{};
    std::array<QLabel*, 4> RowLabels{};
    QLabel* LabelMCU = nullptr;
    // Plug-in page
    QLabel* PluginMCU = nullptr;
    QLabel* PluginDate = nullptr;
    QLabel* PluginDescription = nullptr;
    QLabel* PluginOS = nullptr;
    QLabel* PluginSeries = nullptr;

protected:
    void reject() override { done(2); }
    void showEvent(QShowEvent* event) override;

private:
    void FillCommon(const QString& name, const QString& path);
    void ShowAttributes(const QString& path);
    int Run(int page);

    QString FPath;
    uint32_t FAttributes = 0;
};
