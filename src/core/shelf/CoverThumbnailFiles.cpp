#include "CoverThumbnailFiles.h"

#include "core/platform/DataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace
{

QString baseName(const QString &bookPath)
{
    return QString::fromLatin1(QCryptographicHash::hash(bookPath.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

QString CoverThumbnailFiles::defaultFolder()
{
    return DataFolder::path() + QStringLiteral("/cache/covers");
}

QString CoverThumbnailFiles::pathFor(const QString &folder, const QString &bookPath, qreal ratio)
{
    return QStringLiteral("%1/%2@%3x.png").arg(folder, baseName(bookPath)).arg(ratio);
}

void CoverThumbnailFiles::removeAll(const QString &folder, const QString &bookPath)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ baseName(bookPath) + QStringLiteral("@*x.png") }, QDir::Files))
        QFile::remove(dir.filePath(name));
}
