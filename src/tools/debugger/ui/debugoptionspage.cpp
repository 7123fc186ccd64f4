/*
 * Builds the debugger's options page and keeps it in step with the project. User clicks are
 * written to the project at once, without an apply step, and Modifi() is called after each direct
 * write. Reload() goes the other way, from the project and SetupIDE to the widgets, with FLoading
 * set so that the click handlers stay quiet. The constructor does not load any values, so Reload()
 * must run before the page shows the project's state. The two auto-skip boxes go through callbacks
 * instead of writing their fields here.
 */
#include "tools/debugger/ui/debugoptionspage.h"

#include "state/project.h"
#include "state/setupide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

TDebugOptionsPage::TDebugOptionsPage(TProject& project, TDebugger&, QWidget* parent) : QWidget(parent), P(project) {
    setObjectName(QStringLiteral("DebugOptionsPage"));
    auto* layout = new QVBoxLayout(this);
    // Adding the box to the layout makes the page its parent, so Qt deletes it with the page.
    auto box = [&](const QString& text, const char* name) {
        auto* c = new QCheckBox(text);
        c->setObjectName(QString::fromLatin1(name));
        layout->addWidget(c);
        return c;
    };
    CheckClearReset = box(QStringLiteral("  Clear debug data after TR module reset  "), "CheckBoxClearDebugReset");
    CheckClearUpload = box(QStringLiteral("  Clear debug data after Upload  "), "CheckBoxClearDebugUpload");
    CheckAutoSkipOut = box(QStringLiteral("  Auto Skip breakpoint without data reading"), "CheckBoxAutoSkipOutBreak");
    CheckAutoSkip = box(QStringLiteral("  Auto Skip breakpoint with data reading"), "CheckBoxAutoSkipBreak");
    CheckSoundAlert = box(QStringLiteral("  Sound alert on Auto Skip breakpoint"), "CheckBoxAutoSkipAlert");
    const QString titles[2] = {QStringLiteral(" Switch to predefined layout on Breakpoint "),
                               QStringLiteral(" Switch to predefined layout on Skip Breakpoint ")};
    // Index 0 is the debug layout and 1 the edit layout, in the widget arrays and in
    // ChoiceClicked() alike.
    for (int which = 0; which < 2; ++which) {
        auto* group = new QGroupBox(titles[which]);
        group->setObjectName(which == 0 ? QStringLiteral("RadioGroupDebugLayout") : QStringLiteral("RadioGroupEditLayout"));
        auto* row = new QHBoxLayout(group);
        const QString captions[3] = {QStringLiteral(" None  "), QStringLiteral(" Last desktop  "),
                                     QStringLiteral(" Layout desktop  ")};
        // These are the stored values in display order: last desktop, layout desktop, none.
        // Captions and LayoutChoice are indexed by value, not by position.
        for (int choice : {1, 2, 0}) {
            auto* radio = new QRadioButton(captions[choice]);
            radio->setObjectName(QStringLiteral("Radio%1Layout%2").arg(which == 0 ? "Debug" : "Edit").arg(choice));
            LayoutChoice[size_t(which)][size_t(choice)] = radio;
            // The radio becomes a child of its group box, and Qt makes sibling radios exclusive,
            // so the two groups do not affect each other.
            row->addWidget(radio);
            connect(radio, &QRadioButton::clicked, this, [this, which, choice] { ChoiceClicked(which, choice); });
        }
        LayoutBox[size_t(which)] = new QComboBox;
        LayoutBox[size_t(which)]->setObjectName(which == 0 ? QStringLiteral("ComboBoxDebugLayout")
                                                           : QStringLiteral("ComboBoxEditLayout"));
        row->addWidget(LayoutBox[size_t(which)], 1);
        // The box leaves out the first layout name, so index 0 is stored as 1. The activated
        // signal comes from user choices, not from setCurrentIndex() in Reload().
        connect(LayoutBox[size_t(which)], &QComboBox::activated, this, [this, which](int index) {
            (which == 0 ? P.FDebugLayout : P.FEditLayout) = uint16_t(index + 1);
            P.Modifi();
        });
        layout->addWidget(group);
    }
    layout->addStretch(1);

    auto flag = [this](QCheckBox* c, bool TProject::*field) {
        // The field pointer is captured by value because the flag lambda is gone by the time a
        // click arrives.
        connect(c, &QCheckBox::clicked, this, [this, field](bool on) {
            if (FLoading)
                return;
            P.*field = on;
            P.Modifi();
        });
    };
    flag(CheckClearReset, &TProject::FClearDebugReset);
    flag(CheckClearUpload, &TProject::FClearDebugUpload);
    flag(CheckSoundAlert, &TProject::FAutoSkipAlert);
    connect(CheckAutoSkipOut, &QCheckBox::clicked, this, [this](bool on) {
        // The callback takes no value, so it is called only when the box and the project differ.
        // Reload() then shows what the project holds, and the tick springs back if nothing
        // changed.
        if (!FLoading && on != P.FAutoSkipOutBreak && ToggleAutoSkipOut)
            ToggleAutoSkipOut();
        Reload();
    });
    connect(CheckAutoSkip, &QCheckBox::clicked, this, [this](bool on) {
        if (!FLoading && on != P.FAutoSkipBreak && ToggleAutoSkip)
            ToggleAutoSkip();
        Reload();
    });
}

void TDebugOptionsPage::ChoiceClicked(int which, int choice) {
    if (FLoading)
        return;
    (which == 0 ? P.FDebugTypeLayout : P.FEditTypeLayout) = uint8_t(choice);
    LayoutBox[size_t(which)]->setEnabled(choice == 2);
    // A box with no selection has index -1, which is raised to 0 and stored as 1; index 3 is
    // stored as 4. Other choices leave the layout number as it was.
    if (choice == 2)
        (which == 0 ? P.FDebugLayout : P.FEditLayout) = uint16_t(std::max(0, LayoutBox[size_t(which)]->currentIndex()) + 1);
    P.Modifi();
}

void TDebugOptionsPage::Reload() {
    FLoading = true;
    CheckClearReset->setChecked(P.FClearDebugReset);
    CheckClearUpload->setChecked(P.FClearDebugUpload);
    CheckAutoSkipOut->setChecked(P.FAutoSkipOutBreak);
    CheckAutoSkip->setChecked(P.FAutoSkipBreak);
    // Without the breakpoint beep there is no alert to skip: the box waits, unticked, for the beep.
    if (!SetupIDE.Sound.DebugBeep)
        P.FAutoSkipAlert = false;
    CheckSoundAlert->setEnabled(SetupIDE.Sound.DebugBeep);
    CheckSoundAlert->setChecked(P.FAutoSkipAlert);
    const QStringList names = LayoutNames ? LayoutNames() : QStringList();
    for (int which = 0; which < 2; ++which) {
        // Values above 2 are treated as 2, since there are just three buttons to index.
        const int choice = std::min<int>(which == 0 ? P.FDebugTypeLayout : P.FEditTypeLayout, 2);
        LayoutChoice[size_t(which)][size_t(choice)]->setChecked(true);
        QComboBox* box = LayoutBox[size_t(which)];
        box->clear();
        // The layout box lists the desktops after "<none>".
        box->addItems(names.mid(1));
        // Undoes the plus one: 1 selects the first entry, while 0 gives -1, no selection.
        box->setCurrentIndex(int(which == 0 ? P.FDebugLayout : P.FEditLayout) - 1);
        box->setEnabled(choice == 2);
    }
    FLoading = false;
}
