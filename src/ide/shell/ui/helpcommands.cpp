/*
 * Turns the triggered signals of named actions into opened documents, web pages and modal dialogs.
 * The constructor ties each action to a small function, and the host's callbacks and folder are
 * read from FHost only when that function runs. Several methods ask Busy first and quietly do
 * nothing during a manual device operation; the tip, the key list, the compiler guide and
 * ShowTopic open without that test.
 */
#include "ide/shell/ui/helpcommands.h"

#include "common/ui/windowfocus.h"
#include "ide/shell/helplaunchers.h"
#include "ide/shell/ui/formabout.h"
#include "ide/shell/ui/mainactions.h"
#include "platform/shellhelpers.h"
#include "project/ui/formsetupide.h"

#include <QAction>
#include <QWhatsThis>
#include <QWidget>

THelpCommands::THelpCommands(TMainActions& actions, THost host, QObject* parent)
    : QObject(parent), FHost(std::move(host)) {
    // With this as the connection's context, Qt drops the connection when this object is
    // destroyed, so a later trigger cannot run a lambda holding a dead pointer.
    const auto bind = [&](const char* name, std::function<void()> fn) {
        connect(actions.Action(QString::fromLatin1(name)), &QAction::triggered, this, [fn] { fn(); });
    };
    bind("ActionHelpIDE", [this] { HelpIDE(); });
    bind("ActionHelpIndex", [this] { HelpIDE(); });
    bind("ActionHelpSearch", [this] { HelpIDE(); });
    // Topics the guide has no page of their own for open its start.
    bind("ActionHelpTip", [this] { OpenHelpDocument(HelpFileDocument(), FHost.ProgramDir); });
    bind("ActionHotKeys",
         [this] { OpenHelpDocument(HelpFileDocument(QStringLiteral("keys.html")), FHost.ProgramDir); });
    bind("ActionRelaseNote", [this] { Document(1); });
    bind("ActionCompilerLicence", [this] { Document(2); });
    bind("ActionCompilerPdf", [this] { Document(3); });
    bind("ActionWebHome", [this] { WebPage(wpHome); });
    bind("ActionWebNews", [this] { WebPage(wpNews); });
    bind("ActionWebFAQ", [this] { WebPage(wpFAQ); });
    bind("ActionWebSupport", [this] { WebPage(wpSupport); });
    bind("ActionOptions", [this] { Options(); });
    bind("ActionAbout", [this] { About(); });
    bind("ActionHelpContext", [this] { HelpContext(); });
}

void THelpCommands::HelpIDE() {
    if (!Busy())
        OpenHelpDocument(HelpFileDocument(), FHost.ProgramDir);
}

// While Busy, 1 and 2 fail their own test and match no later branch, so nothing opens; a number
// outside 1 to 3 ends the same way.
void THelpCommands::Document(int which) {
    // The compiler's guide opens even during a manual device operation.
    if (which == 1 && !Busy())
        OpenHelpDocument(ReleaseNotesDocument(), FHost.ProgramDir);
    else if (which == 2 && !Busy())
        OpenHelpDocument(CompilerLicenceDocument(), FHost.ProgramDir);
    else if (which == 3)
        OpenHelpDocument(CompilerGuideDocument(), FHost.ProgramDir);
}

void THelpCommands::WebPage(int page) {
    if (!Busy())
        OpenOrReport(WebPageUrl(TWebPage(page)).toString());
}

void THelpCommands::BringToFront() {
    if (FHost.Window && !FHost.Window->isActiveWindow())
        BringWindowToFront(FHost.Window);
}

void THelpCommands::Options() {
    if (Busy())
        return;
    BringToFront();
    TFormSetupIDE form(FHost.SaveSettings, FHost.Window);
    form.exec();
}

void THelpCommands::About() {
    if (Busy())
        return;
    BringToFront();
    // Calling an empty std::function throws, so a host that leaves one of these unset gives the
    // box an empty string instead.
    TFormAbout form(FHost.ProgramVersion ? FHost.ProgramVersion() : QString(),
                    FHost.OSLanguage ? FHost.OSLanguage() : QString(), FHost.Window);
    // Must be set before exec, which returns only after the box has closed.
    form.DeviceFacts = FHost.DeviceFacts;
    form.exec();
}

void THelpCommands::ShowTopic(int topic) {
    Q_UNUSED(topic);
    OpenHelpDocument(HelpFileDocument(), FHost.ProgramDir);
}

void THelpCommands::HelpContext() {
    if (!Busy())
        QWhatsThis::enterWhatsThisMode();
}
