#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// "New Project": a name and a folder; OK closes the open project, writes the new project file and
// opens it.
class TFormNewProject : public QDialog {
    Q_OBJECT
public:
    explicit TFormNewProject(QWidget* parent = nullptr);

    // Closes the open project before the new one is made (offering No and Yes for saving changes);
    // false when it stays open (a save that failed): no project is made then.
    static inline std::function<bool()> OnCloseProject;
    // After the new project was read back: the main window refreshes caption, tree and desktops.
    static inline std::function<void(const QStringList& layoutNames)> OnProjectCreated;
    // After a failed first write: the main window's Close Project.
    static inline std::function<void()> OnCreateFailed;
    // The folder dialog (replaced by tests).
    static inline std::function<QString(QWidget*, const QString& title, const QString& start)> BrowseFolder;

    QLineEdit* EditProjectName = nullptr;
    QLineEdit* EditProjectDir = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel
    QPushButton* Button3 = nullptr; // Browse
    QString ChosenFolder;

    void Button1Click();
    void Button3Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
