// Dictionary import, look-up and CSV reading, each against a named baseline
// measured in the same run:
//  - import of the converted EDICT CSV against (a) the same rows inserted one
//    autocommit statement at a time, on a slice, and (b) the floor: a bare
//    single-transaction insert of the same prepared rows into the same table,
//    bound as UTF-8 without copies (SQLite's own FTS indexing; the same rows
//    bound through QVariant are printed too); goal: import <= 1.1x the floor;
//  - median and 99th percentile of a look-up over 1,000 headwords;
//  - CSV parsing throughput against Python's csv module on the same file;
//    goal: at least 2x.
// Wall times and processor times are both printed: on a loaded machine the
// wall time mostly measures the wait for a processor. `bench_dictionary
// FILE` runs on another CSV file (a slice, for callgrind).
//
// Profile (callgrind, instructions, 10,000-row slice of 0.9 MB,
// RelWithDebInfo; the machine was too loaded for stable times):
//  - before: the import's storing thread 838 M (SqliteStatement::step 634 M,
//    bindAll through QVariant 86 M, the counting pass over the file 73 M),
//    its reading thread 229 M (searchWordFor 145 M, of which ICU word
//    breaking in resolveString 94 M; CSVParser on QChar with 512-byte
//    refills and a QString per field 79 M); the floor then (QVariant binds)
//    ~745 M. One CSV pass 72 M (79 instructions a byte).
//  - after: storing thread 702 M against the floor's 680 M (1.03x; step is
//    the same 634 M, binds 17 M, the counting pass 18 M without decoding
//    fields), reading thread 206 M beside it (searchWordFor 142 M, parse
//    40 M). One CSV pass 28 M (31 a byte): UTF-8 scanned as bytes in 64 KiB
//    blocks, validated once, each field decoded once into a reused string.
//  What is left over the floor is the reading thread's work, mostly ICU's
//  dictionary word breaking for the search keys: it overlaps the inserts on
//  a second processor, and adds to the wall time when none is free.
#include "BenchEdict.h"
#include "core/dictionary/CSVParser.h"
#include "core/dictionary/DictionaryManager.h"
#include "core/library/LibraryStore.h"
#include "core/library/SqliteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace
{

double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall time, and the processor time of the calling thread and of the whole
// process: on a loaded machine the wall time mostly measures the wait for
// a processor, the processor times the work.
struct Times {
    double wall = 0;
    double thread = 0;
    double process = 0;
};

Times measure(const std::function<void()> &f)
{
    QElapsedTimer t;
    const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    t.start();
    f();
    return { t.nsecsElapsed() / 1e9, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread,
        cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process };
}

double seconds(const std::function<void()> &f)
{
    return measure(f).wall;
}

class Collector : public CSVParserDelegate
{
public:
    QList<QStringList> rows;
    void didBeginLine(CSVParser *, quint64) override { m_current.clear(); }
    void didReadField(CSVParser *, const QString &f, qint64) override { m_current.append(f); }
    void didEndLine(CSVParser *, quint64) override { rows.append(m_current); }

private:
    QStringList m_current;
};

class Counter : public CSVParserDelegate
{
public:
    quint64 fields = 0;
    void didReadField(CSVParser *, const QString &, qint64) override { ++fields; }
};

const char *kCreate
    = "CREATE VIRTUAL TABLE edict USING fts4(word, item1, item2, item3, item4, searchWord, dicId)";
const char *kInsert
    = "INSERT INTO edict(word, item1, item2 ,item3, item4, searchWord, dicId) VALUES(?,?,?,?,?,?,?)";

// A new database at `path` with the dictionary's table, as the importer
// makes it; returns the insert statement.
SqliteStatement openFloorTable(const QString &path, SqliteDatabase &db)
{
    QFile::remove(path);
    db.open(path);
    db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    db.exec(QString::fromLatin1(kCreate));
    return db.prepare(QString::fromLatin1(kInsert));
}

Times insertPrepared(const QString &path, const QList<QVariantList> &rows, bool oneTransaction)
{
    SqliteDatabase db;
    SqliteStatement insert = openFloorTable(path, db);
    return measure([&] {
        if (oneTransaction)
            db.exec(QStringLiteral("BEGIN"));
        for (const QVariantList &row : rows) {
            insert.reset();
            insert.bindAll(row);
            insert.step();
        }
        if (oneTransaction)
            db.exec(QStringLiteral("COMMIT"));
    });
}

// The floor's rows as SQLite takes them: UTF-8, bound without copies.
Times insertUtf8(const QString &path, const QList<QVariantList> &rows)
{
    std::vector<std::array<QByteArray, 7>> utf8;
    utf8.reserve(size_t(rows.size()));
    for (const QVariantList &row : rows) {
        std::array<QByteArray, 7> text;
        for (int c = 0; c < 7; ++c)
            text[c] = row.at(c).toString().toUtf8();
        utf8.push_back(std::move(text));
    }
    SqliteDatabase db;
    SqliteStatement insert = openFloorTable(path, db);
    return measure([&] {
        db.exec(QStringLiteral("BEGIN"));
        for (const auto &text : utf8) {
            insert.reset();
            for (int c = 0; c < 7; ++c)
                insert.bindUtf8(c + 1, text[c].constData(), text[c].size());
            insert.step();
        }
        db.exec(QStringLiteral("COMMIT"));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The converted EDICT, or the CSV file given (a slice of it, say, for a
    // run under callgrind).
    const QString csv = argc > 1 ? QString::fromLocal8Bit(argv[1]) : bench::edictCsv();
    if (csv.isEmpty() || !QFileInfo::exists(csv)) {
        std::fprintf(stderr, "no CSV file to read\n");
        return 1;
    }
    const double megabytes = QFileInfo(csv).size() / 1e6;

    // CSV reading against Python's csv module, and the memory it takes.
    auto peakKb = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return long(u.ru_maxrss);
    };
    const long rssBefore = peakKb();
    const Times ours = measure([&] {
        Counter counter;
        auto parser = CSVParser::withContentsOfFile(csv);
        parser->setOptions(2);
        parser->setDelegate(&counter);
        parser->parse();
    });
    QProcess py;
    py.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import csv,sys,time\nt=time.perf_counter()\nc=time.process_time()\n"
                "n=sum(len(r) for r in csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                "print(time.perf_counter()-t, time.process_time()-c)"),
            csv });
    py.waitForFinished(-1);
    const QList<QByteArray> pyTimes = py.readAllStandardOutput().trimmed().split(' ');
    const double python = pyTimes.value(0).toDouble();
    const double pythonCpu = pyTimes.value(1).toDouble();
    std::printf(
        "CSV parsing of %.1f MB: ours %.1f MB/s, Python csv %.1f MB/s (ratio %.2fx faster, goal >= 2x); "
        "processor time: ours %.3f s, Python %.3f s (ratio %.2fx)\n",
        megabytes, megabytes / ours.wall, megabytes / python, python / ours.wall, ours.process, pythonCpu,
        pythonCpu / ours.process);
    std::printf(
        "  peak memory growth while parsing: %ld KB for a %.1f MB file (bounded by the longest field)\n",
        peakKb() - rssBefore, megabytes);

    // Import.
    QTemporaryDir work;
    LibraryStore store;
    store.open(work.filePath(QStringLiteral("Tavro.sqlite")));
    DictionaryManager manager(store, work.filePath(QStringLiteral("Dic.sqlite")));
    const Times importTimes = measure([&] {
        manager.expandDic(csv,
            { { QStringLiteral("bookId"), QStringLiteral("edict") },
                { QStringLiteral("bookTitle"), QStringLiteral("EDICT") } },
            QString());
    });

    Collector collector;
    {
        auto parser = CSVParser::withContentsOfFile(csv);
        parser->setOptions(2);
        parser->setDelegate(&collector);
        parser->parse();
    }
    QList<QVariantList> prepared;
    for (qsizetype i = 1; i < collector.rows.size(); ++i) {
        const QStringList &f = collector.rows.at(i);
        if (f.size() == 1 && f.first().isEmpty())
            continue;
        prepared.append({ f.value(0), f.value(1), f.value(2), f.value(3), f.value(4),
            DictionaryManager::searchWordFor(f.value(0)), QStringLiteral("1") });
    }
    const qsizetype rows = prepared.size();
    const double import = importTimes.wall;
    const Times floorTimes = insertUtf8(work.filePath(QStringLiteral("floor.sqlite")), prepared);
    const double floor = floorTimes.wall;
    const double variantFloor
        = insertPrepared(work.filePath(QStringLiteral("variants.sqlite")), prepared, true).wall;
    const int slice = 2000;
    const double autocommit
        = insertPrepared(work.filePath(QStringLiteral("autocommit.sqlite")), prepared.mid(0, slice), false)
              .wall;
    const double autocommitAll = autocommit / slice * rows;
    std::printf(
        "import of %lld rows: %.2f s, %.0f rows/s\n", static_cast<long long>(rows), import, rows / import);
    std::printf(
        "  floor (one transaction, prepared rows bound as UTF-8 without copies): %.2f s, %.0f rows/s; "
        "ratio import/floor %.2fx (goal <= 1.1x)\n",
        floor, rows / floor, import / floor);
    std::printf("  processor time: the storing thread %.2f s, every thread %.2f s, the floor %.2f s; ratio "
                "storing thread/floor %.2fx (the reading thread runs beside it), every thread/floor %.2fx\n",
        importTimes.thread, importTimes.process, floorTimes.thread, importTimes.thread / floorTimes.thread,
        importTimes.process / floorTimes.thread);
    std::printf("  the same rows bound as QVariant: %.2f s; ratio import/that %.2fx\n", variantFloor,
        import / variantFloor);
    std::printf("  autocommit per row (on %d rows): %.0f rows/s; ratio autocommit/import %.1fx\n", slice,
        slice / autocommit, autocommitAll / import);

    // Look-ups over 1,000 headwords drawn from the file.
    QRandomGenerator rng(2024);
    QList<double> times;
    for (int i = 0; i < 1000; ++i) {
        const QString word = prepared.at(rng.bounded(int(rows))).first().toString();
        times.append(seconds([&] { manager.doSearchStr(word); }) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("look-up over 1000 headwords: median %.3f ms, p99 %.3f ms (goal: median < 1 ms)\n",
        times.at(500), times.at(989));
    return 0;
}
