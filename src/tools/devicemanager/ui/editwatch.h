#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The events of one editor of the device manager's pages: the characters it takes as typed, its
// entering and leaving, and its Enter and Esc keys.
class TEditWatch : public QObject {
    Q_OBJECT
public:
    // Watches `editor` (a line edit, or an editable combo box through its line edit).
    TEditWatch(QWidget* editor, QObject* parent);

    std::function<bool(QChar)> Accept;
    std::function<void()> Enter;
    std::function<void()> Exit;
    // Enter or Esc; the key is consumed when it returns true.
    std::function<bool(int key)> Key;

    // The editor is left without a focus change (its window closes): its edit is taken as on leaving.
    void Finish() { Left(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Entered();
    void Left();
    bool FEntered = false;
};
