#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QTabWidget;
class TOrvaEditor;
class TProject;
class TSourcePage;
struct TFileInPrj;

// The source and listing pages of the Documents window: opening a file on them at a line,
// closing them, and the status bar following the page in front.
class TSourceDocuments : public QObject {
    Q_OBJECT
public:
    // The pages are added to the pager hidden; the home page is its first page.
    TSourceDocuments(QTabWidget& pager, TProject& project, QObject* parent = nullptr);

    TSourcePage* PageSource = nullptr;
    TSourcePage* PageLST = nullptr;

    // The syntax file's colours, completion, hints and corrections on both editors.
    void SetupMemo(const TOrvaEditor& words);
    // The internal editor's part of opening a file: ".c" files on the source page, any other on
    // the listing page. A missing file closes its page.
    void OpenInEditor(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, bool Show, bool Focus);
    // Hides the listing and source pages and shows the home page.
    void CloseSourceLST();
    bool PageVisible(const TSourcePage* page) const;

    // Brings the Documents window up when a file is shown on it.
    std::function<void()> OnShowDocuments;

private:
    void HidePage(TSourcePage* page);
    void DocumentPagerChange();

    QTabWidget& FPager;
    TProject& FProject;
};
