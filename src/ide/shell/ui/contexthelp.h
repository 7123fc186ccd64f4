#pragma once

#include <QObject>

#include <functional>

class QPoint;
class QWidget;

// The main window's context-help pick: in "What is this" mode the next click opens the help topic
// of the control under the mouse (the nearest one up its parents that carries a topic). The progress
// dialog's operation trees open their operation's topic themselves: the pick only marks them.
class TContextHelp : public QObject {
    Q_OBJECT
public:
    explicit TContextHelp(std::function<void(int topic)> showTopic, QObject* parent = nullptr);

    // The help topic of a control: its own or its nearest parent's; 0 when none carries one.
    static int HelpTopicOf(const QWidget* widget);
    // The topic a click at a screen position on the control chooses, by the topic rules; the
    // control that carries the topic keeps the chosen one as its own.
    static int PickedTopic(QWidget* widget, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> FShowTopic;
};
