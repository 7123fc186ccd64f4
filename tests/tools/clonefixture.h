#pragma once

#include "network/meshfixture.h"

#include "network/networkbackup.h"
#include "project/backupfile.h"

#include <QFile>
#include <QTemporaryDir>

// A coordinator on protocol 2.26 with four nodes, a backup file of another coordinator (the module
// whose identity is taken over) and a MID change file that moves the attached coordinator to that
// module's MID.
class CloneFixture : public MeshFixture {
protected:
    static constexpr uint32_t OldMID = 0x81234567; // the attached coordinator
    static constexpr uint32_t NewMID = 0x81001234; // the module whose identity it takes
    static constexpr int Blocks = 5;

    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(4);
        CurrentProject->Terminal.KROVersion = 0x226;
        CurrentProject->Terminal.KROVersionID = 1;
        SetCoordinatorMID(NewMID);
        SimMesh::Coordinator c = Mesh.GetCoordinator();
        c.KROVersion = 0x226;
        c.BackupBlocks = Blocks;
        Mesh.SetCoordinator(c);
        BackupPath = Dir.filePath("source.orvabkp");
        NetHost.SaveName = BackupPath;
        ASSERT_TRUE(BackupCoordinator());
        SetCoordinatorMID(OldMID);
        ChangePath = Dir.filePath("target.orvamid");
        WriteMIDFile(ChangePath, NewMID, OldMID);
        Messages.Messages.clear();
        BackupEnvironment().ModuleMID.clear();
    }

    void SetCoordinatorMID(uint32_t mid) {
        SimMesh::Coordinator c = Mesh.GetCoordinator();
        c.MID = mid;
        Mesh.SetCoordinator(c);
    }

    // A MID change file as the maker issues it: a comment, then 24 groups of two hexadecimal digits.
    static void WriteMIDFile(const QString& path, uint32_t to, uint32_t meantFor) {
        QByteArray record;
        for (int i = 0; i < 16; ++i)
            record.append(char(0x30 + i));
        for (uint32_t v : {to, meantFor})
            for (int i = 0; i < 4; ++i)
                record.append(char((v >> (8 * i)) & 0xFF));
        QString line;
        for (char b : record)
            line += QStringLiteral("%1.").arg(uint8_t(b), 2, 16, QLatin1Char('0')).toUpper();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# MID change file\r\n" + line.toLatin1() + "\r\n");
    }

    // The requests with the given PNUM and PCMD among those since `from`.
    QStringList Sent(size_t from, const char* head) const {
        QStringList s;
        for (const QString& r : Trace(from))
            if (r.startsWith(QLatin1String(head)))
                s << r;
        return s;
    }

    QTemporaryDir Dir;
    QString BackupPath, ChangePath;
};
