/*
 * Checks that password-protected archives written by ZipStream come back unchanged through
 * UnzipStream, and that bad input fails with empty output. Besides its own archives it uses an
 * unencrypted one made directly with libzip, which can also be patched to state false sizes.
 * Entries at the size limit and one byte past it fix the border. At the end the 7z program, where
 * installed, opens an archive independently of this code.
 */
#include "common/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

namespace {

// The repeated items compress well, and the CRLF line ends show that the content comes back byte
// for byte and not as converted text.
QByteArray SampleXml() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TRconfiguration>";
    for (int i = 0; i < 200; ++i)
        xml += "<Item id=\"" + QByteArray::number(i) + "\">value</Item>";
    return xml + "</TRconfiguration>\r\n";
}

// An archive of one entry, unencrypted, as another tool would write it.
QByteArray PlainArchive(const QByteArray& content) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growing memory buffer takes the place of an archive file.
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // The archive owns one reference to the source, and zip_close gives it up. This second
    // reference keeps the buffer alive so that the finished bytes can be read.
    zip_source_keep(target);
    // The last argument of zip_source_buffer, 0, leaves the bytes with the caller, so content must
    // stay alive until zip_close has read it.
    zip_file_add(za, "plain.xml", zip_source_buffer(za, content.constData(), content.size(), 0), 0);
    // libzip writes the archive here, so its size and bytes may be taken only after this call.
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(target, &st);
    QByteArray out(static_cast<qsizetype>(st.size), '\0');
    zip_source_open(target);
    zip_source_read(target, out.data(), st.size);
    zip_source_close(target);
    // Gives back the reference taken with zip_source_keep.
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

} // namespace

TEST(ProtectedArchive, RoundTripsAndRefusesWrongPassword) {
    const QByteArray xml = SampleXml();
    QByteArray zip;
    ASSERT_TRUE(ZipStream(xml, zip, QStringLiteral("module.xml"), QStringLiteral("Secr3t-pass")));
    // The signature of a ZIP local file header: the result is an ordinary archive from its first
    // byte.
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    EXPECT_FALSE(zip.contains("TRconfiguration")); // encrypted, not stored in the clear

    QByteArray back;
    ASSERT_TRUE(UnzipStream(zip, back, QStringLiteral("Secr3t-pass")));
    EXPECT_EQ(back, xml);

    // A wrong password fails cleanly and the caller may try again.
    for (const QString& wrong : {QStringLiteral("secr3t-pass"), QString(), QStringLiteral("x")}) {
        // Starts with old content, so that an empty result shows the failed call cleared it.
        QByteArray out("stale");
        EXPECT_FALSE(UnzipStream(zip, out, wrong)) << wrong.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_TRUE(UnzipStream(zip, back, QStringLiteral("Secr3t-pass")));
    EXPECT_EQ(back, xml);
}

TEST(ProtectedArchive, EmptyEntryAndNonAsciiPassword) {
    // The "x" must disappear: an empty entry is a success with empty output, and only the return
    // value tells it from a failure.
    QByteArray zip, back("x");
    ASSERT_TRUE(ZipStream(QByteArray(), zip, QStringLiteral("empty.xml"), QStringLiteral("pässwörd")));
    ASSERT_TRUE(UnzipStream(zip, back, QStringLiteral("pässwörd")));
    EXPECT_TRUE(back.isEmpty());
}

TEST(ProtectedArchive, UnencryptedEntryIgnoresPassword) {
    const QByteArray archive = PlainArchive("hello");
    QByteArray back;
    ASSERT_TRUE(UnzipStream(archive, back, QStringLiteral("anything")));
    EXPECT_EQ(back, QByteArray("hello"));
}

TEST(ProtectedArchive, DamagedArchivesFail) {
    QByteArray zip;
    ASSERT_TRUE(ZipStream(SampleXml(), zip, QStringLiteral("a.xml"), QStringLiteral("pw")));
    QByteArray back;
    // Three kinds of damage: no data, data that is no archive, and an archive cut in half, which
    // loses the central directory at its end.
    EXPECT_FALSE(UnzipStream(QByteArray(), back, QStringLiteral("pw")));
    EXPECT_FALSE(UnzipStream(QByteArray("not a zip at all"), back, QStringLiteral("pw")));
    EXPECT_FALSE(UnzipStream(zip.left(zip.size() / 2), back, QStringLiteral("pw")));
    QByteArray flipped = zip;
    // The first "a.xml" is the name in the local header, so 40 bytes on lies past it. XOR with
    // 0x55 is certain to change the byte, while the archive's length and central directory stay
    // intact, unlike in the cut one.
    flipped[zip.indexOf("a.xml") + 40] = static_cast<char>(flipped[zip.indexOf("a.xml") + 40] ^ 0x55);
    EXPECT_FALSE(UnzipStream(flipped, back, QStringLiteral("pw")));
    EXPECT_TRUE(back.isEmpty());
}

// A small archive whose entry unpacks to more than any configuration file is refused with a text for
// the user, whether its stated size tells it at once or lies about it.
TEST(ProtectedArchive, RefusesAnEntryThatUnpacksPastTheLimit) {
    // One byte over the limit, all zeros, so that it packs into very little.
    QByteArray bomb;
    ASSERT_TRUE(ZipStream(QByteArray(MaxArchiveEntrySize + 1, '\0'), bomb, QStringLiteral("big.xml"),
                          QStringLiteral("pw")));
    // The archive stays under 1 MB, so its own size gives no hint of what it unpacks to.
    EXPECT_LT(bomb.size(), 1 << 20);
    QByteArray back("stale");
    QString error;
    EXPECT_FALSE(UnzipStream(bomb, back, QStringLiteral("pw"), &error));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_TRUE(error.contains(QLatin1String("more than 32 MB"))) << error.toStdString();

    // At the limit it still opens; a wrong password leaves the error empty.
    QByteArray atLimit;
    ASSERT_TRUE(ZipStream(QByteArray(MaxArchiveEntrySize, 'x'), atLimit, QStringLiteral("a.xml"),
                          QStringLiteral("pw")));
    ASSERT_TRUE(UnzipStream(atLimit, back, QStringLiteral("pw"), &error));
    EXPECT_EQ(back.size(), MaxArchiveEntrySize);
    EXPECT_FALSE(UnzipStream(atLimit, back, QStringLiteral("wrong"), &error));
    // The variable held the limit's text after the refusal above, so the later calls must have
    // cleared it. A caller can thus tell a wrong password from an entry that is too large.
    EXPECT_TRUE(error.isEmpty());

    // Stated sizes of 100 bytes in both headers for an entry of a megabyte: reading stops there.
    QByteArray lying = PlainArchive(QByteArray(1 << 20, '\0'));
    // Overwrites four bytes at an offset from the first place the signature is found. ASSERT_GE
    // leaves only this lambda, which must therefore return void.
    const auto patch = [&lying](const char* signature, int offset) {
        const qsizetype at = lying.indexOf(signature);
        ASSERT_GE(at, 0);
        // 100 as a little-endian 32-bit number, the byte order ZIP uses.
        const char size[4] = {100, 0, 0, 0};
        lying.replace(at + offset, 4, size, 4);
    };
    // The unpacked size lies 22 bytes into the local header and 24 into the central directory's;
    // both are changed so that they agree with each other.
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    // The data really unpacks to 1048576 bytes against the 100 stated. The call must fail, not
    // hand over the first 100.
    EXPECT_FALSE(UnzipStream(lying, back, QStringLiteral("pw"), &error));
    EXPECT_TRUE(back.isEmpty());
}

// A second program reads the archive, because a mistake made alike in ZipStream and UnzipStream
// would not show in a round trip.
TEST(ProtectedArchive, OpensWith7zUsingItsPassword) {
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7z is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray xml = SampleXml();
    QByteArray zip;
    ASSERT_TRUE(ZipStream(xml, zip, QStringLiteral("node.xml"), QStringLiteral("Tr-Cfg#42")));
    QFile file(dir.filePath(QStringLiteral("node.xmlzip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(zip);
    // Closing flushes the data, so 7z finds the whole archive on disk.
    file.close();

    // Gives 7z's exit code, or -1 if it did not end normally, so that a crash is not taken for
    // success.
    auto run7z = [&](const QString& password, const QString& outDir) {
        QProcess p;
        // -y answers 7z's questions, so that it does not wait for input; -p and -o take their
        // values without a space.
        p.start(sevenZip, {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p") + password,
                           QStringLiteral("-o") + outDir, file.fileName()});
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // The listing names the method: AES-256.
    QProcess list;
    list.start(sevenZip,
               {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-pTr-Cfg#42"), file.fileName()});
    list.waitForFinished(60000);
    EXPECT_TRUE(list.readAllStandardOutput().contains("AES-256"));

    // The two runs have separate output folders, so the good run's file cannot be mixed up with
    // what the wrong password leaves.
    const QString good = dir.filePath(QStringLiteral("good"));
    EXPECT_EQ(run7z(QStringLiteral("Tr-Cfg#42"), good), 0);
    QFile out(good + QStringLiteral("/node.xml"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), xml);

    EXPECT_NE(run7z(QStringLiteral("wrong"), dir.filePath(QStringLiteral("bad"))), 0);
}
