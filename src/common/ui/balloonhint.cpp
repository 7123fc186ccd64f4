/*
 * Draws a speech bubble as a frameless tool tip window and takes it away again on time, key or
 * click. ShowBalloon stores the content, lets Layout size and mask the window, places it, and then
 * queues the installation of an application-wide event filter. HideBalloon undoes both the timer
 * and the filter, whichever of them led to it. Layout and paintEvent share the same constants and
 * must add them up alike, or text is cut off. The free functions at the end work on one shared
 * balloon.
 */
#include "common/ui/balloonhint.h"

#include "common/ui/mainwindowowner.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int kTailX = 18; // the tail's tip from the bubble's left edge
constexpr int kTailHeight = 14;
constexpr int kMargin = 8;
constexpr int kIconSize = 16;
constexpr int kRadius = 6;

// An index outside 0..3 gives a null icon, which paints nothing, while the title keeps its indent.
QIcon Picture(int index) {
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation};
    if (index < 0 || index > 3)
        return QIcon();
    return QApplication::style()->standardIcon(pictures[index]);
}

QPainterPath BubblePath(const QSize& size) {
    const QRectF body(0.5, kTailHeight + 0.5, size.width() - 1.0, size.height() - kTailHeight - 1.0);
    QPainterPath bubble;
    bubble.addRoundedRect(body, kRadius, kRadius);
    QPainterPath tail;
    tail.moveTo(kTailX, 0.5);
    tail.lineTo(kTailX - 2, kTailHeight + 1.5);
    tail.lineTo(kTailX + 14, kTailHeight + 1.5);
    tail.closeSubpath();
    return bubble.united(tail);
}

// The pointer turns null when the owning window deletes the balloon, so the next use makes a new
// one instead of touching a dead object.
QPointer<TBalloonHint>& MainBalloon() {
    static QPointer<TBalloonHint> balloon;
    return balloon;
}

} // namespace

TBalloonHint::TBalloonHint(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("BalloonHint"));
    // The field being edited keeps the focus while the balloon appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    FHideTimer = new QTimer(this);
    FHideTimer->setSingleShot(true);
    connect(FHideTimer, &QTimer::timeout, this, &TBalloonHint::HideBalloon);
}

QString TBalloonHint::ShownText() const {
    QString t = FDescription;
    // The pair must be replaced first, or each "\r\n" would become two breaks. "a\r\nb\r\n" ends
    // up as "a\nb": trailing breaks would only add empty height.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t;
}

// Needs the texts already stored. The description wraps at 600 pixels. A title 100 wide with a
// shorter description gives 16 + 6 + 100 + 2 * 8 = 138; the kTailX + 24 term keeps the tail and
// the rounded corner inside a very narrow bubble.
void TBalloonHint::Layout() {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics titleMetrics(bold);
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, 600, 400), Qt::AlignLeft | Qt::TextWordWrap, ShownText());
    const int titleWidth = kIconSize + 6 + titleMetrics.horizontalAdvance(FTitle);
    const int width = std::max({titleWidth, text.width(), kTailX + 24}) + 2 * kMargin;
    const int height =
        kTailHeight + kMargin + std::max(kIconSize, titleMetrics.height()) + 6 + text.height() + kMargin;
    resize(width, height);
    // The mask cuts the window to the bubble, leaving the area beside the tail out of it.
    setMask(QRegion(BubblePath(size()).toFillPolygon().toPolygon()));
}

void TBalloonHint::ShowBalloon(const QPoint& globalAnchor, const QString& title, const QString& description,
                               int imageIndex, int hideAfterMs) {
    FTitle = title;
    FDescription = description;
    FImageIndex = imageIndex;
    FHideAfter = hideAfterMs;
    FAnchor = globalAnchor;
    Layout();
    QPoint at = globalAnchor - QPoint(kTailX, 0);
    if (const QScreen* screen = QGuiApplication::screenAt(globalAnchor)) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from dropping below the lower one when the balloon
        // is wider than the screen, as std::clamp requires.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
    raise();
    update();
    // Starting a running timer restarts it, so a repeated showing gets its full time. With 0 or
    // less the balloon waits for a key or a click.
    if (hideAfterMs > 0)
        FHideTimer->start(hideAfterMs);
    else
        FHideTimer->stop();
    // The key or click that led here is still being delivered: watch from the next event on.
    const int shown = ++FShowCount;
    // Of several showings before the event loop runs, only the last may install the filter; a
    // balloon hidden meanwhile installs none. With this as context, the call is dropped when the
    // balloon is deleted.
    QTimer::singleShot(0, this, [this, shown] {
        if (shown != FShowCount || !isVisible() || FWatching)
            return;
        FWatching = true;
        qApp->installEventFilter(this);
    });
}

void TBalloonHint::HideBalloon() {
    FHideTimer->stop();
    if (FWatching) {
        FWatching = false;
        qApp->removeEventFilter(this);
    }
    hide();
}

bool TBalloonHint::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Qt delivers a press to the window object as well as to the widget, and only the widget's
        // counts. The event is passed on, so the press that hides the balloon still does its work.
        if (watched->isWidgetType())
            HideBalloon();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TBalloonHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = BubblePath(size());
    p.fillPath(path, palette().color(QPalette::ToolTipBase));
    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    p.drawPath(path);
    const int top = kTailHeight + kMargin;
    Picture(FImageIndex).paint(&p, QRect(kMargin, top, kIconSize, kIconSize));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const int titleHeight = std::max(kIconSize, QFontMetrics(bold).height());
    p.drawText(QRect(kMargin + kIconSize + 6, top, width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               FTitle);
    p.setFont(font());
    // Starts 6 pixels below the title row, the same gap that Layout counted into the height.
    p.drawText(QRect(kMargin, top + titleHeight + 6, width() - 2 * kMargin, height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ShownText());
}

TBalloonHint& MainBalloonHint() {
    QPointer<TBalloonHint>& b = MainBalloon();
    if (!b)
        b = new TBalloonHint(MainWindowOwner());
    return *b;
}

void HideMainBalloonHint() {
    // Asks MainBalloon directly, because MainBalloonHint would create a balloon merely to hide it.
    if (TBalloonHint* b = MainBalloon(); b && b->Showing())
        b->HideBalloon();
}

void ShowValueBalloon(QWidget* control, const QString& title, const QString& text, int imageIndex,
                      int hideAfterMs) {
    if (!control)
        return;
    // The added break stays in Description(), while ShownText trims it before measuring and
    // painting.
    MainBalloonHint().ShowBalloon(control->mapToGlobal(QPoint(100, 100)), title,
                                  text + QStringLiteral("\r\n"), imageIndex, hideAfterMs);
}
