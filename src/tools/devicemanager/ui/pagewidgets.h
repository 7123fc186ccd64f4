#pragma once

class QAction;
class QLabel;
class QLineEdit;
class QString;
class QToolButton;
class QWidget;

// The small pieces every device page is made of.

// A button that shows an action and follows its visibility as well as its state.
QToolButton* ActionButton(QAction* action, QWidget* parent);
// A field the user reads and copies from but does not edit.
QLineEdit* ReadOnlyField(QWidget* parent);
// The device type's caption at the top of a page, in a larger bold font.
QLabel* TypeCaption(QWidget* parent);
// The device picture's frame, in the pages' background colour.
QLabel* DevicePicture(QWidget* parent);
// "What is this": the next click on a control of the window opens that control's help topic.
QToolButton* WhatIsThisButton(const QString& name, QWidget* parent);
