#pragma once

#include "meshfixture.h"

#include "common/ziparchive.h"
#include "network/coordinatorcheck.h"
#include "network/networkloading.h"
#include "sim/simmeshupload.h"

#include <QMap>

#include <ostream>

// Readable QStrings in the test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "[\n";
    for (const QString& s : l)
        *os << "  \"" << s.toStdString() << "\"\n";
    *os << "]";
}

// What the upload and batch operations showed in the progress dialog.
class TProgressRecordingHost : public TRecordingNetworkHost {
public:
    QMap<int, QString> Steps; // step -> last text
    QMap<int, int> StepImages;
    QMap<int, QString> Labels;
    QStringList Buttons;
    int TreeChanges = 0;
    bool Decision = true;
    int Page = -1;
    QStringList History;
    // Step lines set running (or done) while their caption was not (or was) in the highlight colour.
    QStringList WrongColourSteps;
    void SetStepState(int step, int image, const QString& text, bool highlight) override {
        Steps[step] = text;
        StepImages[step] = image;
        if ((image == 151) != highlight)
            WrongColourSteps << QString::number(step) + QLatin1Char(':') + text;
    }
    void SetProgressText(TProgressText label, const QString& text, bool) override { Labels[label] = text; }
    void SetProgressButton(const QString& caption) override { Buttons << caption; }
    void UploadTreeChanged() override { ++TreeChanges; }
    bool ProgressDecision() const override { return Decision; }
    // The status bar's operation panel, and what it read when the progress dialog opened.
    QString StatusPanel, StatusPanelAtProgress;
    void SetStatusPanelText(const QString& html) override { StatusPanel = html; }
    bool ShowProgress(int page) override {
        Page = page;
        StatusPanelAtProgress = StatusPanel;
        return true;
    }
    void ShowUpload(bool osChange, bool) override { Page = osChange ? 21 : 20; }
    // The password dialog of a protected configuration file, answered with ConfigPassword.
    QString ConfigPassword;
    int PasswordAsks = 0;
    bool AskConfigPassword(const QByteArray& archive, QByteArray& content, QString& password) override;
    int LoadTRConfigXML(const QString&, const QByteArray* content) override {
        return content && !content->contains("<Configuration") ? 1 : 0;
    }
    QStringList FRCSelectionHistory() const override { return History; }
    void SetFRCSelectionHistory(const QStringList& items) override { History = items; }
};

inline bool TProgressRecordingHost::AskConfigPassword(const QByteArray& archive, QByteArray& content,
                                                      QString& password) {
    ++PasswordAsks;
    password = ConfigPassword;
    return UnzipStream(archive, content, password);
}

// A loaded network of `count` nodes whose modules keep code in their external EEPROM.
class UploadFixture : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        SetNetworkHost(&Host);
        SetupIDE.ORVNETNMLog = 0;
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        MeshFixture::TearDown();
    }
    void LoadMesh(int count, int perZone = 48) {
        BuildMesh(count, perZone);
        ASSERT_TRUE(CheckCoordinator()) << Texts().join("|").toStdString();
        MeshKRO.ShowErrors = true;
        LoadNetworkData(false, false);
        ASSERT_TRUE(MeshKRO.Loaded);
    }
    // Requests of a kind the coordinator got since the start.
    int Count(uint8_t pnum, uint8_t pcmd, int nadr = -1) const {
        int n = 0;
        for (const QByteArray& r : Coordinator->Requests())
            n +=
                uint8_t(r[2]) == pnum && uint8_t(r[3]) == pcmd && (nadr < 0 || uint8_t(r[0]) == nadr) ? 1 : 0;
        return n;
    }
    TUpload& Upload() { return CurrentProject->ORVNETMap.Upload; }
    void SetImage(const QByteArray& data, uint16_t address, TKROUpload type, uint16_t init) {
        Upload().Data = data;
        Upload().Length = uint16_t(data.size());
        Upload().Address = address;
        Upload().FileType = type;
        Upload().CheckSum = SimMeshUpload::Fletcher(reinterpret_cast<const uint8_t*>(data.constData()),
                                                    int(data.size()), init);
    }
    static QByteArray Pattern(int n, int seed = 1) {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char((i * 7 + seed * 31) & 0xFF);
        return b;
    }

    SimMeshUpload Modules{Mesh};
    TProgressRecordingHost Host;
};
