#include "CliOptions.h"

#include "InspectCommand.h"
#include "core/library/Library.h"
#include "core/library/LibraryStore.h"

#include <QDir>
#include <QFileInfo>

bool splitOptions(
    const QStringList &args, const QStringList &known, QStringList *positional, QVariantMap *options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a.startsWith(QStringLiteral("--"))) {
            const QString name = a.mid(2);
            if (!known.contains(name) || i + 1 >= args.size())
                return false;
            options->insert(name, args.at(++i));
        } else {
            positional->append(a);
        }
    }
    return true;
}

bool useHome(const QString &home)
{
    if (!QDir().mkpath(home))
        return false;
    const QString abs = QFileInfo(home).absoluteFilePath();
    qputenv("HOME", abs.toUtf8());
    qputenv("XDG_DATA_HOME", (abs + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (abs + QStringLiteral("/.config")).toUtf8());
    return true;
}

int openHomeStore(const QString &home, LibraryStore &store)
{
    if (!useHome(home))
        return fail(QStringLiteral("cannot use %1 as home").arg(home));
    if (!store.open(LibraryStore::defaultPath()))
        return fail(QStringLiteral("cannot open the library store under %1").arg(QDir::homePath()));
    return 0;
}

std::optional<BookMetaData> bookNamed(const Library &library, const QString &argument)
{
    const QString fileName = QFileInfo(argument).fileName();
    auto book = library.books().findBookByFileName(fileName);
    if (!book || !book->BookID) {
        fail(QStringLiteral("no book %1 in the library").arg(fileName));
        return std::nullopt;
    }
    return book;
}
