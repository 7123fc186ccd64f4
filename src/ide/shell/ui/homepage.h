#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QMenu;
struct TFileRecent;

// The Documents window's home page: the project commands, the ten most recent projects and the
// web links. Each command is a picture and labels sharing a tag; the tag decides what a click does.
class THomePage : public QWidget {
    Q_OBJECT
public:
    explicit THomePage(QWidget* parent = nullptr);

    // Tags 11 to 17: New, Open, Close, web home page, support, news, FAQ.
    std::function<void(int tag)> OnCommand;
    // Opening a recent project, showing its folder, removing entry n (1 to 10) from the list.
    std::function<void(const QString& fileName)> OnOpenRecent;
    std::function<void(const QString& fileName)> OnShowRecentLocation;
    std::function<void(int index)> OnRemoveRecent;

    // The project commands that need an open project follow whether one is open.
    void SetProjectOpened(bool opened);
    // Shows the recent list: a free entry is hidden, a missing project has red labels and the
    // missing-file picture.
    void UpdateProjectRecent(const std::array<TFileRecent, 10>& recent);
    // A click on a picture (image true) or label of a tag.
    void LabelPrjMouseClick(int tag, bool image);
    // The labels of a tag light up while the mouse is over them.
    void Highlight(int tag, bool on);

    // The picture and labels of recent entry n (1 to 10).
    QLabel* RecentImage(int n) const { return FRecentImage[size_t(n - 1)]; }
    QLabel* RecentName(int n) const { return FRecentName[size_t(n - 1)]; }
    QLabel* RecentPath(int n) const { return FRecentPath[size_t(n - 1)]; }
    // The popup of every listed entry, addressing entry FRecentIndex.
    QMenu* WinPopupMenu = nullptr;
    int FRecentIndex = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The logo shows only while it keeps 250 pixels from the left edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* FLogo = nullptr;
    QLabel* FAddress = nullptr;
    QLabel* AddLabel(const QString& text, int tag, QWidget* parent);
    std::array<QLabel*, 10> FRecentImage{};
    std::array<QLabel*, 10> FRecentName{};
    std::array<QLabel*, 10> FRecentPath{};
    std::array<QString, 10> FFiles;
    std::array<bool, 10> FAvailable{};
};
