#include "simsteps.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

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

QList<QWidget*> VisibleWindows() {
    QList<QWidget*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w))
            list << w;
    return list;
}

QAction* MenuItem(const QList<QAction*>& items, const QString& caption) {
    for (QAction* a : items)
        if (!a->isSeparator() && a->isVisible() && Plain(a->text()) == caption)
            return a;
    return nullptr;
}

void Serve(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct TStepRunner {
    QWidget* Main;

    // The items of a menu as it shows them once opened.
    static QList<QAction*> Opened(QMenu* menu) {
        emit menu->aboutToShow();
        return menu->actions();
    }

    QString Menu(const QString& path) {
        auto* window = qobject_cast<QMainWindow*>(Main);
        if (!window || !window->menuBar())
            return QStringLiteral("the window has no menu bar");
        const QStringList names = path.split(u'>');
        QList<QAction*> items = window->menuBar()->actions();
        QAction* item = nullptr;
        for (const QString& name : names) {
            item = MenuItem(items, name.trimmed());
            if (!item)
                return QStringLiteral("no item \"%1\"").arg(name.trimmed());
            if (QMenu* sub = item->menu())
                items = Opened(sub);
            if (!item->isEnabled())
                return QStringLiteral("\"%1\" is disabled").arg(name.trimmed());
        }
        if (item->menu())
            return QStringLiteral("\"%1\" opens a menu, not a command").arg(path);
        item->trigger();
        return QString();
    }

    static bool Matches(QAbstractButton* b, const QString& caption) {
        if (Plain(b->text()) == caption || Plain(b->toolTip()) == caption)
            return true;
        auto* tool = qobject_cast<QToolButton*>(b);
        return tool && tool->defaultAction() &&
               (Plain(tool->defaultAction()->text()) == caption || Plain(tool->defaultAction()->toolTip()) == caption);
    }

    QAbstractButton* Button(const QString& caption, QString& why) {
        for (QWidget* w : VisibleWindows())
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (Shown(b) && Matches(b, caption)) {
                    if (!b->isEnabled()) {
                        why = QStringLiteral("\"%1\" is disabled").arg(caption);
                        return nullptr;
                    }
                    return b;
                }
        why = QStringLiteral("no button \"%1\"").arg(caption);
        return nullptr;
    }

    QString Click(const QString& caption) {
        QString why;
        QAbstractButton* b = Button(caption, why);
        if (!b)
            return why;
        b->click();
        return QString();
    }

    // keepChecked: an item already checked is left as it is (a user sees its check mark).
    QString Popup(const QString& path, bool keepChecked) {
        const QStringList names = path.split(u'>');
        if (names.size() < 2)
            return QStringLiteral("name a button and an item");
        QString why;
        auto* b = qobject_cast<QToolButton*>(Button(names[0].trimmed(), why));
        if (!b)
            return why.isEmpty() ? QStringLiteral("\"%1\" is not a tool button").arg(names[0]) : why;
        QMenu* menu = b->menu() ? b->menu() : (b->defaultAction() ? b->defaultAction()->menu() : nullptr);
        QAction* item = nullptr;
        for (int i = 1; i < names.size(); ++i) {
            if (!menu)
                return QStringLiteral("\"%1\" opens no menu").arg(names[i - 1].trimmed());
            item = MenuItem(Opened(menu), names[i].trimmed());
            if (!item)
                return QStringLiteral("no item \"%1\"").arg(names[i].trimmed());
            if (!item->isEnabled())
                return QStringLiteral("\"%1\" is disabled").arg(names[i].trimmed());
            menu = item->menu();
        }
        if (!(keepChecked && item->isCheckable() && item->isChecked()))
            item->trigger();
        return QString();
    }

    QString Key(const QString& sequence) {
        const QKeySequence wanted(sequence);
        if (wanted.isEmpty())
            return QStringLiteral("\"%1\" is no key").arg(sequence);
        for (QWidget* w : VisibleWindows())
            for (QAction* a : w->findChildren<QAction*>()) {
                if (!a->shortcuts().contains(wanted))
                    continue;
                const QList<QObject*> shownIn = a->associatedObjects();
                const bool reachable = std::any_of(shownIn.begin(), shownIn.end(), [](QObject* o) {
                    auto* widget = qobject_cast<QWidget*>(o);
                    return widget && !qobject_cast<QMenu*>(widget) && Shown(widget);
                });
                if (!reachable || !a->isEnabled())
                    continue;
                a->trigger();
                return QString();
            }
        return QStringLiteral("no enabled command has %1").arg(sequence);
    }

    QString Text(const QString& name, QStringList& lines) {
        for (QWidget* w : VisibleWindows()) {
            QWidget* found = w->objectName() == name ? w : w->findChild<QWidget*>(name);
            if (!found)
                continue;
            QString text;
            if (auto* e = qobject_cast<QLineEdit*>(found))
                text = e->text();
            else if (auto* l = qobject_cast<QLabel*>(found))
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(found))
                text = b->text();
            else
                text = found->windowTitle();
            lines << QStringLiteral("text|") + name + u'|' + text;
            return QString();
        }
        return QStringLiteral("no widget \"%1\"").arg(name);
    }

    QString Shot(const QString& file) {
        QWindow* handle = Main->windowHandle();
        const QPixmap picture = handle && handle->screen() ? handle->screen()->grabWindow(Main->winId()) : Main->grab();
        return picture.save(file, "PNG") ? QString() : QStringLiteral("cannot write %1").arg(file);
    }

    QString Run(const QString& step, QStringList& lines) {
        const QString verb = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1).trimmed();
        if (verb == QLatin1String("menu"))
            return Menu(arg);
        if (verb == QLatin1String("click"))
            return Click(arg);
        if (verb == QLatin1String("popup") || verb == QLatin1String("check"))
            return Popup(arg, verb == QLatin1String("check"));
        if (verb == QLatin1String("key"))
            return Key(arg);
        if (verb == QLatin1String("text"))
            return Text(arg, lines);
        if (verb == QLatin1String("shot"))
            return Shot(arg);
        if (verb == QLatin1String("wait")) {
            Serve(arg.toInt());
            return QString();
        }
        return QStringLiteral("no step \"%1\"").arg(verb);
    }
};

} // namespace

bool RunSimSteps(QWidget* mainWindow, const QString& steps, QStringList& lines) {
    TStepRunner runner{mainWindow};
    QString all = steps;
    all.replace(u';', u'\n');
    for (const QString& raw : all.split(u'\n', Qt::SkipEmptyParts)) {
        const QString step = raw.trimmed();
        if (step.isEmpty() || step.startsWith(u'#'))
            continue;
        // Each step starts from a settled window, as a user's next click would.
        Serve(50);
        const QString why = runner.Run(step, lines);
        if (!why.isEmpty()) {
            lines << QStringLiteral("error|") + step + u'|' + why;
            return false;
        }
        lines << QStringLiteral("ok|") + step;
    }
    return true;
}
