#include "clipcheck.h"

#include "common/ui/cellspan.h"
#include "common/ui/overflowmenu.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QRegularExpression>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitterHandle>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A pixel of rounding is no cut.
constexpr int kSlack = 1;
// The room a window manager's title bar keeps beside the title for its icon, buttons and margins.
constexpr int kTitleButtons = 100;

QString Describe(const QWidget* w) {
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        s += QLatin1Char(' ') + w->objectName();
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    if (!text.isEmpty())
        s += QStringLiteral(" \"%1\"").arg(text.left(40));
    return s;
}

QString WindowName(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

bool IsViewport(const QWidget* w) {
    auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Controls whose own parts the style lays out (tool bars hide what has no room behind their
// extension button, tab and menu bars scroll) are looked at as a whole, not part by part.
bool LooksAtChildren(const QWidget* w) {
    return !qobject_cast<const QToolBar*>(w) && !qobject_cast<const QTabBar*>(w) &&
           !qobject_cast<const QMenuBar*>(w) && !qobject_cast<const QAbstractSpinBox*>(w) &&
           !qobject_cast<const QAbstractItemView*>(w);
}

void CheckText(const QWidget* w, const QString& where, QStringList& out) {
    const QSize size = w->size();
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return;
        if (l->wordWrap()) {
            const int need = l->heightForWidth(l->width());
            if (need > size.height() + kSlack)
                out << QStringLiteral("%1 | %2: text needs %3 px of height, shows %4")
                           .arg(where, Describe(w))
                           .arg(need)
                           .arg(size.height());
            return;
        }
    } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return;
        // A tool button shows only its icon in that style; without an icon it shows its text.
        if (auto* t = qobject_cast<const QToolButton*>(w);
            t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
            return;
        // The text and icon with a few pixels each side: a push button's size hint also holds the
        // style's smallest button width, which a narrower button with a short text does not need.
        QSize need = b->sizeHint();
        if (qobject_cast<const QPushButton*>(w)) {
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
            QString text = b->text();
            text.remove(QLatin1Char('&'));
            need.setWidth(std::min(need.width(), b->fontMetrics().horizontalAdvance(text) + icon + 8));
            need.setHeight(std::min(need.height(), b->fontMetrics().height() + 2));
        }
        if (need.width() > size.width() + kSlack || need.height() > size.height() + kSlack)
            out << QStringLiteral("%1 | %2: needs %3x%4, shows %5x%6")
                       .arg(where, Describe(w))
                       .arg(need.width())
                       .arg(need.height())
                       .arg(size.width())
                       .arg(size.height());
        return;
    } else if (!qobject_cast<const QGroupBox*>(w) && !qobject_cast<const QAbstractSpinBox*>(w)) {
        return;
    }
    const QSize need = w->minimumSizeHint();
    if (need.width() > size.width() + kSlack || need.height() > size.height() + kSlack)
        out << QStringLiteral("%1 | %2: needs %3x%4, shows %5x%6")
                   .arg(where, Describe(w))
                   .arg(need.width())
                   .arg(need.height())
                   .arg(size.width())
                   .arg(size.height());
}

// The rows a column check looks at: the first rows of a list or table; of a tree also the rows of its
// expanded branches, as far down as a window shows at once.
QList<QModelIndex> ShownRows(const QAbstractItemView* view, int column) {
    QList<QModelIndex> rows;
    const QAbstractItemModel* model = view->model();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent) && rows.size() < 60; ++r) {
            const QModelIndex index = model->index(r, column, parent);
            rows << index;
            const QModelIndex first = index.siblingAtColumn(0);
            if (tree && tree->isExpanded(first))
                walk(first);
        }
    };
    if (tree) {
        walk(view->rootIndex());
    } else {
        for (int r = 0; r < std::min(model->rowCount(view->rootIndex()), 20); ++r)
            rows << model->index(r, column, view->rootIndex());
    }
    return rows;
}

// Captions of visible columns narrower than their text, and short cell texts a column shows less than
// two thirds of (a long text in a narrow column is elided by design; a date cut to one character is
// not).
void CheckColumns(const QAbstractItemView* view, const QString& where, QStringList& out) {
    QHeaderView* header = nullptr;
    if (auto* t = qobject_cast<const QTableView*>(view))
        header = t->horizontalHeader();
    else if (auto* t = qobject_cast<const QTreeView*>(view))
        header = t->header();
    if (!header || !view->model())
        return;
    const QAbstractItemModel* model = view->model();
    const int margin = view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QFontMetrics headerFont(header->font());
    const QFontMetrics cellFont(view->font());
    const int visibleWidth = view->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) <= 0)
            continue;
        const int x = header->sectionViewportPosition(c);
        const int width = header->sectionSize(c);
        if (x < 0 || x + width > visibleWidth) // scrolled out of view: the user scrolls to it
            continue;
        if (header->isVisible()) {
            const QString caption = model->headerData(c, Qt::Horizontal).toString();
            const int need = headerFont.horizontalAdvance(caption) + 2 * margin;
            // A caption that its neighbour repeats is one header drawn over a group of columns.
            const auto same = [&](int other) {
                return other >= 0 && other < header->count() &&
                       model->headerData(other, Qt::Horizontal).toString() == caption;
            };
            if (!caption.isEmpty() && need > width + kSlack && !same(c - 1) && !same(c + 1))
                out << QStringLiteral("%1 | %2 column \"%3\": caption needs %4 px, shows %5")
                           .arg(where, Describe(view), caption)
                           .arg(need)
                           .arg(width);
        }
        for (const QModelIndex& index : ShownRows(view, c)) {
            const int r = index.row();
            QString text = index.data(Qt::DisplayRole).toString();
            // A text with markup is looked at as the user reads it.
            if (text.startsWith(QLatin1String("<html>"), Qt::CaseInsensitive)) {
                QTextDocument doc;
                doc.setHtml(text);
                text = doc.toPlainText();
            }
            if (text.isEmpty() || text.size() > 24 || text.contains(QLatin1Char('<')))
                continue;
            // A cell spread over several columns has their width; a tree's first column loses the
            // row's indentation.
            int shown = width;
            int span = 1;
            if (auto* t = qobject_cast<const QTableView*>(view))
                span = t->columnSpan(r, c);
            else if (auto* t = qobject_cast<const QTreeView*>(view)) {
                span = std::max(1, index.data(CellSpanRole).toInt());
                shown = t->visualRect(index).width();
            }
            span = std::min(span, header->count() - c);
            for (int more = 1; more < span; ++more)
                shown += header->sectionSize(c + more);
            if (header->sectionViewportPosition(c + span - 1) + header->sectionSize(c + span - 1) > visibleWidth)
                continue;
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : cellFont;
            const int need = metrics.horizontalAdvance(text) + cellMargin;
            if (shown * 3 < need * 2) {
                out << QStringLiteral("%1 | %2 column %3: \"%4\" needs %5 px, shows %6")
                           .arg(where, Describe(view))
                           .arg(c)
                           .arg(text)
                           .arg(need)
                           .arg(shown);
                break;
            }
        }
    }
}

// The visible controls a layout places, its nested layouts' included.
void LaidOut(const QLayout* layout, QList<const QWidget*>& widgets) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (const QWidget* w = item->widget()) {
            if (w->isVisible() && !w->isWindow())
                widgets << w;
        } else if (const QLayout* inner = item->layout()) {
            LaidOut(inner, widgets);
        }
    }
}

// Controls drawn over each other: two visible controls of one layout that overlap (a layout that
// is short of room cuts its controls, which the text checks find; two in one place overlap). The
// main window's own layout parks docks and tool bars out of sight and is left to the other checks.
void CheckOverlap(const QWidget* w, const QString& where, QStringList& out) {
    const QLayout* layout = w->layout();
    if (!layout || !layout->isEnabled() || qobject_cast<const QMainWindow*>(w) || qobject_cast<const QToolBar*>(w))
        return;
    QList<const QWidget*> widgets;
    LaidOut(layout, widgets);
    for (qsizetype i = 0; i < widgets.size(); ++i)
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            const QRect both = widgets[i]->geometry().intersected(widgets[j]->geometry());
            if (both.width() > 2 * kSlack && both.height() > 2 * kSlack)
                out << QStringLiteral("%1 | %2 is drawn over %3").arg(where, Describe(widgets[j]), Describe(widgets[i]));
        }
}

// A tool bar hides what has no room behind its extension button, where a plain entry stands in for
// each hidden action: a button's own menu cannot be opened from there.
void CheckToolBar(const QToolBar* bar, const QString& where, QStringList& out) {
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        const QWidget* shown = bar->widgetForAction(a);
        if (!shown || shown->isVisible())
            continue;
        // A command that names the menu standing in for it there is reached through that menu.
        if (qobject_cast<QMenu*>(a->property(kOverflowMenuProperty).value<QObject*>()))
            continue;
        const auto* button = qobject_cast<const QToolButton*>(shown);
        const bool ownMenu = button && button->menu() && button->menu() != a->menu();
        if (ownMenu)
            out << QStringLiteral("%1 | %2: \"%3\" lies behind the tool bar's extension button, where it cannot be "
                                  "used")
                       .arg(where, Describe(bar), a->text().remove(QLatin1Char('&')));
    }
}

// The captions a tool bar shows: each entry it lays out is shown whole (what has no room goes
// behind the extension button, where it is read whole in its menu).
void CheckToolBarCaptions(const QToolBar* bar, const QString& where, QStringList& out) {
    for (QObject* o : bar->children()) {
        auto* shown = qobject_cast<QWidget*>(o);
        if (!shown || shown->isWindow() || !shown->isVisible() ||
            shown->objectName() == QLatin1String("qt_toolbar_ext_button"))
            continue;
        CheckText(shown, where, out);
        const QRect inside = bar->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
        if (!inside.contains(shown->geometry()))
            out << QStringLiteral("%1 | %2 lies outside %3 (%4,%5 %6x%7 in %8x%9)")
                       .arg(where, Describe(shown), Describe(bar))
                       .arg(shown->x())
                       .arg(shown->y())
                       .arg(shown->width())
                       .arg(shown->height())
                       .arg(bar->width())
                       .arg(bar->height());
    }
}

void CheckTree(const QWidget* w, const QString& where, QStringList& out) {
    CheckOverlap(w, where, out);
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || !child->isVisible() || qobject_cast<QSplitterHandle*>(child))
            continue;
        // A main window parks the docks and tab bars its layout does not use wholly out of sight.
        const bool parked = qobject_cast<const QMainWindow*>(w) && !w->rect().intersects(child->geometry());
        if (!IsViewport(w) && !IsViewport(child) && !parked) {
            const QRect inside = w->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
            if (!inside.contains(child->geometry()))
                out << QStringLiteral("%1 | %2 lies outside %3 (%4,%5 %6x%7 in %8x%9)")
                           .arg(where, Describe(child), Describe(w))
                           .arg(child->x())
                           .arg(child->y())
                           .arg(child->width())
                           .arg(child->height())
                           .arg(w->width())
                           .arg(w->height());
        }
        CheckText(child, where, out);
        if (auto* view = qobject_cast<QAbstractItemView*>(child))
            CheckColumns(view, where, out);
        if (auto* bar = qobject_cast<const QToolBar*>(child)) {
            CheckToolBarCaptions(bar, where, out);
            if (QGuiApplication::platformName() != QLatin1String("offscreen"))
                CheckToolBar(bar, where, out);
        }
        if (LooksAtChildren(child) && !IsViewport(child))
            CheckTree(child, where, out);
    }
}

void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void CheckOnce(QWidget* window, const QString& where, QStringList& out) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        const QSize hint = dialog->sizeHint();
        const QSize size = dialog->size();
        if (hint.isValid() && size.width() * 2 > hint.width() * 3 && size.height() * 2 > hint.height() * 3 &&
            size.width() * size.height() > 4 * hint.width() * hint.height())
            out << QStringLiteral("%1 | %2x%3 where its content needs %4x%5")
                       .arg(where)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(hint.width())
                       .arg(hint.height());
    }
    out << ScreenFindings(window);
    CheckTree(window, where, out);
}

} // namespace

QStringList ScreenFindings(QWidget* window) {
    QStringList out;
    // No window system, no screen to run past: the offscreen platform's screen is a stand-in.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !window->screen())
        return out;
    const QString where = WindowName(window);
    const QRect screen = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // On a busy machine a dialog is now and then reported with its inside at the screen's origin and
    // its frame above and left of it: each run names another dialog, and the same dialogs are placed
    // whole on a quiet machine. That is the window manager's timing, not the window's size, which is
    // what this check is about: a window of a size that fits is not taken to run past for it.
    const QRect inside = window->geometry();
    const bool unplaced = inside.topLeft() == screen.topLeft() && frame.topLeft() != inside.topLeft() &&
                          frame.width() <= screen.width() && frame.height() <= screen.height();
    if (!unplaced && !screen.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(frame))
        out << QStringLiteral("%1 | runs past the screen: %2,%3 %4x%5 on %6x%7")
                   .arg(where)
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(screen.width())
                   .arg(screen.height());
    // A window manager's frame shows the title in the window manager's bold font, beside its
    // buttons; a title wider than that room is shortened.
    const QString title = window->windowTitle();
    if (frame.height() > window->height() && !title.isEmpty() && !window->isMaximized()) {
        QFont bold = window->font();
        bold.setBold(true);
        const int need = QFontMetrics(bold).horizontalAdvance(title) + kTitleButtons;
        if (need > frame.width())
            out << QStringLiteral("%1 | the title needs %2 px, the frame is %3 wide").arg(where).arg(need).arg(frame.width());
    }
    return out;
}

QStringList ClipFindings(QWidget* window, bool pages) {
    QStringList out;
    Settle();
    const QString name = WindowName(window);
    CheckOnce(window, name, out);
    if (!pages)
        return out;
    // Every page a user can bring up with a tab, each tab widget in turn; the pages shown before are
    // shown again after.
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    for (QTabWidget* t : tabs) {
        if (!t->isVisible())
            continue;
        const int was = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            if (i == was || !t->isTabEnabled(i) || !t->isTabVisible(i))
                continue;
            t->setCurrentIndex(i);
            Settle();
            CheckOnce(window, QStringLiteral("%1 page \"%2\"").arg(name, t->tabText(i).remove(QLatin1Char('&'))),
                      out);
        }
        t->setCurrentIndex(was);
        Settle();
    }
    out.removeDuplicates();
    return out;
}

TClipWatch::TClipWatch(bool pages) : FPages(pages) {
    qApp->installEventFilter(this);
}

TClipWatch::~TClipWatch() {
    qApp->removeEventFilter(this);
}

void TClipWatch::CheckShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            Check(w);
}

QStringList TClipWatch::Findings() const {
    QStringList l(FFindings.cbegin(), FFindings.cend());
    l.sort();
    return l;
}

QStringList TClipWatch::WindowsSeen() const {
    QStringList l(FSeen.cbegin(), FSeen.cend());
    l.sort();
    return l;
}

bool TClipWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !FChecking) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->isWindow() && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup) {
            // Looked at once the show has been laid out, from the event loop that showed it (a modal
            // dialog's own loop included).
            QPointer<QWidget> p(w);
            QTimer::singleShot(0, this, [this, p] {
                if (p && p->isVisible())
                    Check(p);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TClipWatch::Check(QWidget* window) {
    // The toolkit's own file dialog is laid out by the toolkit, not by this program; a window cut on
    // purpose to try the checker on is no fault of the test that makes it.
    if (FChecking || qobject_cast<QMenu*>(window) || window->windowType() == Qt::ToolTip ||
        qobject_cast<QFileDialog*>(window) || window->property(kClipFixture).toBool())
        return;
    FChecking = true;
    const QString name = QString::fromLatin1(window->metaObject()->className());
    FSeen.insert(name);
    QStringList found = ClipFindings(window, FPages);
    // A window system may show a window for a moment at the size or place it had before, until the
    // window manager's answer arrives, and on a busy machine that answer can take a while: what is
    // still cut after the window had time to settle is the fault. A window gone meanwhile keeps
    // what was found.
    if (!found.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        const QPointer<QWidget> p(window);
        QElapsedTimer waited;
        waited.start();
        while (!found.isEmpty() && waited.elapsed() < 10000 && p && p->isVisible()) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 250 && p && p->isVisible())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
            if (!p || !p->isVisible())
                break;
            const QStringList again = ClipFindings(p, FPages);
            found.erase(std::remove_if(found.begin(), found.end(),
                                       [&again](const QString& f) { return !again.contains(f); }),
                        found.end());
        }
    }
    for (const QString& f : found) {
        // One finding a control: the same cut seen again on another page or at another show is the
        // same fault.
        const qsizetype bar = f.indexOf(QLatin1String(" | "));
        QString control = f.mid(bar + 3);
        control = control.left(control.indexOf(QRegularExpression(QStringLiteral(":| lies outside| column \\d"))));
        if (!FKeys.contains(name + control)) {
            FKeys.insert(name + control);
            FFindings.insert(f);
            if (FFailTests)
                ADD_FAILURE() << "a window is not drawn whole: " << f.toStdString();
        }
    }
    FChecking = false;
}
