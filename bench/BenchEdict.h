// What the dictionary benchmarks share: the converted EDICT dictionary as a
// CSV file, a millisecond timer and the spread of many timings.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench
{

inline double millis(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

struct Stats {
    double median;
    double p99;
    double max;
};

inline Stats stats(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return { times.at(times.size() / 2),
        times.at(std::min<qsizetype>(times.size() - 1, times.size() * 99 / 100)), times.last() };
}

// The EDICT dictionary converted to CSV (tools/edict_to_csv.py, from the
// edict package) in a folder kept between runs; made on the first call.
// Returns an empty string, after saying why, when it cannot be made.
inline QString edictCsv()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/tavro-bench");
    QDir().mkpath(dir);
    const QString csv = dir + QStringLiteral("/edict.csv");
    if (QFileInfo::exists(csv))
        return csv;
    QProcess gen;
    gen.start(QStringLiteral("python3"), { QStringLiteral(TAVRO_EDICT_TOOL), QStringLiteral("--out"), csv });
    gen.waitForFinished(-1);
    if (gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
        QFile::remove(csv);
        std::fprintf(stderr, "cannot convert EDICT (is the edict package installed?)\n");
        return QString();
    }
    return csv;
}

} // namespace bench
