#pragma once

#include <QComboBox>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QGroupBox;
class QRadioButton;
class QToolButton;
class TProject;
struct TSetupIDE;

// An editable box with a drop-down history: at most 255 characters, ten entries remembered from
// what is entered, and "Clear History" on the dropped-down list's context menu. Changes of the
// entries are reported so that the owner can keep them with the project.
class THistoryCombo : public QComboBox {
    Q_OBJECT
public:
    explicit THistoryCombo(QWidget* parent = nullptr);
    ~THistoryCombo() override;
    QStringList History() const;
    void SetHistory(const QStringList& items);
    // Puts text at the top of the history (an equal entry moves there) and into the box.
    void PushText(const QString& text);

signals:
    void HistoryChanged();
    void FocusChanged(bool in);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool FSetting = false;
};

// The project's build settings: the compiler and its options, when the Build window shows, the
// pre-build and post-build steps and uploads after warnings, plus the pre-upload step that the
// "Programming" page shows. Every change goes into the project at once and marks it modified.
// Only the pre-upload group is made with the page; the rest when the page is first shown (or Make).
class TBuildSettingsPage : public QWidget {
    Q_OBJECT
public:
    struct THost {
        // The file dialog: title, start folder, filter; empty when cancelled.
        std::function<QString(const QString&, const QString&, const QString&)> GetOpenFileName;
        std::function<bool()> Manual; // a device operation holds the device
        std::function<void(const QString&)> OpenUrl;
        QString ProgramDir;
        QAction* CompilerGuide = nullptr; // "Compiler User´s Guide" from its start
    };
    TBuildSettingsPage(TProject& project, TSetupIDE& setup, THost host, QWidget* parent = nullptr);

    // Makes the page's controls now (they show the project's values) if they are not made yet.
    void Make();
    bool Made() const { return EditCompiler; }
    // Shows the project's values without marking it modified.
    void ShowProject();

    THistoryCombo* EditCompiler = nullptr;
    THistoryCombo* ComboOptionsCompiler = nullptr;
    THistoryCombo* ComboPreBuild = nullptr;
    THistoryCombo* ComboPostBuild = nullptr;
    THistoryCombo* ComboPreUpload = nullptr;
    QGroupBox* AdvGroupBox8 = nullptr; // "Pre-build Step "
    QGroupBox* AdvGroupBox9 = nullptr; // " Post-build Step "
    QGroupBox* BoxPreUpload = nullptr; // "Pre-upload Step ", shown on the "Programming" page
    QCheckBox* CheckBuildAllowUpload = nullptr;
    QRadioButton* RadioShowBuild[4] = {};
    QToolButton* ButtonWebCC5X = nullptr;
    QToolButton* AdvToolButton5 = nullptr;

    void ButtonBrowseCompilerClick();
    void ButtonBrowseBuildClick(int tag);
    void ButtonDefaultOptionsClick();
    void AdvToolButton5Click();

signals:
    // Focus entered (true) or left one of the five text boxes: the Del shortcuts of the tree's and
    // the watch list's Remove commands are taken away meanwhile.
    void TextBoxFocus(bool in);

protected:
    void showEvent(QShowEvent* event) override;

private:
    THistoryCombo* HistoryBox(const char* name, const QString& hint, QWidget* parent);
    QGroupBox* StepGroup(const QString& caption, const char* name, THistoryCombo*& box, const char* boxName,
                         const QString& hint, int tag);
    void WatchText(THistoryCombo* box, QString TProject::*field);
    void Changed();
    void KeepHistories();
    TProject& FProject;
    TSetupIDE& FSetup;
    THost FHost;
    bool FShowing = false;
};
