/*
 * Creates and sets up the small Qt widgets that device pages are put together from. Each function
 * returns a plain pointer while the parent passed in takes ownership through Qt's object tree, so
 * callers place the widget but do not delete it.
 */
#include "tools/devicemanager/ui/pagewidgets.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QWhatsThis>

QToolButton* ActionButton(QAction* action, QWidget* parent) {
    auto* b = new QToolButton(parent);
    // Named after its command, as the page's other controls are named.
    b->setObjectName(action->objectName() + QStringLiteral("Button"));
    // The default action supplies text, icon, tooltip and enabled state, and a click triggers it;
    // visibility is not part of that, hence the connection below.
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(100);
    // With the button as context object, the connection ends when the button is destroyed, so the
    // lambda never touches a dead pointer.
    QObject::connect(action, &QAction::changed, b, [b, action] { b->setVisible(action->isVisible()); });
    return b;
}

QToolButton* WhatIsThisButton(const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("What is this"));
    b->setToolTip(QStringLiteral("What is this"));
    b->setIcon(b->style()->standardIcon(QStyle::SP_TitleBarContextHelpButton));
    QObject::connect(b, &QToolButton::clicked, [] { QWhatsThis::enterWhatsThisMode(); });
    return b;
}

QLineEdit* ReadOnlyField(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

QLabel* TypeCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont bold = label->font();
    bold.setBold(true);
    // A 9-point font becomes 12 points.
    bold.setPointSize(bold.pointSize() + 3);
    label->setFont(bold);
    return label;
}

QLabel* DevicePicture(QWidget* parent) {
    auto* image = new QLabel(parent);
    image->setFixedSize(64, 64);
    image->setAlignment(Qt::AlignCenter);
    image->setStyleSheet(QStringLiteral("background: rgb(213, 220, 232);"));
    return image;
}
