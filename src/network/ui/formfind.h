#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TNetworkMapView;

// The "Find Node" dialog: the search mode (address, VRN or MID, kept in the project) and the text to
// look for. It only collects them; FindNodeCommand searches.
class TFormFind : public QDialog {
    Q_OBJECT
public:
    // helpContext: the main window's context-help action, behind the dialog's help button.
    explicit TFormFind(QWidget* parent = nullptr, QAction* helpContext = nullptr);

    int Mode() const { return FMode; }
    QString FindText() const;

    QLineEdit* EditFind = nullptr;
    QRadioButton* RadioAddress = nullptr;
    QRadioButton* RadioVRN = nullptr;
    QRadioButton* RadioID = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyMode(int mode);
    void RadioFindClick(int mode);
    void EditFindChange();
    int FMode = 0;
};

// The Find command: asks for the node, then highlights it on the map and focuses its table row.
// Returns the address found, or -1 (cancelled, no number, or "Requested node not found." shown).
int FindNodeCommand(QWidget* mainWindow, TNetworkMapView& map, QAction* helpContext = nullptr);
