#include "ZipArchive.h"

#include "core/util/Logging.h"

#include <QFileInfo>
#include <libdeflate.h>
#include <minizip/unzip.h>

namespace
{

constexpr int kCacheSize = 8;
constexpr int kChunk = 64 * 1024;
// Entries up to this size are inflated whole into one buffer allocated at
// the size the index records; larger ones are streamed.
constexpr quint64 kWholeEntryLimit = 64 * 1024 * 1024;
// DEFLATE cannot expand data more than about 1032 times: a recorded size
// beyond that is a lie, and no buffer of that size is allocated for it.
constexpr quint64 kMaxDeflateRatio = 1032;

struct CacheEntry {
    QString path;
    std::shared_ptr<ZipArchive> archive;
    qint64 size;
    QDateTime modified;
};

QMutex cacheMutex;
QList<CacheEntry> cache; // most recently used first

} // namespace

ZipArchive::~ZipArchive()
{
    if (m_handle)
        unzClose(static_cast<unzFile>(m_handle));
    if (m_inflater)
        libdeflate_free_decompressor(m_inflater);
}

std::shared_ptr<ZipArchive> ZipArchive::open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    unzFile handle = unzOpen64(QFile::encodeName(path).constData());
    if (!handle)
        return nullptr;

    std::shared_ptr<ZipArchive> archive(new ZipArchive);
    archive->m_path = path;
    archive->m_size = info.size();
    archive->m_modified = info.lastModified();
    archive->m_handle = handle;
    archive->m_file.setFileName(path);
    if (archive->m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        archive->m_inflater = libdeflate_alloc_decompressor();

    QByteArray name(1024, Qt::Uninitialized);
    for (int rc = unzGoToFirstFile(handle); rc == UNZ_OK; rc = unzGoToNextFile(handle)) {
        // One call reads the record and the name; only a name longer than
        // the buffer is read again, into a larger one.
        unz_file_info64 fileInfo {};
        if (unzGetCurrentFileInfo64(
                handle, &fileInfo, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            break;
        if (fileInfo.size_filename + 1 > quint64(name.size())) {
            name.resize(qsizetype(fileInfo.size_filename + 1));
            if (unzGetCurrentFileInfo64(
                    handle, &fileInfo, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0)
                != UNZ_OK)
                break;
        }
        const QByteArray entry(name.constData(), qsizetype(fileInfo.size_filename));
        unz64_file_pos pos {};
        if (unzGetFilePos64(handle, &pos) != UNZ_OK)
            break;
        // The first of two entries with one name wins, as a central-directory
        // scan would find it.
        if (!archive->m_index.contains(entry)) {
            archive->m_index.insert(entry,
                { pos.pos_in_zip_directory, pos.num_of_file, fileInfo.uncompressed_size,
                    fileInfo.compressed_size, quint32(fileInfo.crc), quint16(fileInfo.compression_method),
                    quint16(fileInfo.flag) });
            archive->m_names.append(entry);
        }
    }
    return archive;
}

std::shared_ptr<ZipArchive> ZipArchive::archiveFor(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&cacheMutex);
        for (qsizetype i = 0; i < cache.size(); ++i) {
            if (cache.at(i).path != path)
                continue;
            if (cache.at(i).size == size && cache.at(i).modified == modified) {
                cache.move(i, 0);
                return cache.first().archive;
            }
            cache.removeAt(i);
            break;
        }
    }
    auto archive = open(path);
    if (!archive)
        return nullptr;
    QMutexLocker lock(&cacheMutex);
    cache.prepend({ path, archive, size, modified });
    while (cache.size() > kCacheSize)
        cache.removeLast();
    return archive;
}

void ZipArchive::clearCache()
{
    QMutexLocker lock(&cacheMutex);
    cache.clear();
}

std::optional<QByteArray> ZipArchive::read(const QByteArray &name, bool *crcMismatch, bool *incomplete)
{
    if (crcMismatch)
        *crcMismatch = false;
    if (incomplete)
        *incomplete = false;
    const auto it = m_index.constFind(name);
    if (it == m_index.cend())
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    bool longer = false;
    if (std::optional<QByteArray> whole = readWhole(*it, &longer))
        return whole;
    auto *handle = static_cast<unzFile>(m_handle);
    unz64_file_pos pos { it->directoryOffset, it->fileNumber };
    QByteArray data;
    const auto damaged = [&](const char *why) {
        if (incomplete)
            *incomplete = true;
        if (!m_shortLogged.contains(name)) {
            m_shortLogged.insert(name);
            qCWarning(lcContent).noquote()
                << QStringLiteral("entry %1 of %2 is damaged: %3 (%4 of %5 bytes read); refused")
                       .arg(QString::fromUtf8(name), m_path, QLatin1String(why))
                       .arg(data.size())
                       .arg(it->uncompressedSize);
        }
    };
    if (unzGoToFilePos64(handle, &pos) != UNZ_OK || unzOpenCurrentFile(handle) != UNZ_OK) {
        damaged("it cannot be opened");
        return data;
    }
    // The recorded size only bounds the first allocation: it comes from the
    // archive.
    data.reserve(qsizetype(std::min<quint64>(it->uncompressedSize, 64 * 1024 * 1024)));
    char buffer[kChunk];
    bool failed = false;
    bool cut = false;
    for (;;) {
        const int n = unzReadCurrentFile(handle, buffer, kChunk);
        if (n == 0)
            break;
        if (n < 0) {
            failed = true;
            break;
        }
        if (data.size() + n > kMaxEntrySize) {
            qCWarning(lcContent) << "entry" << name << "of" << m_path << "is larger than allowed; cut";
            cut = true;
            break;
        }
        data.append(buffer, n);
    }
    // minizip checks the CRC on closing an entry read to its end, and only
    // then: deflate data damaged in the middle can end early without any
    // error, and the bytes before the damage would pass for the whole entry.
    // The size the zip index records tells such a short read. A stored entry
    // has no other check than its CRC: its altered bytes are served as they
    // are.
    const int closed = unzCloseCurrentFile(handle);
    if (failed) {
        damaged("inflating failed");
        return data;
    }
    // minizip stops at the recorded size: only the whole-entry inflate can
    // tell data that goes on past it.
    if (!cut && (longer || quint64(data.size()) != it->uncompressedSize)) {
        damaged(quint64(data.size()) < it->uncompressedSize ? "its data ends early"
                                                            : "its data is longer than recorded");
        return data;
    }
    if (closed == UNZ_CRCERROR) {
        if (crcMismatch)
            *crcMismatch = true;
        if (!m_crcLogged.contains(name)) {
            m_crcLogged.insert(name);
            qCWarning(lcContent) << "entry" << name << "of" << m_path
                                 << "does not match its CRC; served as stored";
        }
    }
    return data;
}

std::optional<QByteArray> ZipArchive::readWhole(const Position &entry, bool *longer)
{
    if (!m_inflater || (entry.flags & 1) || entry.uncompressedSize > kWholeEntryLimit)
        return std::nullopt;
    if (entry.method == Z_DEFLATED ? entry.uncompressedSize > entry.compressedSize * kMaxDeflateRatio + 1024
                                   : entry.method != 0 || entry.compressedSize != entry.uncompressedSize)
        return std::nullopt;
    // minizip checks the local header against the central directory and
    // says where the entry's data starts; the data is read from our own file.
    auto *handle = static_cast<unzFile>(m_handle);
    unz64_file_pos pos { entry.directoryOffset, entry.fileNumber };
    int method = 0;
    int level = 0;
    if (unzGoToFilePos64(handle, &pos) != UNZ_OK || unzOpenCurrentFile2(handle, &method, &level, 1) != UNZ_OK)
        return std::nullopt;
    const quint64 start = unzGetCurrentFileZStreamPos64(handle);
    unzCloseCurrentFile(handle);
    if (quint64(method) != entry.method || start > quint64(m_size)
        || entry.compressedSize > quint64(m_size) - start || !m_file.seek(qint64(start)))
        return std::nullopt;
    const auto compressed = qint64(entry.compressedSize);
    QByteArray data(qsizetype(entry.uncompressedSize), Qt::Uninitialized);
    if (entry.method == 0) {
        if (m_file.read(data.data(), compressed) != compressed)
            return std::nullopt;
    } else {
        if (m_compressed.size() < compressed)
            m_compressed.resize(qsizetype(compressed));
        // Without a place for the size it inflated to, libdeflate fails
        // unless the data fills the buffer exactly.
        if (m_file.read(m_compressed.data(), compressed) != compressed)
            return std::nullopt;
        const libdeflate_result result = libdeflate_deflate_decompress(m_inflater, m_compressed.constData(),
            size_t(compressed), data.data(), size_t(data.size()), nullptr);
        *longer = result == LIBDEFLATE_INSUFFICIENT_SPACE;
        if (result != LIBDEFLATE_SUCCESS)
            return std::nullopt;
    }
    if (libdeflate_crc32(0, data.constData(), size_t(data.size())) != entry.crc)
        return std::nullopt;
    return data;
}
