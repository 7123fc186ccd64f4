#include "ide/shell/ui/mainstatusbar.h"

#include "ide/shell/devicestatus.h"

#include <QEvent>

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace {

// Widths of the panels in pixels; panel 6 takes what the others leave of the bar.
constexpr std::array<int, TMainStatusBar::PanelCount> kWidths{120, 29,  79,  29, 29, 29, 307,
                                                              100, 100, 105, 29, 32, 50};

// The LED colours: error, ready, data, programming mode, service tool.
constexpr std::array<const char*, 5> kLEDColours{"#D20000", "#00AA00", "#E0B000", "#0050D0", "#A000C0"};
// Glyphs of the state images of the small panels.
QString ImageGlyph(int image) {
    switch (image) {
    case 7:
        return QStringLiteral("A"); // automatic selection
    case 8:
        return QStringLiteral("L"); // locked to one device
    case 10:
        return QStringLiteral("\u25CB");
    case 11:
        return QStringLiteral("\u25CF");
    case 13:
        return QStringLiteral("\u2713"); // upload verification on
    case 32:
        return QStringLiteral("\u2013");
    default:
        return QString();
    }
}

} // namespace

TMainStatusBar::TMainStatusBar(QStatusBar& bar) : QObject(&bar), FBar(bar) {
    bar.setObjectName(QStringLiteral("StatusBar"));
    bar.setSizeGripEnabled(true);
    for (int i = 0; i < PanelCount; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setFixedWidth(kWidths[size_t(i)]);
        bar.addWidget(label, 0);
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
    // The LED sits at the left of panel 0, before the device's name.
    FLED = new QLabel(FPanels[0]);
    FLED->setObjectName(QStringLiteral("StatusLED"));
    FLED->setGeometry(3, 3, 14, 14);
    FPanels[0]->setIndent(20);
    SetImage(0, -1);
    bar.installEventFilter(this);
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // Panel 6 takes what the bar leaves: besides the other panels, the gaps between them, the size
    // grip and whatever else the bar shows (the Cancel of a running operation), so that it never
    // covers the panels to its right.
    if (watched == &FBar && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        int others = 0;
        for (int i = 0; i < PanelCount; ++i)
            if (i != 6)
                others += kWidths[size_t(i)];
        const int spacing = FBar.layout() ? std::max(FBar.layout()->spacing(), 0) : 0;
        int shown = 0;
        for (QWidget* w : FBar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(&FBar) && !w->isWindow()) {
                ++shown;
                if (std::find(FPanels.begin(), FPanels.end(), w) == FPanels.end())
                    others += w->sizeHint().width();
            }
        others += spacing * shown + 8;
        const int width = StatusPanel6Width(FBar.width(), others);
        if (FPanels[6]->width() != width || FPanels[6]->minimumWidth() != width)
            FPanels[6]->setFixedWidth(width);
    }
    return QObject::eventFilter(watched, event);
}

void TMainStatusBar::SetImage(int panel, int image) {
    QLabel* label = FPanels[size_t(panel)];
    // The LED timer sets the same image tick after tick; restyling it each time is a full re-polish.
    if (panel == 0 && label->property("image") == QVariant(image))
        return;
    label->setProperty("image", image);
    if (panel == 0) {
        const bool lit = image >= 0 && image < int(kLEDColours.size());
        FLED->setStyleSheet(lit ? QStringLiteral("QLabel { background: %1; border-radius: 7px; }")
                                      .arg(QLatin1String(kLEDColours[size_t(image)]))
                                : QStringLiteral("QLabel { background: #3a3a3a; border-radius: 7px; }"));
        return;
    }
    label->setAlignment(Qt::AlignCenter);
    label->setText(ImageGlyph(image));
}

int TMainStatusBar::Image(int panel) const {
    const QVariant v = FPanels[size_t(panel)]->property("image");
    return v.isValid() ? v.toInt() : -1;
}

void TMainStatusBar::SetText(int panel, const QString& text) {
    // The LED timer sets the same text tick after tick; an unchanged label is left alone.
    if (QLabel* label = FPanels[size_t(panel)]; label->text() != text)
        label->setText(text);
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
    // A style sheet set again re-polishes the label and lays the window out anew, even unchanged.
    if (label->property("dark").isValid() && label->property("dark").toBool() == dark)
        return;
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

int TMainStatusBar::ProgressMaximum() const {
    return FProgress->maximum();
}
