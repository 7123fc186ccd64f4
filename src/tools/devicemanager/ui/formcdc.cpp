/*
 * Runs the dialog that looks for a device on a serial port and switches its USB class. FillPorts
 * loads the list with nothing chosen, and a choice by the user leads to ElComboBoxPortChange,
 * which asks the port through TCDCExchange. Done is the one answer that shows the identity and
 * enables ButtonSwitch. ButtonSwitchClick then sends the switch to the port still shown and closes
 * the dialog whatever the outcome.
 */
#include "tools/devicemanager/ui/formcdc.h"

#include "common/messagesink.h"
#include "common/ui/pickonlycombo.h"
#include "tools/devicemanager/cdcswitch.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace {

const char* const NoPort = "None";

} // namespace

TCDCForm::TCDCForm(std::function<QStringList()> ports, bool showHints, QWidget* parent)
    : QDialog(parent), FPorts(std::move(ports)) {
    setObjectName(QStringLiteral("CDCForm"));
    setProperty("HelpContext", 57);
    setWindowTitle(QStringLiteral("Switch ORVA USB device to Custom Device mode"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ElComboBoxPort = new QComboBox(this);
    ElComboBoxPort->setObjectName(QStringLiteral("ElComboBoxPort"));
    ElComboBoxPort->setMinimumWidth(180);
    // Choosing a port starts identifying the device on it: only a choice from the opened list does.
    ChooseOnlyFromOpenList(ElComboBoxPort);
    ButtonScan = new QPushButton(QStringLiteral("Scan Ports"), this);
    ButtonScan->setObjectName(QStringLiteral("ButtonScan"));
    auto* help = new QToolButton(this);
    help->setObjectName(QStringLiteral("AdvToolBarButton1"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("What is this"));
    top->addWidget(ElComboBoxPort, 1);
    top->addWidget(ButtonScan);
    top->addWidget(help);
    v->addLayout(top);

    auto* grid = new QGridLayout;
    const char* captions[3][2] = {{"Label21", "Type:"}, {"Label23", "Version:"}, {"Label5", "ID:"}};
    // The label members are reached through their addresses, so one loop creates both columns and
    // stores the pointers. Row 0 makes the caption Label21 with "Type:" and puts the new value
    // label into LabelType.
    QLabel** values[3] = {&LabelType, &LabelVersion, &LabelID};
    const char* valueNames[3] = {"LabelType", "LabelVersion", "LabelID"};
    for (int i = 0; i < 3; ++i) {
        FCaptions[i] = new QLabel(QString::fromLatin1(captions[i][1]), this);
        FCaptions[i]->setObjectName(QString::fromLatin1(captions[i][0]));
        *values[i] = new QLabel(this);
        (*values[i])->setObjectName(QString::fromLatin1(valueNames[i]));
        grid->addWidget(FCaptions[i], i, 0);
        grid->addWidget(*values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    LabelWait = new QLabel(QStringLiteral("Wait, please ..."), this);
    LabelWait->setObjectName(QStringLiteral("LabelWait"));
    ProgressBarWait = new QProgressBar(this);
    ProgressBarWait->setObjectName(QStringLiteral("ProgressBarWait"));
    ProgressBarWait->setProperty("HelpContext", 257);
    ProgressBarWait->setTextVisible(false);
    v->addWidget(LabelWait);
    v->addWidget(ProgressBarWait);
    LabelWait->hide();
    ProgressBarWait->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonSwitch = new QPushButton(QStringLiteral("Switch"), this);
    ButtonSwitch->setObjectName(QStringLiteral("ButtonSwitch"));
    ButtonSwitch->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(ButtonSwitch);
    buttons->addWidget(cancel);
    v->addLayout(buttons);

    if (showHints) {
        ElComboBoxPort->setToolTip(QStringLiteral("Select COM port with connected ORVA USB device"));
        ButtonScan->setToolTip(QStringLiteral("Scan for available COM ports"));
        ButtonSwitch->setToolTip(
            QStringLiteral("Switch connected ORVA USB device from CDC to Custom Device mode"));
    }
    connect(ButtonScan, &QPushButton::clicked, this, [this] { ButtonScanClick(); });
    // The activated signal comes from a user's choice, not from code, so the clearing and index
    // change in FillPorts start no identification.
    connect(ElComboBoxPort, &QComboBox::activated, this, [this] { ElComboBoxPortChange(); });
    connect(ButtonSwitch, &QPushButton::clicked, this, [this] { ButtonSwitchClick(); });
    // Cancel, Esc and a finished switch attempt all close with 1, so the result does not tell the
    // caller whether a device was switched.
    connect(cancel, &QPushButton::clicked, this, [this] { done(1); });
    connect(help, &QToolButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });
    FillPorts();
    ShowIdentity(false);
}

void TCDCForm::FillPorts() {
    ElComboBoxPort->clear();
    ElComboBoxPort->addItems(FPorts ? FPorts() : QStringList());
    // A combo box selects its first entry when items are added to an empty list. Index -1 undoes
    // that, so no port looks chosen and the placeholder text shows.
    ElComboBoxPort->setCurrentIndex(-1);
    ElComboBoxPort->setPlaceholderText(QString::fromLatin1(NoPort));
}

// Hiding also empties the three value labels, which themselves stay visible. Showing brings back
// the captions alone, and the caller fills in the values.
void TCDCForm::ShowIdentity(bool shown) {
    for (QLabel* caption : FCaptions)
        caption->setVisible(shown);
    if (!shown) {
        LabelType->clear();
        LabelVersion->clear();
        LabelID->clear();
    }
}

void TCDCForm::showEvent(QShowEvent* event) {
    // Centres the dialog on its parent. With a parent at x 100 and 800 wide and a dialog 400 wide,
    // 499 - 199 puts the left edge at 300.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TCDCForm::ButtonScanClick() {
    FillPorts();
    // FillPorts has dropped the choice, so the identity shown and the right to switch, which
    // belonged to the former port, go with it.
    ShowIdentity(false);
    ButtonSwitch->setEnabled(false);
}

void TCDCForm::ElComboBoxPortChange() {
    const int index = ElComboBoxPort->currentIndex();
    // A filled list with nothing chosen has no port to ask. An empty list goes on, but just to
    // renew the placeholder.
    if (index == -1 && ElComboBoxPort->count() > 0)
        return;
    // The callback given to the exchange processes events, so the controls are locked first to
    // keep a second scan or choice from starting meanwhile. Each path below must reach the
    // unlocking at the end; an early return would leave the form disabled with the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ElComboBoxPort->setEnabled(false);
    ButtonSwitch->setEnabled(false);
    ButtonScan->setEnabled(false);
    ShowIdentity(false);
    if (ElComboBoxPort->count() > 0) {
        const QString port = ElComboBoxPort->currentText();
        TCDCExchange exchange([] { QCoreApplication::processEvents(); });
        TCDCIdentity identity;
        const auto showWait = [this](bool shown) {
            LabelWait->setVisible(shown);
            // A range of 0 to 0 makes QProgressBar show a busy indicator without a percentage. The
            // range 0 to 1 ends that.
            ProgressBarWait->setRange(0, shown ? 0 : 1);
            ProgressBarWait->setVisible(shown);
        };
        switch (exchange.Identify(port, identity, showWait)) {
        case TCDCExchange::Done:
            ShowIdentity(true);
            LabelType->setText(identity.Type);
            LabelVersion->setText(identity.Version);
            LabelID->setText(identity.ID);
            ButtonSwitch->setEnabled(true);
            break;
        case TCDCExchange::NoAnswer:
            InfoShow(0, mtInformation,
                     QStringLiteral("The ") + port + QStringLiteral(" is not connected to ORVA USB device."),
                     cbOK, 380, 3);
            break;
        case TCDCExchange::PortError:
            InfoShow(0, mtError, port + QStringLiteral(" error."), cbClose, 220, 2);
            break;
        }
    } else {
        ElComboBoxPort->setPlaceholderText(QString::fromLatin1(NoPort));
    }
    // ButtonSwitch is left out here because its state carries the result: enabled after Done,
    // still disabled after the other answers.
    ElComboBoxPort->setEnabled(true);
    ProgressBarWait->hide();
    LabelWait->hide();
    ButtonScan->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TCDCForm::ButtonSwitchClick() {
    const QString port = ElComboBoxPort->currentText();
    TCDCExchange exchange([] { QCoreApplication::processEvents(); });
    switch (exchange.Switch(port)) {
    case TCDCExchange::Done:
        break;
    case TCDCExchange::NoAnswer:
        InfoShow(0, mtError, QStringLiteral("USB class switching error."), cbClose, 320, 2);
        break;
    case TCDCExchange::PortError:
        InfoShow(0, mtError, port + QStringLiteral(" error."), cbClose, 220, 2);
        break;
    }
    done(1);
}

void TCDCForm::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer Esc with reject and the result 0. Handling it here gives the same 1 as
    // Cancel.
    if (event->key() == Qt::Key_Escape) {
        done(1);
        return;
    }
    QDialog::keyPressEvent(event);
}

