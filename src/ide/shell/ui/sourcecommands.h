#pragma once

#include <QObject>

#include <functional>

class QWidget;
class TMainActions;
class TProjectTreePane;
class TSourceDocuments;
class TSourceEditor;
class TSourceFindDialog;

// The main window's commands on the C source in the editor: File > Save, the Edit menu's Undo,
// Redo, bookmarks, Find, Replace and Incremental Find, and Project > Add New Item, which makes a
// new C source in the project.
class TSourceCommands : public QObject {
    Q_OBJECT
public:
    // manual: a device operation runs (Add New Item then does nothing).
    TSourceCommands(TMainActions& actions, TSourceDocuments& documents, TProjectTreePane& tree,
                    std::function<bool()> manual, QWidget* window);

    // The commands follow the editor: Save while it holds edits; Undo, Redo, Find, Replace and
    // Incremental Find while it has the focus; the bookmarks while it shows a source.
    void Update();
    // Asks for the new source's name in the project folder, makes the file and adds it to the
    // project's sources, shown in the editor. False when nothing was made.
    bool ActionAddNewItemExecute();

private:
    // The source editor when it shows a file, else null.
    TSourceEditor* ShownEditor() const;
    // The same, only while it has the focus.
    TSourceEditor* FocusedEditor() const;
    void StartFind(int mode);

    TMainActions& FActions;
    TSourceDocuments& FDocuments;
    TProjectTreePane& FTree;
    std::function<bool()> FManual;
    QWidget* FWindow;
    TSourceFindDialog* FFind = nullptr;
};
