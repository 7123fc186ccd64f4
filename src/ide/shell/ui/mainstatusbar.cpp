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

// Widths of the panels in pixels; panel 6 takes what the others leave of the bar, up to its own.
constexpr std::array<int, TMainStatusBar::PanelCount> kWidths{120, 29,  79,  29, 29, 29, 307,
                                                              100, 100, 105, 29, 32, 50};
constexpr int kPanel6MinWidth = 50;
// Panel 0 gives up to this much of its width before panels at the right end have to go.
constexpr int kPanel0MinWidth = 98;
// The panels that show a text of their own: they grow to it when this platform's font needs more
// than the width chosen for them (the others show a one-character state glyph).
constexpr std::array<bool, TMainStatusBar::PanelCount> kTextPanels{
    true, false, true, false, false, false, false, true, true, true, false, false, true};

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
    case 12:
        return QStringLiteral("\u25C9"); // held on while the module stands at a breakpoint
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
        // Painted at once, in the LED timer's own wake-up: a deferred update would wake the window's
        // thread a second time for each blink (ten a second while Check Mode is on).
        if (isVisible())
            repaint();
        else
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
    // The panels stand side by side in one row of their own: the bar puts a wide gap between each
    // two of its widgets, and the fourteen gaps would take the room panel 6 needs for its text.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("StatusPanels"));
    FRow = row;
    auto* panels = new QHBoxLayout(row);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);
    bar.addWidget(row, 1);
    for (int i = 0; i < PanelCount; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (i == 6) {
            // Panel 6 takes what the other panels leave of the bar, up to its full width. Its
            // smallest width is the one the row can always give, so that no panel ever covers
            // another in a narrow window or beside the Cancel of a running operation.
            label->setMinimumWidth(kPanel6MinWidth);
            label->setMaximumWidth(kWidths[size_t(i)]);
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            panels->addWidget(label, 1);
        } else if (i == 0) {
            // The device's name gives a little of its room when the bar is short of it.
            label->setMinimumWidth(kPanel0MinWidth);
            label->setMaximumWidth(kWidths[0]);
            panels->addWidget(label);
        } else {
            label->setFixedWidth(kWidths[size_t(i)]);
            panels->addWidget(label);
        }
        FPanels[size_t(i)] = label;
        FRowItems << label;
        if (i == 10) {
            // Wide enough for the highest breakpoint number in the bold face it shows while the
            // module stands at a breakpoint.
            FDebugLabel = new QLabel(QStringLiteral("BP:"));
            FDebugLabel->setObjectName(QStringLiteral("LabelDebug"));
            QFont bold = FDebugLabel->font();
            bold.setBold(true);
            FDebugLabel->setFixedWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("BP: 255")) + 8);
            FDebugLabel->setStyleSheet(QStringLiteral("color: grey;"));
            panels->addWidget(FDebugLabel);
            FRowItems << FDebugLabel;
        }
    }
    panels->addStretch(0);
    // Panel 12 only says that the program runs on a virtual machine: without that it gives its room
    // to panel 6, whose status texts need it at the window's first size.
    FPanels[12]->hide();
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
    row->installEventFilter(this);
}

void TMainStatusBar::FitPanels() {
    // A window narrower than the panels (maximised on a small screen, or beside the Cancel of a
    // running operation) cuts them at its right end: the panels that no longer fit whole are not
    // shown until there is room again, so that none is ever drawn over its neighbour.
    const int spacing = FRow->layout()->spacing();
    int room = FRow->contentsRect().width();
    bool fits = true;
    bool first = true;
    for (QWidget* w : std::as_const(FRowItems)) {
        const bool wanted = w != FPanels[12] || !FPanels[12]->text().isEmpty();
        const int need = w->minimumWidth() + (first ? 0 : spacing);
        fits = fits && (!wanted || need <= room);
        if (wanted && fits) {
            room -= need;
            first = false;
        }
        w->setVisible(wanted && fits);
    }
}

void TMainStatusBar::KeepStatusTextWhole() {
    // Panel 6 gives its room away only down to what its text needs (up to its full width): where
    // the bar is short of room, as beside the Cancel of a running operation, the panels at the
    // right end go instead of a cut status text.
    QLabel* label = FPanels[6];
    const int need = label->text().isEmpty() ? 0 : label->minimumSizeHint().width();
    const int width = std::clamp(need, kPanel6MinWidth, kWidths[6]);
    if (label->minimumWidth() != width)
        label->setMinimumWidth(width);
    FitPanels();
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere on the bar, its panels included, takes the keyboard away from the fields.
    if (watched == &FBar && event->type() == QEvent::MouseButtonPress)
        FBar.setFocus(Qt::MouseFocusReason);
    if (watched == FRow && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        FitPanels();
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
    QLabel* label = FPanels[size_t(panel)];
    if (label->text() == text)
        return;
    label->setText(text);
    if (panel == 0) {
        // The device's name keeps the room it can give way from only while its text fits in less.
        const int need = label->minimumSizeHint().width();
        label->setMinimumWidth(std::max(kPanel0MinWidth, need));
        label->setMaximumWidth(std::max(kWidths[0], need));
    } else if (kTextPanels[size_t(panel)]) {
        const int width = std::max(kWidths[size_t(panel)], label->minimumSizeHint().width());
        if (label->minimumWidth() != width)
            label->setFixedWidth(width);
    } else if (panel == 6) {
        KeepStatusTextWhole();
        return;
    }
    if (panel == 12 || kTextPanels[size_t(panel)])
        FitPanels();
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
    FProgress->setRange(0, maximum);
    FProgress->setValue(0);
    ProgressShow();
}

void TMainStatusBar::ProgressShow() {
    FPanels[6]->setText(QString());
    KeepStatusTextWhole();
    FProgress->show();
}

void TMainStatusBar::ProgressPosition(int position) {
    FProgress->setValue(position);
}

void TMainStatusBar::ProgressStep() {
    FProgress->setValue(FProgress->value() + 1);
    FProgress->repaint();
}

bool TMainStatusBar::ProgressDone() {
    FProgress->hide();
    // A device that went away while an operation ran must not leave the panel blank.
    if (!FWaitingStatus) {
        if (!PanelDark(6) || !Text(6).isEmpty() || FDeviceText.isEmpty())
            return false;
        SetText(6, FDeviceText);
        return true;
    }
    const auto [text, dark] = *FWaitingStatus;
    FWaitingStatus.reset();
    SetDeviceStatus(text, dark);
    return true;
}

bool TMainStatusBar::ProgressShown() const {
    return !FProgress->isHidden();
}

bool TMainStatusBar::SetDeviceStatus(const QString& text, bool dark) {
    if (ProgressShown()) {
        FWaitingStatus = std::make_pair(text, dark);
        return false;
    }
    FWaitingStatus.reset();
    FDeviceText = text;
    SetText(6, text);
    SetPanelDark(6, dark);
    return true;
}

int TMainStatusBar::ProgressValue() const {
    return FProgress->value();
}

int TMainStatusBar::ProgressMaximum() const {
    return FProgress->maximum();
}
