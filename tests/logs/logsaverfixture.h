/*
 * Gives log tests a temporary folder and a stable environment, so that saved files can be compared
 * byte for byte. SetUp records the old time zone and project name before replacing them, and
 * TearDown restores both. A derived fixture calls the base SetUp first and the base TearDown last.
 */
#pragma once

#include "platform/clock.h"
#include "state/project.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

// Saved files depend on the clock, the time zone and the project's name: all fixed here.
class LogSaversTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        ASSERT_TRUE(Dir.isValid());
        // Stays null if a project already exists, so TearDown frees only one created here.
        Project = CurrentProject ? nullptr : CreateCurrentProject();
        FOldName = CurrentProject->FName;
        CurrentProject->FName = QStringLiteral("Demo");
    }
    void TearDown() override {
        CurrentProject->FName = FOldName;
        if (Project)
            FreeCurrentProject();
        if (FOldTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", FOldTz);
        tzset();
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    static QByteArray Read(const QString& path) { return ReadFileBytes(path); }

    // Compares a saved file with tests/data/logs/<name> (ORVA_UPDATE_GOLDEN=1 rewrites the golden file).
    void ExpectGolden(const QString& name) const {
        const QString golden = TestDataPath(QStringLiteral("logs/") + name);
        if (qEnvironmentVariableIsSet("ORVA_UPDATE_GOLDEN")) {
            // QFile::copy does not overwrite, so the old golden file must go first.
            QFile::remove(golden);
            QFile::copy(Path(name), golden);
        }
        EXPECT_EQ(Read(Path(name)).toStdString(), Read(golden).toStdString()) << name.toStdString();
    }

    TVirtualClock Clock{1796119200000}; // 2026-12-01 10:00:00 UTC
    // Declared after Clock, which it refers to, so it is destroyed before it.
    TScopedClock Scope{Clock};
    QTemporaryDir Dir;
    TMessageRecorder Messages;
    TProject* Project = nullptr;

private:
    QByteArray FOldTz;
    QString FOldName;
};
