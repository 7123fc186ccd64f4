/*
 * Builds the About box, fills in its facts whenever it comes up and copies the system information
 * to the clipboard. The constructor makes the value labels empty; setVisible has FillFacts write
 * their texts just before the box appears, while SystemFacts gathers its data anew at each copy
 * and does not read the labels. The site labels carry their page in a dynamic property, and one
 * event filter serves them by reading it. The Copy button passes on the modifiers of the click,
 * which decide whether the box closes afterwards.
 */
#include "ide/shell/ui/formabout.h"

#include "common/systeminfo.h"
#include "common/ui/mainwindowowner.h"
#include "common/winosversion.h"
#include "ide/shell/helplaunchers.h"
#include "platform/shellhelpers.h"
#include "state/setupide.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A push button that reports the modifiers held at a click, which the clicked signal does not
// carry. OnClick is called from the mouse and key events themselves, so a programmatic click()
// does not reach it.
class TCopyButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    std::function<void(Qt::KeyboardModifiers)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Position, button and modifiers are read before the base class handles the event; OnClick
        // runs after it, when the button is no longer down. A press that is dragged off the button
        // and released outside does nothing.
        const bool inside = rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton;
        const Qt::KeyboardModifiers mods = event->modifiers();
        QPushButton::mouseReleaseEvent(event);
        if (inside && OnClick)
            OnClick(mods);
    }
    // Space copies; Enter is the box's (it closes it, also after a click on Copy left the focus here).
    void keyPressEvent(QKeyEvent* event) override {
        // Space acts on the press and bypasses the base class, so no clicked signal follows, and
        // holding the key copies once. An ignored Enter goes on to the dialog, which presses its
        // default button, OK.
        if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && OnClick)
            OnClick(Qt::NoModifier);
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->ignore();
        else
            QPushButton::keyPressEvent(event);
    }
};

QLabel* Caption(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

const QColor kLinkColor(0x29, 0x39, 0x55);
const QColor kLinkHoverColor(0xDE, 0xB1, 0x3D);

// A QLabel draws plain text in the WindowText role, so this recolours the address and leaves the
// rest of the palette alone.
void SetLinkColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

TFormAbout::TFormAbout(const QString& programVersion, const QString& osLanguage, QWidget* parent)
    : QDialog(parent), FProgramVersion(programVersion), FOSLanguage(osLanguage) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
    auto* grid = new QGridLayout;
    const auto row = [grid](const char* caption, QLabel*& value, const char* name) {
        value = new QLabel;
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Read once, before either widget goes in: with 3 rows counted, both go to row 3 and the
        // next pair finds 4. Reading it again for the value would put it one row below its
        // caption.
        const int r = grid->rowCount();
        grid->addWidget(Caption(caption), r, 0);
        grid->addWidget(value, r, 1);
    };
    row("Program Version:", LabelVersion, "LabelVersion");
    row("Build Date:", LabelBuildDate, "LabelBuildDate");
    row("OS Name:", LabelOSName, "LabelOSName");
    row("OS Version:", LabelOSVersion, "LabelOSVersion");
    row("OS Language:", LabelOSLanguage, "LabelOSLanguage");
    row("MPUSBAPI Version:", LabelDLLVersion, "LabelDLLVersion");
    row("WINUSBAPI Version:", LabelDLLVersion1, "LabelDLLVersion1");

    auto* title = new QLabel(QStringLiteral("<h2>ORVA IDE</h2>"));
    // The maker's sites: the logo and the home page's address lead to the home page, the second
    // address to the support pages.
    const auto link = [this](const QString& text, const char* name, TWebPage page) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        // Kept as an int that eventFilter turns back into a TWebPage. The property's presence is
        // also what marks a label as a link there.
        label->setProperty("webPage", int(page));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        SetLinkColor(label, kLinkColor);
        return label;
    };
    Image1 = link(QString(), "Image1", wpHome);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    LabelWeb = link(WebPageUrl(wpHome).host(), "LabelWeb", wpHome);
    // Only host and path are shown. A click opens the full address of the page named by the
    // property, so the text does not affect the target.
    LabelSupport = link(WebPageUrl(wpSupport).host() + WebPageUrl(wpSupport).path(), "LabelSupport", wpSupport);
    auto* head = new QHBoxLayout;
    head->addWidget(Image1);
    head->addWidget(title, 1);
    auto* sites = new QVBoxLayout;
    sites->addWidget(LabelWeb);
    sites->addWidget(LabelSupport);
    head->addLayout(sites);
    auto* copyButton = new TCopyButton(QStringLiteral("Copy"));
    copyButton->OnClick = [this](Qt::KeyboardModifiers m) { ButtonCopyClick(m); };
    ButtonCopy = copyButton;
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonCopy->setToolTip(QStringLiteral("Copy all information to the Clipboard"));
    // Push buttons in a dialog are auto-default: with the focus on Copy, Enter would otherwise
    // belong to Copy instead of OK.
    ButtonCopy->setAutoDefault(false);
    ButtonOK = new QPushButton(QStringLiteral("OK"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonCopy);
    buttons->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    // The labels and buttons were made without a parent; adding the nested layouts to the dialog's
    // own layout makes them the dialog's children, which it deletes.
    layout->addLayout(head);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

// Only the change from hidden to shown refills and places the box; a repeated show leaves texts
// and position alone. Centring follows adjustSize because it needs the final size.
void TFormAbout::setVisible(bool visible) {
    if (visible && !isVisible()) {
        FillFacts();
        adjustSize();
        if (QWidget* main = MainWindowOwner())
            CentreOver(this, main);
    }
    QDialog::setVisible(visible);
}

void TFormAbout::FillFacts() {
    const TWin32OSVersion os;
    LabelVersion->setText(FProgramVersion);
    LabelBuildDate->setText(QStringLiteral("1.11.2017"));
    LabelDLLVersion->setText(SetupIDE.UsbDLLversion);
    LabelDLLVersion1->setText(SetupIDE.WinUsbDLLversion);
    LabelOSName->setText(os.NameStr() + u' ' + os.EditionStr() +
                         (IsVirtualMachine() ? QStringLiteral(" (virtualized)") : QString()));
    // Version 10, minor 0 and build 19045 in a 64-bit program read "10.0, Build 19045, 64-bit
    // Edition".
    LabelOSVersion->setText(
        QStringLiteral("%1.%2, Build %3")
            .arg(os.MajorVersion())
            .arg(os.MinorVersion())
            .arg(os.BuildNumber()) +
        (QSysInfo::WordSize == 64 ? QStringLiteral(", 64-bit Edition") : QStringLiteral(", 32-bit Edition")));
    LabelOSLanguage->setText(FOSLanguage);
    setToolTipDuration(SetupIDE.ShowHint ? -1 : 0);
}

TSystemInfoFacts TFormAbout::SystemFacts() const {
    TSystemInfoFacts facts;
    facts.Version = FProgramVersion;
    facts.UsbDllVersion = SetupIDE.UsbDLLversion;
    facts.WinUsbDllVersion = SetupIDE.WinUsbDLLversion;
    facts.OSText = TWin32OSVersion().AsString();
    facts.Language = FOSLanguage;
    facts.VirtualMachine = IsVirtualMachine();
    // Runs last, on fields already filled, so the hook can add to them or replace them. Without a
    // hook the facts stay as set above.
    if (DeviceFacts)
        DeviceFacts(facts);
    return facts;
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !label->property("webPage").isValid())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        SetLinkColor(label, kLinkHoverColor);
        break;
    case QEvent::Leave:
        SetLinkColor(label, kLinkColor);
        break;
    // The release is consumed for every mouse button, though only the left one opens the page.
    // Enter and Leave go on to the label after the recolouring.
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OpenOrReport(WebPageUrl(TWebPage(label->property("webPage").toInt())).toString());
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAbout::ButtonCopyClick(Qt::KeyboardModifiers modifiers) {
    CopySystemInfo(SystemFacts());
    // An exact comparison: Ctrl+Shift copies and leaves the box open, and so does Space, which
    // passes no modifiers.
    if (modifiers == Qt::ShiftModifier)
        reject();
}
