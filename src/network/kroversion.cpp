/*
 * Keeps the project's protocol version in step with a choice from the version list or with the
 * answer of the attached module. A switch on either path updates the index and the version word in
 * Terminal, tells the host through KROVersionSwitched, loads the protocol definition for the new
 * index and sets new text in the host's tree. The module path runs inside a network operation and
 * turns its failures into a single error text before they leave the callback.
 */
#include "network/kroversion.h"

#include "common/displaynames.h"
#include "common/kro.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/peripheraltexts.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

// The text doubles as a key: GetKROVersion compares it to tell a refused version request from
// other failures.
constexpr const char* VersionError = "Version error";

void NotSupported(const QString& text) {
    InfoShow(0, mtWarning, text + QStringLiteral("\rUpgrade ORVA IDE, please."), cbOK, 350, 0);
}

// Reads the module's version word and switches the project to it.
void ReadKROVersion() {
    // Dereferenced without a test here, so the caller has to make sure that a project is open.
    TProject& project = *CurrentProject;
    TNetworkHost& host = NetworkHost();
    AddLog(QStringLiteral("Command: Get KRO version"));
    MeshKRO.ShowStatus = true;
    // The first attempt may well fail, so no error box may come up. The outcome is read from
    // State, which is why the result of SendKRORequest goes unused.
    MeshKRO.ShowErrors = false;
    MeshKRO.HeaderOffset = 2;
    SetKRORequest(0x0000, 0xFF, 0x3F);
    SendKRORequest();
    // A module of an older protocol refuses the form with the hardware profile id.
    if (MeshKRO.State != ERRNO || MeshKRO.Length == 6) {
        // Offset 0 leaves the profile id out of the request. This is the last attempt, so errors
        // are shown from here on.
        MeshKRO.HeaderOffset = 0;
        MeshKRO.ShowErrors = true;
        SetKRORequest(0x0000, 0xFF, 0x3F);
        SendOrFail();
        if (MeshKRO.State != ERRNO)
            throw ENetworkError(VersionError);
    }
    const QByteArray d = KROResponseData();
    if (d.size() < 2)
        throw ENetworkError(NetFail::Error);
    // Low byte first: the data bytes 02 03 give 0x0302.
    const uint16_t w = uint16_t(uint8_t(d[0]) | uint8_t(d[1]) << 8);
    if (w != project.Terminal.KROVersion) {
        const int n = FindKROVersionIndex(w);
        if (n >= 0) {
            // Logged before the assignments, while Terminal still holds the version being left.
            AddLog(QStringLiteral("KRO protocol changed from ") +
                   KROVersionToStr(project.Terminal.KROVersion) + QStringLiteral(" to ") +
                   KROVersionToStr(w));
            project.Terminal.KROVersionID = uint8_t(n);
            host.KROVersionSwitched(n);
            LoadKRODefinition(SetupIDE.KRO, SetupIDE.PathConfiguration, n);
            project.Terminal.KROVersion = w;
        } else {
            // An unknown word leaves the version in Terminal as it was. The operation still goes
            // on, and the tree text below then shows the project's former version.
            NotSupported(QStringLiteral("Not supported KRO version (") + WordVersionToStr(w, 0x7F) +
                         QStringLiteral(")."));
        }
    }
    if (host.CheckKROTreeItem()) {
        project.FKRO = true;
        project.Modifi();
    }
    const uint16_t v = project.Terminal.KROVersion;
    host.SetKROTreeItemText(QStringLiteral("<html>KRO version: ") + WordVersionToStr(v, 0x7F) +
                            ((v & 0x80) ? QStringLiteral(" Demo") : QString()));
}

} // namespace

QList<TVersion> KROVersions() {
    return SetupIDE.KRO.Version.isEmpty() ? TKRO::KnownVersions() : SetupIDE.KRO.Version;
}

int FindKROVersionIndex(uint16_t version) {
    const QList<TVersion> versions = KROVersions();
    // Bit 15 and the low byte are masked off before the comparison: 0x0382 is looked up as 0x0300.
    // An entry can therefore match only if its own low byte is zero.
    for (int i = 0; i < versions.size(); ++i)
        if (versions[i].VerI == (version & 0x7F00))
            return i;
    return -1;
}

void KROVersionChange(int index) {
    TProject* project = CurrentProject;
    // Choosing the entry already in force returns before anything is logged or marked as modified.
    const QList<TVersion> versions = KROVersions();
    if (!project || index < 0 || index >= versions.size() || index == project->Terminal.KROVersionID)
        return;
    const TVersion entry = versions[index];
    TNetworkHost& host = NetworkHost();
    AddLog(QStringLiteral("KRO protocol changed from ") + KROVersionToStr(project->Terminal.KROVersion) +
           QStringLiteral(" to ") + entry.VerS);
    project->Terminal.KROVersionID = uint8_t(index);
    host.KROVersionSwitched(index);
    // The list's own word is stored here, whereas a version read from the module is stored with
    // its low byte, including the 0x80 bit that marks a demo.
    project->Terminal.KROVersion = entry.VerI;
    LoadKRODefinition(SetupIDE.KRO, SetupIDE.PathConfiguration, index);
    host.CheckKROTreeItem();
    host.SetKROTreeItemText(QStringLiteral("<html>KRO version: ") + entry.VerS);
    project->Modifi();
    // The upload steps depend on the protocol version.
    host.UpdateNetworkActions(true);
}

bool GetKROVersion() {
    if (!CurrentProject)
        return false;
    TNetworkOperation op;
    op.Action = QStringLiteral("ComboBoxKROVersionButton");
    op.SkipCheck = true;
    return RunNetworkOperation(op, [] {
        // Whatever is caught here leaves as KROError. Other texts get their message box first,
        // while a KROError coming from inside gets none at this place.
        try {
            ReadKROVersion();
        } catch (const ENetworkError& e) {
            if (e.Text() == QLatin1String(VersionError))
                NotSupported(QStringLiteral("Not supported KRO version."));
            else if (e.Text() != QLatin1String(NetFail::KROError))
                InfoShow(0, mtInformation, QStringLiteral("Incorrect KRO data."), cbOK, 380, 3);
            throw ENetworkError(NetFail::KROError);
        } catch (const std::exception&) {
            InfoShow(0, mtInformation, QStringLiteral("Incorrect KRO data."), cbOK, 380, 3);
            throw ENetworkError(NetFail::KROError);
        }
    });
}
