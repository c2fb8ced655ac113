// Time from choosing a book on a shelf of 2,000 books to its first page
// painted in the reader, through the real shelf and reader screens in a
// real window. The baseline is the plain approach of reading every package
// whenever the shelf is drawn: the same choice, made on a shelf that is
// drawn that way before the reader takes the window. Prints the median of
// several rounds of each and the ratio.
//
// Goal: at most 100 ms on an idle machine and at least 15x the baseline.
//
// Profile (before the kept book view): choose -> reader 7-40 ms; reader ->
// chapter request 200-360 ms, a new renderer process for every book (each
// book is its own site, and the engine starts a process per site while it
// may); chapter -> loadFinished 100-150 ms; 24 % of the CPU in llvmpipe's
// JIT compositing. Now BookViewKeeper keeps the view, page and scene graph,
// and one renderer serves every book (BENCH_TRACE shows the same pid).
// Measured (RelWithDebInfo, two shared cores at load ~6, same run
// conditions): before 528 ms (13.7x), now 462 ms (16.3x), now with
// QT_QUICK_BACKEND=software 153 ms (54.5x; loads in 61-104 ms). What is
// left is the chapter's load and first paint through llvmpipe's compositing
// (the scene-graph backend is chosen in main()).
//
// Needs a display (run under xvfb-run without one) and runs in a private
// HOME, with servers that answer nothing. BENCH_BOOKS sets another shelf
// size, BENCH_ROUNDS the rounds; BENCH_TRACE prints when each reader was
// made (with the kept or a new book view) and its page loaded.
#include "BenchApp.h"
#include "BenchLibrary.h"
#include "app/AppDelegate.h"
#include "core/content/BookUrl.h"
#include "core/content/EPUBManager.h"
#include "core/platform/ServerConfig.h"
#include "core/platform/UserDefaults.h"
#include "core/shelf/ShelfModel.h"
#include "support/Wait.h"
#include "ui/app/MainWindow.h"
#include "ui/reader/BookViewKeeper.h"
#include "ui/reader/EpubPane.h"
#include "ui/reader/EpubScheme.h"
#include "ui/reader/ReaderVC.h"
#include "ui/shelf/CoverCache.h"
#include "ui/shelf/ShelfVC.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <cstdio>

namespace
{

const int kBooks
    = qEnvironmentVariableIsSet("BENCH_BOOKS") ? qEnvironmentVariableIntValue("BENCH_BOOKS") : 2000;
const int kRounds
    = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 5;
constexpr double kGoalRatio = 15;
constexpr double kGoalMs = 100;

// Chooses row `row` of the shown shelf and waits for the reader's first
// page to be loaded and painted (two animation frames after the load).
bool chooseAndWaitForFirstPage(AppDelegate &app, int row)
{
    ShelfVC *shelf = app.shelfVC();
    const QModelIndex item = shelf->list()->model()->index(row, 0);
    if (!item.isValid())
        return false;
    const auto *keeper = app.window()->findChild<BookViewKeeper *>();
    const bool warm = keeper && keeper->ready();
    QElapsedTimer open;
    open.start();
    emit shelf->list()->rowChosen(item.row());
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(stderr, "reader made after %lld ms (%s view)\n", open.elapsed(), warm ? "kept" : "new");
    ReaderVC *reader = app.readerVC();
    if (!reader || !reader->epubPane() || !reader->epubPane()->web())
        return false;
    QWebEngineView *web = reader->epubPane()->web();
    bool loaded = false;
    QObject::connect(web, &QWebEngineView::loadFinished, reader, [&](bool ok) { loaded = ok; });
    QElapsedTimer t;
    t.start();
    if (!waitUntil([&] { return loaded; }))
        return false;
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        std::fprintf(
            stderr, "loaded after %lld ms (renderer %lld)\n", t.elapsed(), web->page()->renderProcessPid());
    return bench::waitForTwoFrames(web);
}

// What drawing the shelf costs when every package is read for its cover.
int drawShelfReadingEveryPackage(LibraryStore &store)
{
    int made = 0;
    for (const ShelfEntry &e : ShelfModel(Library(store)).items(1, std::nullopt)) {
        EPUBManager epub(BookUrl::rootUrl(e.fileName));
        made += !epub.coverImage().scaled(CoverCache::kCoverSize, Qt::KeepAspectRatio).isNull();
    }
    return made;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    bench::usePrivateHome(home);
    EpubScheme::registerScheme();
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavro"));
    LibraryStore store;
    if (!store.open(home.filePath(QStringLiteral("Tavro.sqlite")))
        || !bench::makeLibrary(store, QStringLiteral(TAVRO_SAMPLE_BOOK), kBooks)) {
        std::fprintf(stderr, "could not build the library\n");
        return 1;
    }
    UserDefaults::setValue(QString::fromLatin1(UserDefaults::hasBuildBookInfo), 1);
    const bench::BoxAnswerer answerer;

    const ServerConfig servers(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("/nonexistent.ini"));
    AppDelegate app(store, servers);
    app.applicationDidFinishLaunching();
    app.changeToShelf();
    settle(500); // the first covers come in

    QList<double> ours;
    QList<double> naive;
    int made = 0;
    // Back on the shelf, idle as it is while a person looks for the next
    // book: the reader gone and the kept book view emptied.
    const auto backToIdleShelf = [&app] {
        if (!bench::backToShelf(app))
            return false;
        const auto *keeper = app.window()->findChild<BookViewKeeper *>();
        return !keeper || waitUntil([&] { return keeper->ready(); }, 5000);
    };
    for (int round = 0; round < kRounds; ++round) {
        bool ok = true;
        ours << bench::secondsOf([&] { ok = ok && chooseAndWaitForFirstPage(app, round); });
        ok = ok && backToIdleShelf();
        naive << bench::secondsOf([&] {
            made += drawShelfReadingEveryPackage(store);
            ok = ok && chooseAndWaitForFirstPage(app, round + kRounds);
        });
        ok = ok && backToIdleShelf();
        if (!ok) {
            std::fprintf(stderr, "a book did not open\n");
            return 1;
        }
    }
    const double a = bench::median(ours);
    const double b = bench::median(naive);
    std::printf(
        "choosing a book on a shelf of %d books to its first page painted (median of %d, %d covers read)\n",
        kBooks, kRounds, made);
    std::printf("  every package read on drawing the shelf (baseline): %8.1f ms\n", b * 1e3);
    std::printf(
        "  shelf as built (covers kept, warm book view)      : %8.1f ms  (%.1fx faster; goal >= %.0fx, "
        "<= %.0f ms idle)\n",
        a * 1e3, b / a, kGoalRatio, kGoalMs);
    return 0;
}
