// Opening a shelf of 2,000 registered books, the way the shelf screen does
// it (the book list, then covers for the first screenful, the rest made as
// they scroll into view), against the named baseline: reading every package
// for its cover whenever the shelf is drawn. Rows: the first opening ever
// (thumbnails made and written), a later opening (a new session, thumbnails
// on disk; the goal is for this row), and the whole shelf drawn again with
// the covers kept. Ratios are of processor time, wall time beside them.
//
// Profile (callgrind, `bench_shelf 200`, instructions per phase): before the
// thumbnails an opening was ShelfModel::items plus, per cover, the package
// read (EPUBManager::readPackage 2.5 M), the cover's PNG decode
// (EPUBManager::coverImage 10.7 M) and the smooth scale (QImage::smoothScaled
// 2.4 M): 639 M for 40 covers; items opened every book file to tell its
// format (formatOf) and read the records twice. Now: 85 M, of which 77 M are
// 40 thumbnail decodes (CoverThumbnails::stored, 1.9 M each: the floor with
// PNG) and 6.9 M items (one query, BookRepository::shelfRows, and the
// directory listing). Drawing again: 16 M to 9 M (no stat per cover).
//
// Runs on the offscreen platform in a private HOME.
#include "BenchLibrary.h"
#include "core/content/BookUrl.h"
#include "core/content/EPUBManager.h"
#include "core/library/Library.h"
#include "core/library/LibraryStore.h"
#include "core/platform/DataFolder.h"
#include "core/platform/UserDefaults.h"
#include "core/shelf/ShelfModel.h"
#include "ui/shelf/CoverCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TAVRO_PHASE_END(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define TAVRO_PHASE_END(name)
#endif

namespace
{

constexpr int kBooks = 2000;
constexpr int kScreenful = 40; // 8 columns by 5 rows of covers
constexpr double kGoal = 30; // opening against the baseline

// The wall and processor time of one phase. Under callgrind each phase ends
// with a dump of its own instruction counts, named after it.
struct Phase {
    double wall = 0;
    double cpu = 0;
};

Phase measure(const char *name, const std::function<void()> &f)
{
    const std::clock_t start = std::clock();
    Phase p;
    p.wall = bench::secondsOf(f);
    p.cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    TAVRO_PHASE_END(name);
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    // A smaller library for profiling: bench_shelf BOOKS.
    const int books = argc > 1 ? std::max(kScreenful, std::atoi(argv[1])) : kBooks;
    QTemporaryDir home;
    for (const char *var : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(var, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavro"));
    LibraryStore store;
    if (!store.open(home.filePath(QStringLiteral("Tavro.sqlite")))
        || !bench::makeLibrary(store, QStringLiteral(TAVRO_SAMPLE_BOOK), books)) {
        std::fprintf(stderr, "could not build the library\n");
        return 1;
    }
    UserDefaults::setValue(QString::fromLatin1(UserDefaults::hasBuildBookInfo), 1);
    ShelfModel shelf { Library(store) };
    TAVRO_PHASE_END("setup");

    int made = 0;
    const Phase naive = measure("baseline", [&] {
        for (const ShelfEntry &e : shelf.items(1, std::nullopt)) {
            EPUBManager epub(BookUrl::rootUrl(e.fileName));
            const QImage cover = epub.coverImage();
            made += !cover.scaled(CoverCache::kCoverSize, Qt::KeepAspectRatio).isNull();
        }
    });

    // The first opening ever: every shown cover read from its book and its
    // thumbnail written.
    QList<ShelfEntry> shown;
    const Phase first = measure("first-opening", [&] {
        CoverCache covers(books);
        shown = shelf.items(1, std::nullopt);
        for (int i = 0; i < std::min<int>(kScreenful, int(shown.size())); ++i)
            made += !covers.cover(shown.at(i), QString()).isNull();
    });
    // Any later opening (a new session: nothing in memory yet).
    CoverCache covers(books);
    const Phase opening = measure("opening", [&] {
        shown = shelf.items(1, std::nullopt);
        for (int i = 0; i < std::min<int>(kScreenful, int(shown.size())); ++i)
            made += !covers.cover(shown.at(i), QString()).isNull();
    });
    for (const ShelfEntry &e : shown) // scrolled through once
        covers.cover(e, QString());
    TAVRO_PHASE_END("scrolled");
    const Phase again = measure("again", [&] {
        for (const ShelfEntry &e : shelf.items(1, std::nullopt))
            made += !covers.cover(e, QString()).isNull();
    });

    // Ratios of processor time: the machine may be shared, and waiting for
    // a core is nobody's cost here (wall times beside them).
    auto row = [&](const char *what, const Phase &p) {
        std::printf("  %-40s: %8.1f ms wall, %8.1f ms cpu  (%.1fx the baseline)\n", what, p.wall * 1e3,
            p.cpu * 1e3, naive.cpu / std::max(p.cpu, 1e-6));
    };
    std::printf("shelf of %d books (%d covers made)\n", int(shown.size()), made);
    std::printf("  %-40s: %8.1f ms wall, %8.1f ms cpu\n", "baseline: every package read on drawing",
        naive.wall * 1e3, naive.cpu * 1e3);
    row("first opening, thumbnails written", first);
    row("opening: list + first screenful", opening);
    std::printf("  goal for the opening: >= %.0fx the baseline\n", kGoal);
    row("whole shelf again, covers kept", again);
    return 0;
}
