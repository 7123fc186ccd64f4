/*
 * Stands in for the windows behind a build: questions are answered from fields a test sets
 * beforehand, and requests are kept for it to check afterwards. All requests but the upload append
 * a short text to one list, so a test can compare their order; nothing here empties that list
 * between builds.
 */
#pragma once

#include "ide/build/buildui.h"

#include <QStringList>

// Records what the build asked of the windows.
class TRecordingBuildUi : public TBuildUi {
public:
    bool Manual = false;
    bool Ready = false; // a programmer and its module are ready
    bool SaveAnswer = true;
    QStringList Calls;
    int Uploads = 0;
    bool UploadHexOnly = false, UploadAllAreas = false; // of the last upload

    bool ManualMode() override { return Manual; }
    bool DeviceReady() override { return Ready; }
    void SourceChecked(const TFileInPrj&, bool exists) override {
        Calls << (exists ? QStringLiteral("source found") : QStringLiteral("source missing"));
    }
    void ProjectTreeChanged() override { Calls << QStringLiteral("tree"); }
    void SelectBuildPage(int page) override { Calls << QStringLiteral("page %1").arg(page); }
    void ShowBuildWindow() override { Calls << QStringLiteral("build window"); }
    void ShowUploadLogWindow() override { Calls << QStringLiteral("upload log window"); }
    void ShowProjectProperties(int page) override { Calls << QStringLiteral("properties %1").arg(page); }
    void BuildSymbols(const QString&, bool hexCreated) override {
        Calls << (hexCreated ? QStringLiteral("load symbols") : QStringLiteral("clear symbols"));
    }
    void ListingMissing() override { Calls << QStringLiteral("listing missing"); }
    // The same answer serves every path, and the question leaves no entry in Calls.
    bool SaveSourceChanges(const QString&) override { return SaveAnswer; }
    // Counted apart from Calls, so its place among the other requests is not kept; a second upload
    // makes Uploads 2 and overwrites both flags.
    void StartUpload(bool hexOnly, bool allAreas) override {
        ++Uploads;
        UploadHexOnly = hexOnly;
        UploadAllAreas = allAreas;
    }
    void BringToFront() override { Calls << QStringLiteral("front"); }
};
