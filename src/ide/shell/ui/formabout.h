#pragma once

#include <QDialog>

#include <functional>

struct TSystemInfoFacts;

class QLabel;
class QPushButton;

// The About box: program, system and USB library versions, the maker's sites, and Copy, which puts
// the system information on the clipboard (Shift+click also closes the box).
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    TFormAbout(const QString& programVersion, const QString& osLanguage, QWidget* parent = nullptr);

    QLabel* LabelVersion = nullptr;
    QLabel* LabelBuildDate = nullptr;
    QLabel* LabelOSName = nullptr;
    QLabel* LabelOSVersion = nullptr;
    QLabel* LabelOSLanguage = nullptr;
    QLabel* LabelDLLVersion = nullptr;
    QLabel* LabelDLLVersion1 = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonOK = nullptr;
    // The maker's sites: the logo and the home page's address, and the support pages' address.
    QLabel* Image1 = nullptr;
    QLabel* LabelWeb = nullptr;
    QLabel* LabelSupport = nullptr;

    // Copies; closes the box when the click came with Shift alone.
    void ButtonCopyClick(Qt::KeyboardModifiers modifiers);
    // Names the current device in that text (its interface and device line).
    std::function<void(TSystemInfoFacts&)> DeviceFacts;

    // Fills the facts before the box takes its size, so the window is as wide as its texts from the
    // first frame on (a size grown after mapping races the window manager and can be lost).
    void setVisible(bool visible) override;

protected:
    // The site links: lit while the mouse is over them, a click opens the site.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillFacts();
    TSystemInfoFacts SystemFacts() const;

    QString FProgramVersion;
    QString FOSLanguage;
};
