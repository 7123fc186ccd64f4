#include "simsteps.h"

#include "network/networktable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// How long a step waits for the commands before it, for its control to be there and enabled (a
// window may still be on its way: a busy machine opens it late) or for the state line it awaits,
// before it fails: two minutes, or ORVA_SIM_STEP_LIMIT_MS. The tests' limit for the whole road
// may come first; the road then names the step and what it waited for all the same.
int StepTimeoutMs() {
    bool given = false;
    const int ms = qEnvironmentVariableIntValue("ORVA_SIM_STEP_LIMIT_MS", &given);
    return given && ms > 0 ? ms : 120000;
}

// What the step the road stands at waits for now, for the road's watch (another thread).
std::mutex gWaitingMutex;
QString gWaitingFor;
void SetWaitingFor(const QString& why) {
    std::lock_guard lock(gWaitingMutex);
    gWaitingFor = why;
}

// A caption as the user reads it: no accelerator marks, no shortcut after a tab.
QString Plain(QString text) {
    text = text.section(u'\t', 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.trimmed();
}

bool Shown(const QWidget* w) {
    return w && w->isVisible() && w->window()->isVisible();
}

// The windows shown; the modal one the user works in first, as only its controls take clicks.
QList<QWidget*> VisibleWindows() {
    QList<QWidget*> list;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible())
        list << modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w) && w != modal)
            list << w;
    return list;
}

QAction* MenuItem(const QList<QAction*>& items, const QString& caption) {
    for (QAction* a : items)
        if (!a->isSeparator() && a->isVisible() && Plain(a->text()) == caption)
            return a;
    return nullptr;
}

// The items of a menu as it shows them once opened.
QList<QAction*> Opened(QMenu* menu) {
    emit menu->aboutToShow();
    return menu->actions();
}

// What a command step found: the reason it cannot be done now, or what does it.
struct TFound {
    QString Why;
    std::function<void()> Act;
};

TFound Fail(const QString& why) {
    return {why, {}};
}

TFound Menu(QWidget* main, const QString& path) {
    auto* window = qobject_cast<QMainWindow*>(main);
    if (!window || !window->menuBar())
        return Fail(QStringLiteral("the window has no menu bar"));
    QList<QAction*> items = window->menuBar()->actions();
    QAction* item = nullptr;
    for (const QString& raw : path.split(u'>')) {
        const QString name = raw.trimmed();
        item = MenuItem(items, name);
        if (!item)
            return Fail(QStringLiteral("no item \"%1\"").arg(name));
        if (QMenu* sub = item->menu())
            items = Opened(sub);
        if (!item->isEnabled())
            return Fail(QStringLiteral("\"%1\" is disabled").arg(name));
    }
    if (item->menu())
        return Fail(QStringLiteral("\"%1\" opens a menu, not a command").arg(path));
    return {QString(), [item = QPointer<QAction>(item)] {
                if (item)
                    item->trigger();
            }};
}

bool Matches(QAbstractButton* b, const QString& caption) {
    if (Plain(b->text()) == caption || Plain(b->toolTip()) == caption)
        return true;
    auto* tool = qobject_cast<QToolButton*>(b);
    return tool && tool->defaultAction() &&
           (Plain(tool->defaultAction()->text()) == caption ||
            Plain(tool->defaultAction()->toolTip()) == caption);
}

// A button its toolbar had no room for waits behind the toolbar's extension button, through which
// the user reaches it: it counts as shown while that extension button is.
bool BehindExtension(QAbstractButton* b) {
    auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
    auto* extension = bar ? bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")) : nullptr;
    return extension && extension != b && Shown(extension) && !b->isVisible() &&
           (!qobject_cast<QToolButton*>(b) || !qobject_cast<QToolButton*>(b)->defaultAction() ||
            qobject_cast<QToolButton*>(b)->defaultAction()->isVisible());
}

QAbstractButton* Button(const QString& caption, QString& why) {
    bool disabled = false;
    for (QWidget* w : VisibleWindows())
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if ((Shown(b) || BehindExtension(b)) && Matches(b, caption)) {
                if (b->isEnabled())
                    return b;
                disabled = true;
            }
    if (disabled) {
        why = QStringLiteral("\"%1\" is disabled").arg(caption);
        return nullptr;
    }
    // The captions that are there, so a road that names a wrong one is mended at once.
    QStringList shown;
    for (QWidget* w : VisibleWindows())
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (Shown(b) && !Plain(b->text()).isEmpty() && shown.size() < 60)
                shown << Plain(b->text());
    why = QStringLiteral("no button \"%1\" among: %2").arg(caption, shown.join(QStringLiteral(", ")));
    return nullptr;
}

// The tab of a visible tab bar with that caption.
TFound Tab(const QString& caption) {
    for (QWidget* w : VisibleWindows())
        for (QTabBar* bar : w->findChildren<QTabBar*>())
            for (int i = 0; Shown(bar) && i < bar->count(); ++i)
                if (Plain(bar->tabText(i)) == caption && bar->isTabVisible(i)) {
                    if (!bar->isTabEnabled(i))
                        return Fail(QStringLiteral("\"%1\" is disabled").arg(caption));
                    return {QString(), [bar = QPointer<QTabBar>(bar), i] {
                                if (bar)
                                    bar->setCurrentIndex(i);
                            }};
                }
    return Fail(QString());
}

TFound Click(const QString& caption) {
    QString why;
    QAbstractButton* b = Button(caption, why);
    if (!b) {
        const TFound tab = Tab(caption);
        return tab.Act || !tab.Why.isEmpty() ? tab : Fail(why);
    }
    return {QString(), [b = QPointer<QAbstractButton>(b)] {
                if (b)
                    b->click();
            }};
}

// An item already in the state asked for is left as it is (a user sees its check mark). keep: 1
// leaves a checked item checked ("check"), -1 an unchecked one unchecked ("uncheck"), 0 triggers
// the item whatever its state.
TFound Popup(const QString& path, int keep) {
    const QStringList names = path.split(u'>');
    if (names.size() < 2)
        return Fail(QStringLiteral("name a button and an item"));
    QString why;
    auto* b = qobject_cast<QToolButton*>(Button(names[0].trimmed(), why));
    if (!b)
        return Fail(why.isEmpty() ? QStringLiteral("\"%1\" is not a tool button").arg(names[0]) : why);
    QMenu* menu = b->menu() ? b->menu() : (b->defaultAction() ? b->defaultAction()->menu() : nullptr);
    QAction* item = nullptr;
    for (int i = 1; i < names.size(); ++i) {
        if (!menu)
            return Fail(QStringLiteral("\"%1\" opens no menu").arg(names[i - 1].trimmed()));
        item = MenuItem(Opened(menu), names[i].trimmed());
        if (!item)
            return Fail(QStringLiteral("no item \"%1\"").arg(names[i].trimmed()));
        if (!item->isEnabled())
            return Fail(QStringLiteral("\"%1\" is disabled").arg(names[i].trimmed()));
        menu = item->menu();
    }
    if (keep != 0 && item->isCheckable() && item->isChecked() == (keep > 0))
        return {QString(), [] {}};
    return {QString(), [item = QPointer<QAction>(item)] {
                if (item)
                    item->trigger();
            }};
}

// Whether a command is within the user's reach: on a shown widget, or in a menu that a shown menu
// bar (or a reachable menu) opens.
bool Reachable(const QAction* a) {
    const QList<QObject*> shownIn = a->associatedObjects();
    return std::any_of(shownIn.begin(), shownIn.end(), [](QObject* o) {
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu->menuAction() && menu->menuAction()->isEnabled() && Reachable(menu->menuAction());
        auto* widget = qobject_cast<QWidget*>(o);
        return widget && Shown(widget);
    });
}

TFound Key(const QString& sequence) {
    const QKeySequence wanted(sequence);
    if (wanted.isEmpty())
        return Fail(QStringLiteral("\"%1\" is no key").arg(sequence));
    for (QWidget* w : VisibleWindows())
        for (QAction* a : w->findChildren<QAction*>()) {
            if (!a->shortcuts().contains(wanted) || !a->isEnabled())
                continue;
            if (Reachable(a))
                return {QString(), [a = QPointer<QAction>(a)] {
                            if (a)
                                a->trigger();
                        }};
        }
    return Fail(QStringLiteral("no enabled command has %1").arg(sequence));
}

// Presses and releases keys that no command carries in the widget that has the focus, as the
// keyboard delivers them ("Num+" for the numeric pad).
TFound Press(const QString& sequence) {
    const QKeySequence wanted(sequence);
    if (wanted.count() != 1)
        return Fail(QStringLiteral("\"%1\" is no key").arg(sequence));
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !Shown(focus))
        return Fail(QStringLiteral("no widget has the focus for %1").arg(sequence));
    const QKeyCombination key = wanted[0];
    return {QString(), [target = QPointer<QWidget>(focus), key] {
                // A printable key without Ctrl or Alt brings its character, as the keyboard does.
                QString text;
                const int code = int(key.key());
                if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde &&
                    !(key.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                    const QChar c(code);
                    text = key.keyboardModifiers() & Qt::ShiftModifier ? QString(c) : QString(c.toLower());
                }
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    if (!target)
                        return;
                    QKeyEvent event(type, key.key(), key.keyboardModifiers(), text);
                    QCoreApplication::sendEvent(target, &event);
                }
            }};
}

QWidget* Named(const QString& name);

// Types a value into the field of that name, as the user does: a spin box, a line edit or the item
// of a combo box with that text.
TFound Set(const QString& arg) {
    const QString name = arg.section(u' ', 0, 0);
    const QString value = arg.section(u' ', 1).trimmed();
    QWidget* w = Named(name);
    if (!w)
        return Fail(QStringLiteral("no field \"%1\"").arg(name));
    if (!w->isEnabled())
        return Fail(QStringLiteral("\"%1\" is disabled").arg(name));
    QPointer<QWidget> field(w);
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < spin->minimum() || v > spin->maximum())
            return Fail(
                QStringLiteral("\"%1\" takes %2 to %3").arg(name).arg(spin->minimum()).arg(spin->maximum()));
        return {QString(), [field, v] {
                    if (auto* s = qobject_cast<QSpinBox*>(field.data()))
                        s->setValue(v);
                }};
    }
    if (qobject_cast<QLineEdit*>(w))
        return {QString(), [field, value] {
                    if (auto* e = qobject_cast<QLineEdit*>(field.data())) {
                        e->setText(value);
                        emit e->editingFinished();
                    }
                }};
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const int index = combo->findText(value);
        if (index < 0)
            return Fail(QStringLiteral("\"%1\" has no item \"%2\"").arg(name, value));
        return {QString(), [field, index] {
                    // Chosen as from its list: the choice is reported as the user's.
                    if (auto* c = qobject_cast<QComboBox*>(field.data())) {
                        c->setCurrentIndex(index);
                        emit c->activated(index);
                        if (c)
                            emit c->textActivated(c->itemText(index));
                    }
                }};
    }
    return Fail(QStringLiteral("\"%1\" is no field").arg(name));
}

QWidget* Named(const QString& name) {
    for (QWidget* w : VisibleWindows())
        if (QWidget* found = w->objectName() == name ? w : w->findChild<QWidget*>(name);
            found && Shown(found))
            return found;
    return nullptr;
}

// Types a text into the editor of that name as the user does: its old text selected, the new one
// typed over it key by key, then Enter when enter says so (else the editor keeps the focus).
TFound Type(const QString& arg, bool enter) {
    const QString name = arg.section(u' ', 0, 0);
    const QString value = arg.section(u' ', 1);
    QWidget* w = Named(name);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        w = combo->lineEdit();
    if (!w)
        return Fail(QStringLiteral("no field \"%1\"").arg(name));
    if (!w->isEnabled())
        return Fail(QStringLiteral("\"%1\" is disabled").arg(name));
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (!edit)
        return Fail(QStringLiteral("\"%1\" is no text field").arg(name));
    return {QString(), [edit = QPointer<QLineEdit>(edit), value, enter] {
                if (!edit)
                    return;
                edit->setFocus(Qt::MouseFocusReason);
                edit->selectAll();
                const auto key = [&](int code, const QString& text) {
                    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
                    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
                    QApplication::sendEvent(edit, &press);
                    if (edit)
                        QApplication::sendEvent(edit, &release);
                };
                for (const QChar c : value) {
                    key(c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0, QString(c));
                    if (!edit)
                        return;
                }
                if (enter)
                    key(Qt::Key_Return, QStringLiteral("\r"));
            }};
}

// The text a widget shows: a field's, a label's, a button's caption, else its window title.
QString ShownText(QWidget* found) {
    if (auto* e = qobject_cast<QLineEdit*>(found))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(found))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(found))
        return b->text();
    return found->windowTitle();
}

QString Text(const QString& name, const std::function<void(const QString&)>& line) {
    QWidget* found = Named(name);
    if (!found)
        return QStringLiteral("no widget \"%1\"").arg(name);
    QString text = ShownText(found);
    // One line each: the breaks of a text of several lines are written as \r and \n.
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    line(QStringLiteral("text|") + name + u'|' + text);
    return QString();
}

// The screen where the main window is, with the windows floating over it, as the user sees it;
// with a name, the window of that widget alone.
QString Shot(QWidget* main, const QString& arg) {
    const QString file = arg.section(u' ', 0, 0);
    const QString name = arg.section(u' ', 1).trimmed();
    QWidget* target = main;
    if (name == QLatin1String("*")) {
        QScreen* screen = main->screen();
        return screen && screen->grabWindow(0).save(file, "PNG")
                   ? QString()
                   : QStringLiteral("cannot write %1").arg(file);
    }
    if (!name.isEmpty()) {
        QWidget* found = Named(name);
        if (!found)
            return QStringLiteral("no window \"%1\"").arg(name);
        target = found->window();
    }
    QScreen* screen = target->windowHandle() ? target->windowHandle()->screen() : nullptr;
    QPixmap picture;
    if (screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        const QRect r = target->frameGeometry();
        picture = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    }
    if (picture.isNull())
        picture = target->grab();
    return picture.save(file, "PNG") ? QString() : QStringLiteral("cannot write %1").arg(file);
}

// A tree row's caption as the user reads it: the markup of an HTML row left out.
QString RowCaption(const QModelIndex& index) {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.startsWith(QLatin1String("<html>"), Qt::CaseInsensitive))
        return text.trimmed();
    return QTextDocumentFragment::fromHtml(text).toPlainText().trimmed();
}

struct TRow {
    QTreeView* View = nullptr;
    QModelIndex Index;
    QString Why;
    // A row of a visible table (a list without levels) when no tree has the path.
    QTableView* Table = nullptr;
    // A row of a visible list (a file dialog's) when no tree or table has it.
    QListView* List = nullptr;
};

// The row of a visible tree at that path of captions; rows that are not shown count too.
TRow FindRow(const QString& path) {
    const QStringList names = path.split(u'>');
    for (QWidget* w : VisibleWindows()) {
        for (QTreeView* view : w->findChildren<QTreeView*>()) {
            if (!Shown(view) || !view->model())
                continue;
            QAbstractItemModel* model = view->model();
            QModelIndex parent = view->rootIndex();
            QModelIndex found;
            for (const QString& raw : names) {
                found = QModelIndex();
                for (int r = 0; r < model->rowCount(parent) && !found.isValid(); ++r)
                    if (RowCaption(model->index(r, 0, parent)) == raw.trimmed())
                        found = model->index(r, 0, parent);
                if (!found.isValid())
                    break;
                parent = found;
            }
            if (found.isValid())
                return {view, found, QString()};
        }
    }
    for (QWidget* w : VisibleWindows()) {
        for (QTableView* table : w->findChildren<QTableView*>()) {
            if (!Shown(table) || !table->model() || names.size() != 1)
                continue;
            QAbstractItemModel* model = table->model();
            for (int r = 0; r < model->rowCount(); ++r)
                if (RowCaption(model->index(r, 0)) == names[0].trimmed())
                    return {nullptr, model->index(r, 0), QString(), table};
        }
    }
    for (QWidget* w : VisibleWindows()) {
        for (QListView* list : w->findChildren<QListView*>()) {
            if (!Shown(list) || !list->model() || names.size() != 1)
                continue;
            QAbstractItemModel* model = list->model();
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r)
                if (RowCaption(model->index(r, 0, root)) == names[0].trimmed())
                    return {nullptr, model->index(r, 0, root), QString(), nullptr, list};
        }
    }
    return {nullptr, {}, QStringLiteral("no row \"%1\"").arg(path)};
}

// Whether the row and every row above it are shown (not hidden; each parent opened).
bool RowShown(QTreeView* view, const QModelIndex& index) {
    for (QModelIndex i = index; i.isValid(); i = i.parent()) {
        if (view->isRowHidden(i.row(), i.parent()))
            return false;
        if (i != index && !view->isExpanded(i))
            return false;
    }
    return true;
}

void ClickAt(QWidget* target, const QPoint& at) {
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// A click (or a double click) with the left button in the middle of the widget of that name, for
// widgets that are no buttons (a status bar's panels). "name ~ pattern" waits until the text the
// widget shows matches the pattern (a button whose caption changes when its command ends).
TFound Mouse(const QString& arg, bool twice) {
    const qsizetype tilde = arg.indexOf(QLatin1String(" ~ "));
    const QString name = tilde < 0 ? arg : arg.left(tilde).trimmed();
    QWidget* w = Named(name);
    if (!w)
        return Fail(QStringLiteral("no widget \"%1\"").arg(name));
    if (tilde >= 0 && !QRegularExpression(arg.mid(tilde + 3)).match(ShownText(w)).hasMatch())
        return Fail(QStringLiteral("\"%1\" reads \"%2\"").arg(name, ShownText(w)));
    if (!w->isEnabled())
        return Fail(QStringLiteral("\"%1\" is disabled").arg(name));
    return {QString(), [target = QPointer<QWidget>(w), twice] {
                if (!target)
                    return;
                const QPoint middle = target->rect().center();
                ClickAt(target, middle);
                if (twice && target) {
                    // The second press of a double click arrives as the double-click event.
                    const QPointF global(target->mapToGlobal(middle));
                    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(middle), global, Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(target, &press);
                    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(middle), global, Qt::LeftButton,
                                        Qt::NoButton, Qt::NoModifier);
                    if (target)
                        QApplication::sendEvent(target, &release);
                }
            }};
}

// A right click on a cell (row and column from 0) of the list or grid of that name, with the
// context-menu request the window system makes of it.
TFound Context(const QString& arg) {
    const QStringList parts = arg.split(u' ', Qt::SkipEmptyParts);
    auto* view = qobject_cast<QAbstractItemView*>(Named(parts.value(0)));
    if (!view || !view->model())
        return Fail(QStringLiteral("no list \"%1\"").arg(parts.value(0)));
    const QModelIndex index = view->model()->index(parts.value(1).toInt(), parts.value(2).toInt());
    if (!index.isValid())
        return Fail(QStringLiteral("\"%1\" has no cell %2").arg(parts.value(0), parts.mid(1).join(u' ')));
    return {QString(), [view = QPointer<QAbstractItemView>(view), index = QPersistentModelIndex(index)] {
                if (!view || !index.isValid())
                    return;
                view->scrollTo(index);
                QWidget* target = view->viewport();
                const QPoint at = view->visualRect(index).center();
                const QPointF global(target->mapToGlobal(at));
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::RightButton,
                                  Qt::RightButton, Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::RightButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                QApplication::sendEvent(target, &release);
                QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
                QApplication::sendEvent(target, &request);
            }};
}

// An item of the popup menu that shows now, by the path of its captions.
TFound Choose(const QString& path) {
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            menu = m;
    if (!menu)
        return Fail(QStringLiteral("no popup menu shows"));
    QMenu* shown = menu;
    QAction* item = nullptr;
    for (const QString& raw : path.split(u'>')) {
        if (!menu)
            return Fail(QStringLiteral("\"%1\" opens no menu").arg(item ? Plain(item->text()) : path));
        item = MenuItem(menu->actions(), raw.trimmed());
        if (!item)
            return Fail(QStringLiteral("no item \"%1\"").arg(raw.trimmed()));
        if (!item->isEnabled())
            return Fail(QStringLiteral("\"%1\" is disabled").arg(raw.trimmed()));
        menu = item->menu();
    }
    return {QString(), [shown = QPointer<QMenu>(shown), item = QPointer<QAction>(item)] {
                if (shown)
                    shown->hide();
                if (item)
                    item->trigger();
            }};
}

// The cells of a row (from 0) of the list or grid of that name, as stored; "*" for every row.
QString CellsLine(const QString& arg, const std::function<void(const QString&)>& line) {
    const QString name = arg.section(u' ', 0, 0);
    auto* view = qobject_cast<QAbstractItemView*>(Named(name));
    if (!view || !view->model())
        return QStringLiteral("no list \"%1\"").arg(name);
    QAbstractItemModel* model = view->model();
    if (arg.section(u' ', 1, 1) == QLatin1String("*")) {
        for (int r = 0; r < model->rowCount(); ++r)
            CellsLine(name + u' ' + QString::number(r), line);
        return QString();
    }
    const int row = arg.section(u' ', 1, 1).toInt();
    if (row < 0 || row >= model->rowCount())
        return QStringLiteral("\"%1\" has no row %2").arg(name).arg(row);
    QStringList cells;
    for (int c = 0; c < model->columnCount(); ++c)
        cells << model->index(row, c).data(Qt::DisplayRole).toString();
    line(QStringLiteral("cells|") + name + u'|' + QString::number(row) + u'|' + cells.join(u'|'));
    return QString();
}

QString CheckedLine(const QString& name, const std::function<void(const QString&)>& line) {
    auto* b = qobject_cast<QAbstractButton*>(Named(name));
    if (!b || !b->isCheckable())
        return QStringLiteral("no check box \"%1\"").arg(name);
    line(QStringLiteral("checked|") + name + u'|' +
         (b->isChecked() ? QStringLiteral("yes") : QStringLiteral("no")));
    return QString();
}

// Clicks the row as the user does; a collapsed row on the way is opened by a click on its branch
// mark first. A row that is not shown (hidden, or under a hidden one) cannot be clicked.
TFound Select(const QString& path, bool twice) {
    const TRow row = FindRow(path);
    if (row.List)
        return {QString(), [list = QPointer<QListView>(row.List), target = QPersistentModelIndex(row.Index)] {
                    if (!list || !target.isValid())
                        return;
                    list->scrollTo(target);
                    ClickAt(list->viewport(), list->visualRect(target).center());
                }};
    if (row.Table) {
        if (row.Table->isRowHidden(row.Index.row()))
            return Fail(QStringLiteral("row \"%1\" is not shown").arg(path));
        return {QString(),
                [table = QPointer<QTableView>(row.Table), target = QPersistentModelIndex(row.Index)] {
                    if (!table || !target.isValid())
                        return;
                    table->scrollTo(target);
                    ClickAt(table->viewport(), table->visualRect(target).center());
                }};
    }
    if (!row.View)
        return Fail(row.Why);
    QList<QModelIndex> chain;
    for (QModelIndex i = row.Index; i.isValid(); i = i.parent())
        chain.prepend(i);
    for (const QModelIndex& i : chain)
        if (row.View->isRowHidden(i.row(), i.parent()))
            return Fail(QStringLiteral("row \"%1\" is not shown").arg(RowCaption(i)));
    // The row is looked for again when the click is delivered: a window may rebuild its tree in
    // between (another instance's message does), and the click then goes to the row of that
    // path as it is shown at that moment, as the user's would.
    return {QString(), [path, twice] {
                const TRow now = FindRow(path);
                if (!now.View)
                    return;
                QPointer<QTreeView> view(now.View);
                const QPersistentModelIndex target(now.Index);
                QList<QModelIndex> above;
                for (QModelIndex i = QModelIndex(target).parent(); i.isValid(); i = i.parent())
                    above.prepend(i);
                for (const QModelIndex& i : above) {
                    if (view->isExpanded(i))
                        continue;
                    view->scrollTo(i);
                    const QRect r = view->visualRect(i);
                    // The branch mark sits in the indentation left of the row's text.
                    ClickAt(view->viewport(), QPoint(r.left() - view->indentation() / 2, r.center().y()));
                }
                if (!view || !target.isValid())
                    return;
                view->scrollTo(target);
                const QRect r = view->visualRect(target);
                // On the caption, clear of the check box at the row's left.
                ClickAt(view->viewport(), r.center());
                if (twice && view) {
                    const QPointF global(view->viewport()->mapToGlobal(r.center()));
                    QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(r.center()), global, Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier);
                    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(r.center()), global,
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(view->viewport(), &press);
                    if (view)
                        QApplication::sendEvent(view->viewport(), &release);
                }
            }};
}

QString RowLine(const QString& path, const std::function<void(const QString&)>& line) {
    const TRow row = FindRow(path);
    if (!row.View && !row.Table && !row.List)
        return row.Why;
    QAbstractItemModel* model = row.Table  ? row.Table->model()
                                : row.List ? row.List->model()
                                           : row.View->model();
    QStringList columns;
    for (int c = 0; c < model->columnCount(row.Index.parent()); ++c)
        columns << model->index(row.Index.row(), c, row.Index.parent()).data(Qt::DisplayRole).toString();
    const Qt::ItemFlags flags = model->flags(row.Index);
    // A check box shows wherever the row has a check state; the user reaches it only where the row
    // is enabled and checkable.
    QString check = QStringLiteral("none");
    const QVariant state = row.Index.data(Qt::CheckStateRole);
    if (state.isValid())
        check = !(flags & Qt::ItemIsEnabled) || !(flags & Qt::ItemIsUserCheckable)
                    ? QStringLiteral("disabled")
                : state.toInt() == Qt::Checked ? QStringLiteral("on")
                                               : QStringLiteral("off");
    const bool shown = row.Table  ? !row.Table->isRowHidden(row.Index.row())
                       : row.List ? !row.List->isRowHidden(row.Index.row())
                                  : RowShown(row.View, row.Index);
    line(QStringLiteral("row|") + path + u'|' + columns.join(u'|') + u'|' +
         (shown ? QStringLiteral("shown") : QStringLiteral("hidden")) + u'|' + check);
    return QString();
}

// The pictures a row of the network table draws in its cells: the picture's index, "-" where the
// cell draws none. Rows of other tables carry no such pictures.
QString PicturesLine(const QString& path, const std::function<void(const QString&)>& line) {
    const TRow row = FindRow(path);
    if (!row.View && !row.Table && !row.List)
        return row.Why;
    QAbstractItemModel* model = row.Table  ? row.Table->model()
                                : row.List ? row.List->model()
                                           : row.View->model();
    if (!qobject_cast<TNetworkTableModel*>(model))
        return QStringLiteral("row \"%1\" is no row of the network table").arg(path);
    QStringList pictures;
    for (int c = 0; c < model->columnCount(row.Index.parent()); ++c) {
        const QVariant image =
            model->index(row.Index.row(), c, row.Index.parent()).data(TNetworkTableModel::ImageRole);
        pictures << (image.isValid() && image.toInt() >= 0 ? QString::number(image.toInt())
                                                           : QStringLiteral("-"));
    }
    line(QStringLiteral("pictures|") + path + u'|' + pictures.join(u'|'));
    return QString();
}

QString EnabledLine(const QString& caption, const std::function<void(const QString&)>& line) {
    for (QWidget* w : VisibleWindows())
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (Shown(b) && Matches(b, caption)) {
                line(QStringLiteral("enabled|") + caption + u'|' +
                     (b->isEnabled() ? QStringLiteral("yes") : QStringLiteral("no")));
                return QString();
            }
    return QStringLiteral("no button \"%1\"").arg(caption);
}

// Runs the steps from timers, so that a command which serves events while it runs (a progress
// dialog waiting for its Close) leaves the road free to reach that dialog.
class TStepRunner : public std::enable_shared_from_this<TStepRunner> {
public:
    TStepRunner(QWidget* main, QStringList steps, std::function<void(const QString&)> line,
                std::function<void(bool)> done, std::function<QStringList()> state)
        : FMain(main), FSteps(std::move(steps)), FLine(std::move(line)), FDone(std::move(done)),
          FState(std::move(state)) {}

    void Next() {
        auto self = shared_from_this();
        QTimer::singleShot(50, qApp, [self] { self->Try(); });
    }

private:
    void Try() {
        if (FAt >= FSteps.size()) {
            Finish(true);
            return;
        }
        if (!FWaiting.isValid())
            FWaiting.start();
        const QString step = FSteps[FAt];
        const QString verb = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1).trimmed();
        const bool command = verb == QLatin1String("menu") || verb == QLatin1String("click") ||
                             verb == QLatin1String("popup") || verb == QLatin1String("check") ||
                             verb == QLatin1String("uncheck") || verb == QLatin1String("key") ||
                             verb == QLatin1String("set") || verb == QLatin1String("select") ||
                             verb == QLatin1String("type") || verb == QLatin1String("fill") ||
                             verb == QLatin1String("press") ||
                             verb == QLatin1String("mouse") || verb == QLatin1String("double") ||
                             verb == QLatin1String("open") || verb == QLatin1String("context") ||
                             verb == QLatin1String("choose");
        const bool report = verb == QLatin1String("text") || verb == QLatin1String("row") ||
                            verb == QLatin1String("enabled") || verb == QLatin1String("state") ||
                            verb == QLatin1String("signal") || verb == QLatin1String("checked") ||
                            verb == QLatin1String("cells") || verb == QLatin1String("pictures");
        // A step that reports reads what the commands before it left, so it waits for them to end
        // (or to wait for the user in a window of their own); a command waits until its control can
        // be used.
        if (report && !Idle())
            return Retry(step, QStringLiteral("the command before it did not end"));
        QString why;
        if (command) {
            const TFound found = verb == QLatin1String("menu")      ? Menu(FMain, arg)
                                 : verb == QLatin1String("click")   ? Click(arg)
                                 : verb == QLatin1String("key")     ? Key(arg)
                                 : verb == QLatin1String("press")   ? Press(arg)
                                 : verb == QLatin1String("set")     ? Set(arg)
                                 : verb == QLatin1String("select")  ? Select(arg, false)
                                 : verb == QLatin1String("open")    ? Select(arg, true)
                                 : verb == QLatin1String("type")    ? Type(arg, true)
                                 : verb == QLatin1String("fill")    ? Type(arg, false)
                                 : verb == QLatin1String("mouse")   ? Mouse(arg, false)
                                 : verb == QLatin1String("context") ? Context(arg)
                                 : verb == QLatin1String("choose")  ? Choose(arg)
                                 : verb == QLatin1String("double")
                                     ? Mouse(arg, true)
                                     : Popup(arg, verb == QLatin1String("check")     ? 1
                                                  : verb == QLatin1String("uncheck") ? -1
                                                                                     : 0);
            // As a user waits for a control to be there and enabled, while a command runs or a
            // window is still on its way.
            if (!found.Why.isEmpty())
                return Retry(step, found.Why);
            Passed(step);
            // The command runs from the event loop: it may serve events (and the next steps) as long
            // as it runs.
            auto self = shared_from_this();
            QTimer::singleShot(0, qApp, [self, act = found.Act] {
                ++self->FRunning;
                // The window the command starts from; one it opens over it waits for the user.
                self->FModalAtStart.append(QPointer<QWidget>(QApplication::activeModalWidget()));
                const qsizetype at = self->FModalAtStart.size() - 1;
                act();
                self->FModalAtStart.remove(at);
                --self->FRunning;
            });
            return;
        }
        // A report with " ~ <pattern>" waits until a line it writes matches the pattern (a row that
        // another process's message changes, a count that a later stop raises), then writes them.
        const bool reads = verb == QLatin1String("text") || verb == QLatin1String("row") ||
                           verb == QLatin1String("pictures") || verb == QLatin1String("enabled") ||
                           verb == QLatin1String("checked") || verb == QLatin1String("cells");
        const qsizetype tilde = reads ? arg.indexOf(QLatin1String(" ~ ")) : -1;
        const QString what = tilde < 0 ? arg : arg.left(tilde).trimmed();
        const QRegularExpression matchWanted(tilde < 0 ? QString() : arg.mid(tilde + 3));
        if (!matchWanted.isValid())
            return Fail(step, QStringLiteral("\"%1\" is no pattern").arg(matchWanted.pattern()));
        QStringList written;
        const std::function<void(const QString&)> keep = [&written](const QString& l) { written << l; };
        if (verb == QLatin1String("text"))
            why = Text(what, keep);
        else if (verb == QLatin1String("row"))
            why = RowLine(what, keep);
        else if (verb == QLatin1String("pictures"))
            why = PicturesLine(what, keep);
        else if (verb == QLatin1String("enabled"))
            why = EnabledLine(what, keep);
        else if (verb == QLatin1String("checked"))
            why = CheckedLine(what, keep);
        else if (verb == QLatin1String("cells"))
            why = CellsLine(what, keep);
        if (why.isEmpty() && tilde >= 0 &&
            std::none_of(written.begin(), written.end(),
                         [&](const QString& l) { return matchWanted.match(l).hasMatch(); }))
            why = QStringLiteral("it reads \"%1\"").arg(written.join(QStringLiteral("\", \"")));
        if (why.isEmpty())
            for (const QString& l : std::as_const(written))
                FLine(l);
        if (reads) {
            // written above
        } else if (verb == QLatin1String("state")) {
            if (FState)
                for (const QString& l : FState())
                    FLine(arg + u'|' + l);
        } else if (verb == QLatin1String("signal")) {
            QFile f(arg);
            if (!f.open(QIODevice::WriteOnly))
                why = QStringLiteral("cannot write %1").arg(arg);
        } else if (verb == QLatin1String("await")) {
            if (!QFile::exists(arg))
                return Retry(step, QStringLiteral("%1 did not come").arg(arg));
        } else if (verb == QLatin1String("until")) {
            // "until 2 pattern" waits for two matching lines.
            bool counted = false;
            const int count = arg.section(u' ', 0, 0).toInt(&counted);
            const QRegularExpression wanted(counted ? arg.section(u' ', 1) : arg);
            const QStringList lines = FState ? FState() : QStringList();
            const auto matching = std::count_if(lines.begin(), lines.end(),
                                                [&](const QString& l) { return wanted.match(l).hasMatch(); });
            if (!wanted.isValid())
                why = QStringLiteral("\"%1\" is no pattern").arg(arg);
            else if (matching < (counted ? count : 1)) {
                // A road that gives up here shows the lines it waited on, so a stop that never
                // came can be told from one that came too late.
                const QString why = QStringLiteral("too few state lines match (%1)").arg(matching);
                if (FWaiting.elapsed() <= FLimitMs) {
                    SetWaitingFor(why);
                    return Next();
                }
                for (const QString& l : lines)
                    FLine(QStringLiteral("until|") + l);
                return GiveUp(step, why);
            }
        } else if (verb == QLatin1String("shot"))
            why = Shot(FMain, arg);
        else if (verb == QLatin1String("wait")) {
            if (FWaiting.elapsed() < arg.toInt()) {
                Next();
                return;
            }
        } else {
            why = QStringLiteral("no step \"%1\"").arg(verb);
        }
        // What a report names may still be on its way (a window opening, a row being added): it
        // is waited for as a command's control is. A report writes its lines only once it is there.
        if (!why.isEmpty() && report)
            return Retry(step, why);
        if (!why.isEmpty())
            return Fail(step, why);
        Passed(step);
    }

    // Every command that runs waits for the user in a window it opened (or none runs).
    bool Idle() const {
        QWidget* modal = QApplication::activeModalWidget();
        for (const QPointer<QWidget>& atStart : FModalAtStart)
            if (!modal || modal == atStart.data())
                return false;
        return true;
    }

    void Passed(const QString& step) {
        SetWaitingFor(QString());
        FLine(QStringLiteral("ok|") + step);
        ++FAt;
        FWaiting.invalidate();
        Next();
    }
    void Retry(const QString& step, const QString& why) {
        if (FWaiting.elapsed() > FLimitMs)
            return GiveUp(step, why);
        SetWaitingFor(why);
        Next();
    }
    // A step that waited its time says what it waited for and how long.
    void GiveUp(const QString& step, const QString& why) {
        Fail(step, QStringLiteral("waited %1 s: %2").arg(FWaiting.elapsed() / 1000).arg(why));
    }
    void Fail(const QString& step, const QString& why) {
        FLine(QStringLiteral("error|") + step + u'|' + why);
        Finish(false);
    }
    void Finish(bool ok) {
        // The road ends once the commands it started have ended. After a failure nothing answers the
        // windows they wait in any more: those are closed, so that the commands end and the road
        // reports at once instead of at the road's time limit.
        if (FRunning > 0) {
            if (!ok)
                CloseWaitingWindow();
            auto self = shared_from_this();
            QTimer::singleShot(50, qApp, [self, ok] { self->Finish(ok); });
            return;
        }
        if (FDone)
            FDone(ok);
        FDone = nullptr;
    }

    QPointer<QWidget> FMain;
    QStringList FSteps;
    std::function<void(const QString&)> FLine;
    std::function<void(bool)> FDone;
    std::function<QStringList()> FState;
    QList<QPointer<QWidget>> FModalAtStart;
    qsizetype FAt = 0;
    int FRunning = 0;
    QElapsedTimer FWaiting;
    const int FLimitMs = StepTimeoutMs();
};

} // namespace

QString SimStepWaitingFor() {
    std::lock_guard lock(gWaitingMutex);
    return gWaitingFor;
}

void CloseWaitingWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

void RunSimSteps(QWidget* mainWindow, const QString& steps, std::function<void(const QString&)> line,
                 std::function<void(bool)> done, std::function<QStringList()> state) {
    QString all = steps;
    all.replace(u';', u'\n');
    QStringList list;
    for (const QString& raw : all.split(u'\n', Qt::SkipEmptyParts))
        if (const QString step = raw.trimmed(); !step.isEmpty() && !step.startsWith(u'#'))
            list << step;
    std::make_shared<TStepRunner>(mainWindow, list, std::move(line), std::move(done), std::move(state))
        ->Next();
}
