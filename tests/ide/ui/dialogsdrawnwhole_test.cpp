// The dialogs no menu of the main window opens (the menu walk looks at the others): each, at the size
// it opens with and with every page of its tabs, shows its controls and texts whole.
#include "cmd/ui/formsel.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/shell/ui/formabout.h"
#include "network/ui/formfind.h"
#include "state/project.h"
#include "support/ui/clipcheck.h"
#include "tools/debugger/breakpointlist.h"
#include "tools/debugger/debuggerviews.h"
#include "tools/debugger/ui/formbreakpoint.h"
#include "tools/debugger/ui/formwatch.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The checker itself: each kind of cut in a small dialog is found, with the control named, and a
// dialog laid out whole gives nothing.
TEST(DialogsDrawnWhole, TheCheckerFindsEachKindOfCut) {
    // Giving the dialog to the layout's constructor installs the layout on it, so a dialog built
    // this way opens at the size its label and button ask for. Two cases share this builder: the
    // whole one, and the oversized one that stretches the result.
    const auto laidOut = [](QDialog& d) {
        auto* layout = new QVBoxLayout(&d);
        layout->addWidget(new QLabel(QStringLiteral("A caption of some length"), &d));
        layout->addWidget(new QPushButton(QStringLiteral("Apply"), &d));
    };
    struct TCase {
        const char* Name;
        std::function<void(QDialog&)> Build;
        const char* Finding; // empty: the dialog is whole
    };
    const TCase cases[] = {
        {"whole", laidOut, ""},
        {"label narrower than its text",
         [](QDialog& d) {
             auto* l = new QLabel(QStringLiteral("A caption of some length"), &d);
             // There is no layout here, so nothing widens the label again: 30 pixels have to hold
             // a 24-character caption.
             l->setGeometry(5, 5, 30, 20);
             d.resize(200, 60);
         },
         "QLabel \"A caption of some length\": needs"},
        {"button lying outside the dialog",
         [](QDialog& d) {
             (new QPushButton(QStringLiteral("OK"), &d))->setGeometry(150, 10, 80, 30);
             // The button runs from x 150 to 230, so 30 pixels of it fall past the right edge at
             // 200. Its bottom, at 40, stays within the height of 60.
             d.resize(200, 60);
         },
         "QPushButton \"OK\" lies outside"},
        {"dialog far larger than its content",
         [&](QDialog& d) {
             laidOut(d);
             // The size hint is worth reading only after laidOut has added the controls. A hint of
             // 160 by 70, say, gives a dialog of 480 by 210.
             d.resize(d.sizeHint() * 3);
         },
         "where its content needs"},
        {"cut button on a page not shown first",
         [](QDialog& d) {
             auto* layout = new QVBoxLayout(&d);
             auto* tabs = new QTabWidget(&d);
             layout->addWidget(tabs);
             // The first tab added becomes the current one, so the faulty page below is still
             // hidden when the dialog is shown.
             tabs->addTab(new QLabel(QStringLiteral("First")), QStringLiteral("First"));
             auto* page = new QWidget;
             (new QPushButton(QStringLiteral("A button with a long text"), page))->setGeometry(0, 0, 40, 30);
             tabs->addTab(page, QStringLiteral("Second"));
         },
         "page \"Second\" | QPushButton \"A button with a long text\": needs"},
        {"column narrower than its caption",
         [](QDialog& d) {
             auto* layout = new QVBoxLayout(&d);
             auto* view = new QTableView(&d);
             // The view is made the model's parent because setModel does not take ownership.
             auto* model = new QStandardItemModel(1, 2, view);
             model->setHorizontalHeaderLabels({QStringLiteral("Hit Count"), QStringLiteral("Name")});
             view->setModel(model);
             // The width is set after the model, since the header has no column to resize before
             // that. Column 1 keeps its default width.
             view->setColumnWidth(0, 20);
             layout->addWidget(view);
         },
         "column \"Hit Count\": caption needs"},
        {"two controls in one place",
         [](QDialog& d) {
             auto* grid = new QGridLayout(&d);
             grid->addWidget(new QLabel(QStringLiteral("Bits:")), 0, 0);
             grid->addWidget(new QComboBox, 0, 1);
             // A grid layout accepts a second widget in an occupied cell. The check box, added
             // later, is stacked above the combo box, hence the order of names in the finding.
             grid->addWidget(new QCheckBox(QStringLiteral("Signed")), 0, 1);
         },
         "QCheckBox \"Signed\" is drawn over QComboBox"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDialog dialog;
        dialog.setProperty(kClipFixture, true);
        c.Build(dialog);
        dialog.show();
        const QStringList findings = ClipFindings(&dialog);
        // A whole dialog must give no findings at all. Otherwise exactly one finding must contain
        // the expected text; findings with other text do not fail the case.
        if (QString::fromLatin1(c.Finding).isEmpty())
            EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
        else
            EXPECT_EQ(findings.filter(QString::fromLatin1(c.Finding)).size(), 1)
                << findings.join('\n').toStdString();
    }
}

TEST(DialogsDrawnWhole, EachDialogShowsItsControlsWhole) {
    TProject project;
    TDebuggerViews views;
    TBreakpointList breakpoints(project, views);
    const std::vector<cmd::TSelectRow> rows{{"  1", "0EA1B2C3", "PK-U2A", "1.14", "Fast", "WINUSB", false},
                                            {"  2", "02000102", "unknown", "3.12", "", "WINUSB", true}};
    // Factories, not finished dialogs: each one is built only when its turn comes. The lambdas
    // hold references to the locals above, which therefore have to outlive the loop.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs{
        {"find", [] { return std::make_unique<TFormFind>(); }},
        {"select device", [&] { return std::make_unique<cmd::TFormSel>(rows); }},
        {"RF programmer", [&] { return std::make_unique<TFormRFProgrammer>(project); }},
        {"breakpoint", [&] { return std::make_unique<TFormBreakpoint>(breakpoints); }},
        {"watch", [&] { return std::make_unique<TFormWatch>(project); }},
        {"about", [] { return std::make_unique<TFormAbout>(QStringLiteral("4.04"), QStringLiteral("English")); }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = make();
        // Shown with show rather than exec, which would block until somebody closed the dialog.
        dialog->show();
        const QStringList findings = ClipFindings(dialog.get());
        EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
        dialog->hide();
    }
}

} // namespace
