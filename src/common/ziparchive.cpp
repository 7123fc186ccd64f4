/*
 * Packs and unpacks ZIP archives through libzip, which is bound at run time instead of being
 * linked. Library calls go through the function table that Zip() returns, and the public functions
 * test its Loaded flag first. ZipStream and UnzipStream work in memory on buffer sources, while
 * ZipFolder writes to disk. A TZipPtr discards the archive on an early return; after a successful
 * zip_close the handle has to be released from it, since libzip has freed the archive by then.
 */
#include "common/ziparchive.h"

#include "orva_modules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>

namespace {

// The zip library is loaded at its first use, not with the program: it brings the crypto library,
// whose loading is a sizeable part of the program's start. Every function used here is looked up at
// once, so that a library without one of them counts as missing.
#define ORVA_ZIP_FUNCTIONS(X) \
    X(zip_close) X(zip_dir_add) X(zip_discard) X(zip_encryption_method_supported) X(zip_error_fini) \
    X(zip_error_init) X(zip_error_init_with_code) X(zip_error_strerror) X(zip_fclose) X(zip_file_add) \
    X(zip_file_set_encryption) X(zip_fopen_index) X(zip_fopen_index_encrypted) X(zip_fread) \
    X(zip_get_num_entries) X(zip_libzip_version) X(zip_open) X(zip_open_from_source) \
    X(zip_set_archive_comment) X(zip_set_file_compression) X(zip_source_buffer) \
    X(zip_source_buffer_create) X(zip_source_close) X(zip_source_file) X(zip_source_free) \
    X(zip_source_keep) X(zip_source_open) X(zip_source_read) X(zip_source_stat) X(zip_stat_index) \
    X(zip_strerror)

struct TZipApi {
// Each pointer takes its type from the declaration in zip.h, so calls are checked against the real
// signature. The :: is needed because the member has the same name as the function.
#define ORVA_ZIP_POINTER(name) decltype(&::name) name = nullptr;
    ORVA_ZIP_FUNCTIONS(ORVA_ZIP_POINTER)
#undef ORVA_ZIP_POINTER
    bool Loaded = false;
};

const TZipApi& Zip() {
    // The lookup runs once, on the first call, and C++ makes other threads wait for it. A failure
    // is kept as well: a library installed later is not seen until the program restarts.
    static const TZipApi api = [] {
        TZipApi api;
        // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call. The
        // handle is never closed, because the pointers stay in use for the rest of the run.
        void* library = dlopen(ORVA_LIBZIP_NAME, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return api;
        bool all = true;
// The "&& all" stands last so that dlsym runs for each name even after a miss; the result is true
// only when none was null.
#define ORVA_ZIP_RESOLVE(name) \
    all = (api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name))) != nullptr && all;
        ORVA_ZIP_FUNCTIONS(ORVA_ZIP_RESOLVE)
#undef ORVA_ZIP_RESOLVE
        api.Loaded = all;
        return api;
    }();
    return api;
}

QString MissingLibraryText() {
    return QStringLiteral("The zip library (%1) cannot be loaded.").arg(QLatin1String(ORVA_LIBZIP_NAME));
}

struct TZipCloser {
    void operator()(zip_t* za) const { Zip().zip_discard(za); }
};
using TZipPtr = std::unique_ptr<zip_t, TZipCloser>;

struct TSourceFree {
    void operator()(zip_source_t* src) const { Zip().zip_source_free(src); }
};
using TSourcePtr = std::unique_ptr<zip_source_t, TSourceFree>;

// Reads the whole content of a libzip source (the finished archive in memory).
bool ReadSource(zip_source_t* src, QByteArray& out) {
    zip_stat_t st;
    if (Zip().zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    if (Zip().zip_source_open(src) != 0)
        return false;
    out.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t got = Zip().zip_source_read(src, out.data(), st.size);
    Zip().zip_source_close(src);
    // A read error (-1) or a short read fails here with out already resized, so ZipStream clears
    // it.
    return got == static_cast<zip_int64_t>(st.size);
}

} // namespace

bool ZipStream(const QByteArray& source, QByteArray& zip, const QString& itemName, const QString& password) {
    zip.clear();
    if (!Zip().Loaded)
        return false;
    zip_error_t error;
    Zip().zip_error_init(&error);
    // An empty buffer source becomes the archive; it is kept alive past zip_close to read it back.
    TSourcePtr target(Zip().zip_source_buffer_create(nullptr, 0, 0, &error));
    Zip().zip_error_fini(&error);
    if (!target)
        return false;
    Zip().zip_error_init(&error);
    TZipPtr za(Zip().zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    Zip().zip_error_fini(&error);
    if (!za)
        return false;
    // The opened archive took over the reference from zip_source_buffer_create and gives it up
    // when closed or discarded. This second one belongs to target, so that the finished bytes can
    // still be read and target frees a reference it owns.
    Zip().zip_source_keep(target.get());

    // The last argument 0 leaves the bytes with the caller. They are read during zip_close, so
    // source must stay unchanged until then.
    zip_source_t* entry = Zip().zip_source_buffer(za.get(), source.constData(), source.size(), 0);
    if (!entry)
        return false;
    const QByteArray name = itemName.toUtf8();
    const zip_int64_t index =
        Zip().zip_file_add(za.get(), name.constData(), entry, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        // The archive owns the entry only once zip_file_add has succeeded; after a failure it must
        // be freed here.
        Zip().zip_source_free(entry);
        return false;
    }
    const QByteArray pass = password.toUtf8();
    if (Zip().zip_file_set_encryption(za.get(), index, ZIP_EM_AES_256, pass.constData()) != 0)
        return false;
    // Compression and encryption happen here. A failed close leaves the archive allocated, and za
    // then discards it.
    if (Zip().zip_close(za.get()) != 0)
        return false;
    za.release(); // zip_close freed it
    if (!ReadSource(target.get(), zip)) {
        zip.clear();
        return false;
    }
    return true;
}

bool UnzipStream(const QByteArray& zip, QByteArray& target, const QString& password, QString* error) {
    target.clear();
    if (error)
        error->clear();
    const auto tooLarge = [error] {
        if (error)
            *error = QStringLiteral("The file unpacks to more than %1 MB.").arg(MaxArchiveEntrySize >> 20);
        return false;
    };
    if (zip.isEmpty())
        return false;
    if (!Zip().Loaded) {
        if (error)
            *error = MissingLibraryText();
        return false;
    }
    zip_error_t zipError;
    Zip().zip_error_init(&zipError);
    zip_source_t* src = Zip().zip_source_buffer_create(zip.constData(), zip.size(), 0, &zipError);
    Zip().zip_error_fini(&zipError);
    if (!src)
        return false;
    Zip().zip_error_init(&zipError);
    TZipPtr za(Zip().zip_open_from_source(src, ZIP_RDONLY, &zipError));
    Zip().zip_error_fini(&zipError);
    if (!za) {
        // A failed open leaves the source with the caller. After a success the archive owns it, so
        // it is not freed separately below.
        Zip().zip_source_free(src);
        return false;
    }
    if (Zip().zip_get_num_entries(za.get(), 0) < 1)
        return false;
    zip_stat_t st;
    if (Zip().zip_stat_index(za.get(), 0, 0, &st) != 0)
        return false;
    const bool sized = st.valid & ZIP_STAT_SIZE;
    if (sized && st.size > zip_uint64_t(MaxArchiveEntrySize))
        return tooLarge();
    const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    const QByteArray pass = password.toUtf8();
    zip_file_t* file = encrypted ? Zip().zip_fopen_index_encrypted(za.get(), 0, 0, pass.constData())
                                 : Zip().zip_fopen_index(za.get(), 0, 0);
    if (!file)
        return false;
    QByteArray data;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = Zip().zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The limit is tested after each chunk, so data never holds more than 16384 bytes over it.
        data.append(chunk, static_cast<qsizetype>(got));
        // The stated size may lie: stop at whichever bound the data passes first.
        if (data.size() > MaxArchiveEntrySize) {
            Zip().zip_fclose(file);
            return tooLarge();
        }
        // With a stated size of 100 bytes, a chunk that brings data to 150 ends the loop as a
        // failure.
        if (sized && zip_uint64_t(data.size()) > st.size) {
            ok = false;
            break;
        }
    }
    // Closing checks the CRC and, for AES, the authentication code: a wrong password that slipped past
    // the short password check fails here.
    if (Zip().zip_fclose(file) != 0)
        ok = false;
    if (!ok)
        return false;
    // The loop caught an entry longer than stated; this catches one that ended early.
    if (sized && static_cast<zip_uint64_t>(data.size()) != st.size)
        return false;
    target = data;
    return true;
}

bool ZipFolder(const QString& baseFolder, const QString& zipFile, const QByteArray& password,
               const QByteArray& comment, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!Zip().Loaded)
        return fail(MissingLibraryText());
    int code = 0;
    TZipPtr za(Zip().zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) {
        zip_error_t e;
        Zip().zip_error_init_with_code(&e, code);
        const QString reason = QString::fromLocal8Bit(Zip().zip_error_strerror(&e));
        Zip().zip_error_fini(&e);
        return fail(reason);
    }
    // The text is read from the archive itself, so this may run only while za still holds it.
    const auto zipFail = [&] { return fail(QString::fromLocal8Bit(Zip().zip_strerror(za.get()))); };
    const QDir base(baseFolder);
    QDirIterator it(baseFolder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList entries;
    while (it.hasNext())
        entries << it.next();
    entries.sort(); // a folder before what it holds, the same order on every run
    for (const QString& path : entries) {
        const QFileInfo info(path);
        const QByteArray name = base.relativeFilePath(path).toUtf8();
        if (info.isDir() && !info.isSymLink()) {
            if (Zip().zip_dir_add(za.get(), name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                return zipFail();
            continue;
        }
        if (!info.isFile() || info.isSymLink())
            continue; // only what the archive copy wrote itself is packed
        // The source covers the whole file (offset 0, length -1) but is read only in zip_close, so
        // the files must stay in place until then.
        zip_source_t* src = Zip().zip_source_file(za.get(), QFile::encodeName(path).constData(), 0, -1);
        if (!src)
            return zipFail();
        const zip_int64_t index = Zip().zip_file_add(za.get(), name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            Zip().zip_source_free(src);
            return zipFail();
        }
        if (Zip().zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
            return zipFail();
        if (!password.isEmpty() &&
            Zip().zip_file_set_encryption(za.get(), zip_uint64_t(index), ZIP_EM_AES_256, password.constData()) != 0)
            return zipFail();
    }
    // The format stores the comment length in 16 bits. A comment of 70000 bytes is cut to 65535;
    // cast without the limit, its length would wrap to 4464.
    if (!comment.isEmpty() &&
        Zip().zip_set_archive_comment(za.get(), comment.constData(),
                                zip_uint16_t(std::min<qsizetype>(comment.size(), 65535))) != 0)
        return zipFail();
    if (Zip().zip_close(za.get()) != 0)
        return zipFail();
    za.release(); // zip_close freed it
    return true;
}

bool ZipLibraryAvailable() {
    if (!Zip().Loaded)
        return false;
    const char* version = Zip().zip_libzip_version();
    // libzip can be built without AES, so finding its functions is not enough. The 1 asks about
    // encrypting, not decrypting.
    return version && *version && Zip().zip_encryption_method_supported(ZIP_EM_AES_256, 1);
}
