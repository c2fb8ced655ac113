// The library's full-text index over many generated books. Baseline: a bare
// insert of the same rows into the same kind of table (FTS5 with the
// substring tokenizer) in one transaction: no reading of books, no
// bookkeeping. Prints the indexing throughput against it (goal: within
// 1.5x), the median and 99th percentile of 1,000 queries (terms of one to
// ten characters), and for scale a bare insert into a word-tokenized FTS4
// table (what the index cost when it found whole words only).
//
// Profile (callgrind instruction counts, the machine being loaded; 60
// books, `bench_library_search 60 0 build`): the bare insert 1,290 M;
// LibrarySearchIndex::update 1,868 M (1.45x), of which storing the rows
// 1,090 M (sqlite3_step into FTS5, as in the baseline), the commits 586 M
// and reading and parsing the books 191 M (the package parse 106 M, the
// entries through libdeflate 45 M). Under callgrind every book ends a batch
// (a batch ends at least every second), so the commits weigh far more than
// at full speed, where one run took 1,587 M (1.23x) with fewer of them.
// The text goes to SQLite as the UTF-8 it was read as. Before, with a
// commit per book as well: 2,044 M (1.58x), reading and parsing 337 M
// (zlib's inflate, every chunk to UTF-16, joined, and back to UTF-8 for
// SQLite). A savepoint per book made FTS5 write a segment per book: 2,102
// M. Before that (FTS4 with ICU word breaking, a commit per book) the build
// was 7.5x a bare FTS4 insert; the index now holds every substring, and a
// bare insert of that is 2.6-3.8x the FTS4 one by itself.
#include "core/library/SqliteDatabase.h"
#include "core/shelf/LibrarySearchIndex.h"
#include "core/shelf/SubstringTokenizer.h"
#include "support/TextEpub.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace
{

const char *kWords[] = { "patient", "dose", "renal", "hepatic", "clearance", "infusion", "bolus", "monitor",
    "serum", "level", "adverse", "effect", "interaction", "contraindicated", "pregnancy", "elderly", "腎機能",
    "投与量", "副作用", "相互作用", "禁忌", "高齢者", "注意", "血中濃度" };

QString sentence(QRandomGenerator &rng, int words)
{
    QString s;
    for (int i = 0; i < words; ++i) {
        if (rng.bounded(10) == 0)
            s += QStringLiteral("drug%1 ").arg(rng.bounded(5000));
        else
            s += QString::fromUtf8(kWords[rng.bounded(int(std::size(kWords)))]) + u' ';
    }
    return s;
}

double msOf(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int books = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const int chapters = 8;
    const int wordsPerChapter = 800;
    QTemporaryDir dir;
    const QString contents = dir.filePath(QStringLiteral("contents"));
    QDir().mkpath(contents);
    QRandomGenerator rng(5);
    QStringList allText;
    qint64 textBytes = 0;
    for (int b = 0; b < books; ++b) {
        QList<TextChapter> book;
        for (int c = 0; c < chapters; ++c) {
            const QString text = sentence(rng, wordsPerChapter);
            textBytes += text.toUtf8().size();
            allText << text;
            book.append({ QStringLiteral("Chapter %1").arg(c + 1), "<p>" + text.toUtf8() + "</p>" });
        }
        writeTextEpub(
            contents + QStringLiteral("/book%1.epub").arg(b), QStringLiteral("Book %1").arg(b), book);
    }

    const auto bareInsert = [&](const QString &file, const QString &table) {
        return msOf([&] {
            SqliteDatabase db;
            db.open(dir.filePath(file));
            SubstringTokenizer::registerWith(db.handle());
            db.exec(QStringLiteral("CREATE VIRTUAL TABLE t USING %1; BEGIN").arg(table));
            SqliteStatement insert = db.prepare(QStringLiteral("INSERT INTO t(body) VALUES (?)"));
            for (const QString &text : allText) {
                insert.bind(1, text);
                insert.step();
                insert.reset();
            }
            db.exec(QStringLiteral("COMMIT"));
        });
    };
    const double bare = bareInsert(QStringLiteral("bare.sqlite"),
        QStringLiteral("fts5(body, tokenize='%1', columnsize=0)")
            .arg(QLatin1String(SubstringTokenizer::kName)));
    LibrarySearchIndex index(dir.filePath(QStringLiteral("index.sqlite")));
    const double indexing = msOf([&] { index.update(contents); });
    // "bench_library_search BOOKS 0 build": the bare insert and the index
    // build alone, for a profiler.
    if (argc > 3 && QByteArray(argv[3]) == "build") {
        std::printf("bare insert %.0f ms, index %.0f ms = %.2fx\n", bare, indexing, indexing / bare);
        return 0;
    }
    const double bareWords = bareInsert(QStringLiteral("words.sqlite"), QStringLiteral("fts4(body)"));

    QList<double> times;
    const int queries = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    for (int q = 0; q < queries; ++q) {
        QString term = q % 2 ? QString::fromUtf8(kWords[q % int(std::size(kWords))])
                             : QStringLiteral("drug%1").arg(rng.bounded(5000));
        if (q % 10 == 1)
            term = term.left(2); // "腎機", "pa": shorter than a token
        times << msOf([&] { index.search(term, 200); });
    }
    std::sort(times.begin(), times.end());
    if (times.isEmpty())
        times << 0;
    const double mb = textBytes / 1048576.0;
    std::printf("%d books, %.1f MB of text\n", books, mb);
    std::printf(
        "baseline: bare FTS5 substring insert of the same rows, one transaction: %.0f ms (%.1f MB/s)\n", bare,
        mb / (bare / 1000));
    std::printf("library index (read books, parse, index): %.0f ms (%.1f MB/s) = %.2fx the bare insert "
                "(goal: within 1.5x)\n",
        indexing, mb / (indexing / 1000), indexing / bare);
    std::printf(
        "for scale: bare FTS4 word insert of the same rows: %.0f ms; the substring index costs %.2fx it\n",
        bareWords, bare / bareWords);
    std::printf("1000 queries (200 hits max): median %.2f ms, p99 %.2f ms (goal: median under 20 ms)\n",
        times.at(times.size() / 2), times.at(times.size() * 99 / 100));
    return 0;
}
