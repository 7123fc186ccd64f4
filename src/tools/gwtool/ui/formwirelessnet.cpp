/*
 * Shows the access points held in the session's port buffers and lets the user scan for more and
 * pick one. FillList turns the buffer into rows that carry their index in it, and the choice hands
 * that index back to the session. A scan runs as a loop: ButtonScanClick starts it, TimerScanTimer
 * polls and restarts its single-shot timer, and ButtonStopClick ends it, reads the new list and
 * refills the rows. The user's stop, a finished scan and a failed poll all end in ButtonStopClick,
 * so buttons and page are put back in one place.
 */
#include "tools/gwtool/ui/formwirelessnet.h"

#include "common/displaynames.h"
#include "tools/gwtool/gwsession.h"
#include "tools/gwtool/ui/gwcontrols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The first two columns start 200 and 110 pixels wide, so the signal column begins at 310 and the
// hint area 30 pixels before it. The limit is fixed and does not follow a column the user resizes.
constexpr int kSignalHintFrom = 280; // pixels from the list's left edge
} // namespace

TFormWirelessNet::TFormWirelessNet(TGWSession& session, QWidget* parent, bool showHints)
    : QDialog(parent), ShowHints(showHints), FSession(session) {
    setObjectName(QStringLiteral("FormWirelessNet"));
    setWindowTitle(QStringLiteral("Wireless Networks"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(420, 330);
    auto* root = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget;
    TreeWifi = new QTreeWidget;
    TreeWifi->setObjectName(QStringLiteral("TreeWifi"));
    TreeWifi->setColumnCount(3);
    TreeWifi->setHeaderLabels(
        {QStringLiteral("Network"), QStringLiteral("Security"), QStringLiteral("Signal")});
    TreeWifi->setRootIsDecorated(false);
    TreeWifi->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeWifi->header()->resizeSection(0, 200);
    TreeWifi->header()->resizeSection(1, 110);
    // Becomes page 0, and the scan's progress added below becomes page 1. The slots switch pages
    // by these numbers, so the order of the two calls counts.
    Notebook1->addWidget(TreeWifi);
    auto* scan = new QWidget;
    auto* sl = new QVBoxLayout(scan);
    sl->addStretch();
    sl->addWidget(new QLabel(QStringLiteral("Scanning wireless networks. Please wait.")), 0, Qt::AlignCenter);
    ProgressScan = new QProgressBar;
    // An empty range makes Qt show a busy bar; a poll brings a count of networks but no measure of
    // progress.
    ProgressScan->setRange(0, 0);
    sl->addWidget(ProgressScan);
    LabelCountNetwoks = new QLabel(QStringLiteral("Number of found networks:  0"));
    LabelCountNetwoks->setObjectName(QStringLiteral("LabelCountNetwoks"));
    sl->addWidget(LabelCountNetwoks, 0, Qt::AlignCenter);
    sl->addStretch();
    Notebook1->addWidget(scan);
    root->addWidget(Notebook1, 1);
    auto* buttons = new QHBoxLayout;
    ButtonScan = new QPushButton(QStringLiteral("Scan"));
    ButtonStop = new QPushButton(QStringLiteral("Stop"));
    ButtonSelect = new QPushButton(QStringLiteral("Select"));
    ButtonClose = new QPushButton(QStringLiteral("Close"));
    // With auto-default off, Return presses none of these by itself; keyPressEvent gives it a
    // meaning while the list has the focus.
    for (QPushButton* b : {ButtonScan, ButtonStop, ButtonSelect, ButtonClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->insertStretch(2);
    root->addLayout(buttons);
    ButtonStop->hide();
    ButtonSelect->setEnabled(false);
    TimerScan = new QTimer(this);
    TimerScan->setInterval(5000);
    // Single-shot, so the next poll is timed from the end of the last one and polls cannot pile up
    // behind a slow answer.
    TimerScan->setSingleShot(true);
    connect(TimerScan, &QTimer::timeout, this, &TFormWirelessNet::TimerScanTimer);
    connect(ButtonScan, &QPushButton::clicked, this, &TFormWirelessNet::ButtonScanClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TFormWirelessNet::ButtonStopClick);
    connect(ButtonSelect, &QPushButton::clicked, this, &TFormWirelessNet::ButtonSelectClick);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(TreeWifi, &QTreeWidget::itemDoubleClicked, this, &TFormWirelessNet::TreeWifiDblClick);
    // With the settings' hints off no hint of the dialog shows, also those its opener sets.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // Comes last because it needs the list and the Select button made above; it shows what the
    // buffer already holds, without a scan.
    FillList();
}

bool TFormWirelessNet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QDialog::eventFilter(watched, event);
    if (!ShowHints)
        return true;
    if (watched == TreeWifi->viewport()) {
        // A row's hint is its signal level, shown over the right part of the list that holds the
        // signal column.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QTreeWidgetItem* item = TreeWifi->itemAt(help->pos());
        if (item && help->pos().x() > kSignalHintFrom)
            QToolTip::showText(help->globalPos() + QPoint(100, 0), item->toolTip(2), TreeWifi->viewport());
        else
            QToolTip::hideText();
        // Reported as handled, so the view does not go on to show the item's tool tip in its own
        // way.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormWirelessNet::FillList() {
    TreeWifi->setUpdatesEnabled(false);
    TreeWifi->clear();
    QList<TWifiAP>& list = FSession.Port().Buffers.WifiAPs;
    for (int i = 0; i < list.size(); ++i) {
        auto* item = new QTreeWidgetItem(TreeWifi);
        item->setText(0, list[i].Name);
        // The index into WifiAPs, not the name, identifies the choice. It holds only as long as
        // the buffer is unchanged, so each new read of the list has to be followed by a refill.
        item->setData(0, Qt::UserRole, i);
        const uint8_t security = list[i].Attr[0];
        item->setText(1, WifiSecurityToStr(security));
        if (security != 0)
            item->setIcon(1, QIcon(TGWLockIcon()));
        // The gateway's levels above 3 count as 3, also for whoever reads the list later.
        list[i].Attr[1] = std::min<uint8_t>(list[i].Attr[1], 3);
        const int signal = list[i].Attr[1];
        // Level 0 of the picture means no link, so a listed network starts at 1: a reported 0
        // lights one bar, and a reported 7 is cut to 3 and lights all four.
        item->setIcon(2, QIcon(TGWSignalIcon(signal + 1)));
        if (ShowHints)
            item->setToolTip(2, QString::number(signal));
        item->setTextAlignment(1, Qt::AlignCenter);
    }
    ButtonSelect->setEnabled(!list.isEmpty());
    TreeWifi->setUpdatesEnabled(true);
}

void TFormWirelessNet::ButtonScanClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ButtonScan->setEnabled(false);
    uint8_t status = 0;
    int found = 0;
    const bool ok = FSession.ScanWifi(1, status, found);
    QApplication::restoreOverrideCursor();
    ButtonScan->setEnabled(true);
    // A scan that did not start leaves the list page and its buttons as they were.
    if (!ok)
        return;
    LabelCountNetwoks->setText(QStringLiteral("Number of found networks:  0"));
    Notebook1->setCurrentIndex(1);
    ButtonScan->hide();
    ButtonSelect->hide();
    ButtonStop->show();
    TimerScan->start();
}

void TFormWirelessNet::TimerScanTimer() {
    TimerScan->stop();
    // A poll that falls due as the dialog closes: the scan is left to the gateway, and nothing
    // more is asked for a dialog that is gone.
    if (!isVisible())
        return;
    uint8_t status = 0;
    int found = 0;
    if (!FSession.ScanWifi(2, status, found)) {
        ButtonStopClick();
        return;
    }
    // A status other than 0 keeps the polling going; 0 falls through to the common end below.
    if (status != 0) {
        LabelCountNetwoks->setText(QStringLiteral("Number of found networks: %1").arg(found, 2));
        // ButtonStopClick hides this button, so its visibility tells whether the scan is still
        // wanted after the call above.
        if (ButtonStop->isVisible())
            TimerScan->start();
        return;
    }
    ButtonStopClick();
}

void TFormWirelessNet::ButtonStopClick() {
    TimerScan->stop();
    ButtonStop->hide();
    ButtonSelect->show();
    ButtonScan->show();
    uint8_t status = 0;
    int found = 0;
    // If ending the scan fails, buffer and rows both stay as they were and still match each other.
    if (FSession.ScanWifi(0, status, found)) {
        // The list shows what the read brought, also when it broke off: a row left from before
        // would pick another network than it names.
        FSession.ReadWifiList();
        FillList();
    }
    Notebook1->setCurrentIndex(0);
    if (TreeWifi->topLevelItemCount()) {
        TreeWifi->setCurrentItem(TreeWifi->topLevelItem(0));
        TreeWifi->setFocus();
    }
}

void TFormWirelessNet::TreeWifiDblClick() {
    ButtonSelectClick();
}

void TFormWirelessNet::ButtonSelectClick() {
    // The row's stored index is passed on before accept() closes the dialog, so the session knows
    // the network by the time the opener goes on.
    if (TreeWifi->topLevelItemCount() && TreeWifi->currentItem())
        FSession.SelectWifiNetwork(TreeWifi->currentItem()->data(0, Qt::UserRole).toInt());
    accept();
}

void TFormWirelessNet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QWidget* tool = parentWidget()) {
        // Halves rounded down, also when the dialog is the larger.
        const auto half = [](int d) { return d >= 0 ? d / 2 : -((1 - d) / 2); };
        const QRect t = tool->frameGeometry();
        // A dialog 5 pixels wider than its parent gives d = -5 and an offset of -((1 + 5) / 2) =
        // -3, where plain integer division would give -2.
        move(t.left() + half(t.width() - width()), t.top() + half(t.height() - height()));
    }
    if (TreeWifi->topLevelItemCount()) {
        TreeWifi->setCurrentItem(TreeWifi->topLevelItem(0));
        TreeWifi->setFocus();
    }
}

void TFormWirelessNet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Differs from the 0 of the Close button's reject() and the 1 of accept(), so the opener
        // can tell Escape from both.
        done(3); // Abort
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && TreeWifi->hasFocus()) {
        ButtonSelectClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
