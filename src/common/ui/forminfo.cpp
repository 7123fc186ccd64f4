/*
 * Shows a small frameless wait window with a progress bar, centred over another window. ShowOver
 * works out the position and showEvent applies it, while the global pointer gives other code
 * access to the newest instance.
 */
#include "common/ui/forminfo.h"

#include "common/ui/mainwindowowner.h"

#include <QLabel>
#include <QProgressBar>

TFormInfo* FormInfo = nullptr;

TFormInfo::TFormInfo(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Information"));
    setFixedSize(306, 111);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x2B, 0x4C, 0x7E));
    setPalette(pal);
    LabelInfo = new QLabel(QStringLiteral("Data processing. Wait, please. "), this);
    LabelInfo->setAlignment(Qt::AlignCenter);
    QPalette lp = LabelInfo->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    LabelInfo->setPalette(lp);
    LabelInfo->setGeometry(10, 16, 286, 40);
    ProgressBarInfo = new QProgressBar(this);
    ProgressBarInfo->setGeometry(20, 66, 266, 18);
    ProgressBarInfo->setTextVisible(false);
    ProgressBarInfo->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid #808080; }"
                       "QProgressBar::chunk { background: #22B14C; }"));
    FormInfo = this;
}

TFormInfo::~TFormInfo() {
    // A newer window may have taken over the pointer, which must then stay.
    if (FormInfo == this)
        FormInfo = nullptr;
}

void TFormInfo::ShowOver(QWidget* window) {
    if (window) {
        const QRect o = window->frameGeometry();
        // Over a window 1000 wide at left 200 this gives (1000 - 306) / 2 + 200 = 547. Without a
        // window the last position is used again.
        FLeft = (o.width() - width()) / 2 + o.left();
        FTop = (o.height() - height()) / 2 + o.top();
        // Passing the flags keeps it a separate tool window; setParent with the parent alone would
        // embed it. Reparenting also hides it, so show() must follow.
        if (parentWidget() != window)
            setParent(window, windowFlags());
    }
    show();
}

void TFormInfo::ShowFormMain() {
    ShowOver(MainWindowOwner());
}

void TFormInfo::ShowFormGWTool(QWidget* gatewayTool) {
    ShowOver(gatewayTool);
}

void TFormInfo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    move(FLeft, FTop);
}
