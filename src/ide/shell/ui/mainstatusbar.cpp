#include "ide/shell/ui/mainstatusbar.h"

#include "ide/shell/devicestatus.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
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

// The LED paints itself: a blink changes its colour and repaints its own few pixels, where a style
// sheet would re-polish the label and lay out and repaint the status bar with the window behind it.
class TStatusLED : public QWidget {
public:
    explicit TStatusLED(QWidget* parent) : QWidget(parent) {
        // It fills its own square, so nothing behind it is painted again.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetColour(const QColor& colour) {
        if (colour == FColour)
            return;
        FColour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(FColour);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor FColour{0x3a, 0x3a, 0x3a};
};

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
        if (i == 10) {
            // Wide enough for the highest breakpoint number in the bold face it shows while the
            // module stands at a breakpoint.
            FDebugLabel = new QLabel(QStringLiteral("BP:"));
            FDebugLabel->setObjectName(QStringLiteral("LabelDebug"));
            QFont bold = FDebugLabel->font();
            bold.setBold(true);
            FDebugLabel->setFixedWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("BP: 255")) + 8);
            FDebugLabel->setStyleSheet(QStringLiteral("color: grey;"));
            bar.addWidget(FDebugLabel, 0);
        }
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
    FLED = new TStatusLED(FPanels[0]);
    FLED->setObjectName(QStringLiteral("StatusLED"));
    FLED->setGeometry(3, 3, 14, 14);
    FPanels[0]->setIndent(20);
    SetImage(0, -1);
    bar.installEventFilter(this);
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere on the bar, its panels included, takes the keyboard away from the fields.
    if (watched == &FBar && event->type() == QEvent::MouseButtonPress)
        FBar.setFocus(Qt::MouseFocusReason);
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
                    others += std::max(w->sizeHint().width(), w->minimumWidth());
            }
        others += spacing * shown + 8;
        // The bar's own layout knows its gaps and spacers exactly: what it needs besides panel 6.
        if (QLayout* layout = FBar.layout())
            others = std::max(others, layout->minimumSize().width() - FPanels[6]->minimumWidth());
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
        static_cast<TStatusLED*>(FLED)->SetColour(lit ? QColor(QLatin1String(kLEDColours[size_t(image)]))
                                                      : QColor(0x3a, 0x3a, 0x3a));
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
