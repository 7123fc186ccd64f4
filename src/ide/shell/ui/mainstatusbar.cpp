#include "ide/shell/ui/mainstatusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace {

// Widths of the panels in pixels; the last one takes what is left.
constexpr std::array<int, TMainStatusBar::PanelCount> kWidths{24, 110, 90, 90, 90, 70, 150,
                                                              60, 60,  60, 40, 60, 0};

} // namespace

TMainStatusBar::TMainStatusBar(QStatusBar& bar) : QObject(&bar), FBar(bar) {
    bar.setObjectName(QStringLiteral("StatusBar"));
    bar.setSizeGripEnabled(true);
    for (int i = 0; i < PanelCount; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (kWidths[size_t(i)] > 0)
            label->setMinimumWidth(kWidths[size_t(i)]);
        bar.addWidget(label, kWidths[size_t(i)] > 0 ? 0 : 1);
        FPanels[size_t(i)] = label;
    }
    FProgress = new QProgressBar;
    FProgress->setObjectName(QStringLiteral("ProgressBarStatus"));
    FProgress->setTextVisible(false);
    FProgress->setMaximumHeight(14);
    FProgress->hide();
    auto* layout = new QHBoxLayout(FPanels[6]);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FProgress);
    SetHintTitle(1, QStringLiteral("USB device"));
}

void TMainStatusBar::SetText(int panel, const QString& text) {
    FPanels[size_t(panel)]->setText(text);
}

QString TMainStatusBar::Text(int panel) const {
    return FPanels[size_t(panel)]->text();
}

void TMainStatusBar::SetHintTitle(int panel, const QString& title) {
    FPanels[size_t(panel)]->setToolTip(title);
}

QString TMainStatusBar::HintTitle(int panel) const {
    return FPanels[size_t(panel)]->toolTip();
}

void TMainStatusBar::SetPanelEnabled(int panel, bool enabled) {
    FPanels[size_t(panel)]->setEnabled(enabled);
}

void TMainStatusBar::SetPanelDark(int panel, bool dark) {
    QLabel* label = FPanels[size_t(panel)];
    label->setProperty("dark", dark);
    label->setStyleSheet(dark ? QStringLiteral("QLabel { background: #5a5a5a; color: white; }") : QString());
}

bool TMainStatusBar::PanelDark(int panel) const {
    return FPanels[size_t(panel)]->property("dark").toBool();
}

void TMainStatusBar::ProgressStart(int maximum) {
    FPanels[6]->setText(QString());
    FProgress->setRange(0, maximum);
    FProgress->setValue(0);
    FProgress->show();
}

void TMainStatusBar::ProgressPosition(int position) {
    FProgress->setValue(position);
}

void TMainStatusBar::ProgressStep() {
    FProgress->setValue(FProgress->value() + 1);
    FProgress->repaint();
}

void TMainStatusBar::ProgressDone() {
    FProgress->hide();
}

bool TMainStatusBar::ProgressShown() const {
    return !FProgress->isHidden();
}

int TMainStatusBar::ProgressValue() const {
    return FProgress->value();
}
