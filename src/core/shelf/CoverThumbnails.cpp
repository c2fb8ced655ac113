#include "CoverThumbnails.h"

#include "core/content/BookUrl.h"
#include "core/content/EPUBManager.h"
#include "core/platform/DataFolder.h"
#include "core/shelf/CoverThumbnailFiles.h"
#include "core/shelf/PdfCover.h"
#include "core/util/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QSaveFile>
#include <algorithm>

namespace
{

// The text key of a thumbnail that holds the identity of its book file.
const QString kBookKey = QStringLiteral("Book");

// What a thumbnail is made from: path, size and modification time of the
// book file as listed, as a hash (image texts are not kept byte for byte);
// empty for a file the listing did not see.
QString identityOf(const ShelfEntry &entry)
{
    if (entry.size < 0 || !entry.date.isValid())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(entry.path.toUtf8());
    hash.addData(QStringLiteral("\n%1\n%2").arg(entry.size).arg(entry.date.toMSecsSinceEpoch()).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// The book's own cover image, at any size; null when there is none.
QImage coverOfBook(const ShelfEntry &entry, qreal dpr)
{
    if (!entry.isPdf()) {
        EPUBManager epub(BookUrl::rootUrl(entry.fileName));
        return epub.coverImage();
    }
    // A black cover left by an earlier version is passed over: the page
    // itself shows until the next opening makes the cover again.
    const QString side = PdfCover::pathFor(entry.path);
    QImage image(side);
    if (!image.isNull() && PdfCover::isUsable(side))
        return image;
    QPdfDocument pdf;
    if (pdf.load(entry.path) != QPdfDocument::Error::None || pdf.pageCount() < 1)
        return {};
    // Twice the pixels shown, for a smooth scale down.
    return pdf.render(0,
        pdf.pagePointSize(0).scaled(CoverThumbnails::kCoverSize * (2 * dpr), Qt::KeepAspectRatio).toSize());
}

} // namespace

QString CoverThumbnails::defaultFolder()
{
    return CoverThumbnailFiles::defaultFolder();
}

CoverThumbnails::CoverThumbnails(const QString &folder)
    : m_folder(folder)
{
}

qreal CoverThumbnails::usableRatio(qreal dpr)
{
    return std::clamp(dpr, 1.0, 4.0);
}

QString CoverThumbnails::pathFor(const ShelfEntry &entry, qreal dpr) const
{
    return CoverThumbnailFiles::pathFor(m_folder, entry.path, usableRatio(dpr));
}

QImage CoverThumbnails::fromBook(const ShelfEntry &entry, qreal dpr)
{
    dpr = usableRatio(dpr);
    const QImage image = coverOfBook(entry, dpr);
    if (image.isNull())
        return {};
    // Drawn over white of the same size: transparent covers stay legible on
    // the dark shelf.
    const QImage scaled = image.scaled(kCoverSize * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage made(scaled.size(), QImage::Format_RGB32);
    made.fill(Qt::white);
    QPainter p(&made);
    p.drawImage(0, 0, scaled);
    p.end();
    made.setDevicePixelRatio(dpr);
    return made;
}

QImage CoverThumbnails::cover(const ShelfEntry &entry, qreal dpr)
{
    dpr = usableRatio(dpr);
    const QString identity = identityOf(entry);
    if (identity.isEmpty())
        return fromBook(entry, dpr);
    const QString file = pathFor(entry, dpr);
    QImage image = stored(file, identity, dpr);
    if (!image.isNull())
        return image;
    image = fromBook(entry, dpr);
    if (!image.isNull())
        keep(file, identity, image);
    return image;
}

QImage CoverThumbnails::stored(const QString &file, const QString &identity, qreal dpr) const
{
    QImageReader reader(file, "png");
    // The identity is read from the header, before any pixel is decoded.
    if (!reader.canRead() || reader.text(kBookKey) != identity)
        return {};
    QImage image = reader.read();
    const QSize box = kCoverSize * dpr;
    if (image.isNull() || image.width() > box.width() || image.height() > box.height()
        || (image.width() != box.width() && image.height() != box.height()))
        return {};
    image.setDevicePixelRatio(dpr);
    return image;
}

void CoverThumbnails::keep(const QString &file, const QString &identity, const QImage &cover)
{
    if (!m_folderMade)
        m_folderMade = QDir().mkpath(m_folder);
    QSaveFile out(file);
    QImageWriter writer(&out, "png");
    writer.setText(kBookKey, identity);
    // Quick compression: a few per cent larger, written in a fraction of
    // the time; reading is as fast.
    writer.setQuality(80);
    if (!out.open(QIODevice::WriteOnly) || !writer.write(cover) || !out.commit())
        qCWarning(lcLibrary) << "could not keep the cover thumbnail" << file << out.errorString();
}
