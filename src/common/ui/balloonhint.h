#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QTimer;

// A balloon hint: a title with a picture and a description in a bubble whose tail points at a spot
// on the screen. It hides itself after its hide time, or at the next key press or mouse press.
class TBalloonHint : public QWidget {
    Q_OBJECT
public:
    explicit TBalloonHint(QWidget* parent = nullptr);

    // Pictures by index, as the message box numbers them: 0 warning, 1 question, 2 error, 3 information.
    void ShowBalloon(const QPoint& globalAnchor, const QString& title, const QString& description,
                     int imageIndex, int hideAfterMs);
    void HideBalloon();
    bool Showing() const { return isVisible(); }

    QString Title() const { return FTitle; }
    QString Description() const { return FDescription; }
    int ImageIndex() const { return FImageIndex; }
    int HideAfter() const { return FHideAfter; }
    // The screen spot the tail points at.
    QPoint Anchor() const { return FAnchor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    QString ShownText() const;
    QString FTitle, FDescription;
    int FImageIndex = 0;
    int FHideAfter = 0;
    QPoint FAnchor;
    QTimer* FHideTimer = nullptr;
    bool FWatching = false;
    int FShowCount = 0;
};

// The main window's one balloon hint (created on first use, owned by the main window when it exists).
TBalloonHint& MainBalloonHint();
// Hides the main window's balloon hint when it shows.
void HideMainBalloonHint();
// Shows the main window's balloon hint at a field: the title, the text followed by a line break, the
// picture and the hide time; its tail points at the field's client point (100, 100).
void ShowValueBalloon(QWidget* control, const QString& title, const QString& text, int imageIndex,
                      int hideAfterMs);
