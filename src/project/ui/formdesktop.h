#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TDesktopHost;

// Save and Delete of desktops. One dialog lives with the main window; each command re-labels it
// (ShowSave, ShowDelete) and shows it modally.
class TFormDesktop : public QDialog {
    Q_OBJECT
public:
    explicit TFormDesktop(TDesktopHost& host, QWidget* parent = nullptr);

    // Prepare the Save or Delete page; the caller then calls exec().
    void ShowSave();
    void ShowDelete();

    QStackedWidget* Pages = nullptr;
    QComboBox* ComboBoxLayout = nullptr;
    QPushButton* BtSaveOK = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* BtDeleteOK = nullptr;

    void BtSaveOKClick();
    void BtDeleteOKClick();
    void UpdateDeleteButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RefillChoices(uint16_t editFallback, uint16_t debugFallback);
    // The project remembers the desktop at this position of the list as its last one in the mode shown.
    void RememberShown(int index);
    TDesktopHost& FHost;
};
