// SPDX-License-Identifier: GPL-3.0-or-later
// The store at the size of a full folder: tarnwick-cli list on generated folders of 1,000, 3,000
// and 6,000 securities, a download of 14 new days into 1,000 and 6,000 of them from a fast local
// chart service, and import-csv of 300 CSV files; time a security, bytes written and flushes
// against the folder's own growth. A timed run, not Google Benchmark.
//
//   bench_scale [SIZES...] [--rows R] [--cli PATH]
//   bench_scale N --make DIR [--rows R]     only writes a folder of N securities to DIR
//
// SIZES default to 1000 3000 6000 (downloads at the smallest and the largest); R, the stored days
// a security (default 500); PATH, the tarnwick-cli to measure (default: the one beside this tool),
// so that two builds can be set side by side on the same folders.
#include "support/FakeChartService.h"
#include "support/IndependentReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include <sys/resource.h>

namespace {

QTextStream out(stdout);

// ---- a small MetaStock writer of its own, straight from the published layout ----

void put16(QByteArray& b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

void putText(QByteArray& b, int at, const QByteArray& text, int size, char pad)
{
    for (int i = 0; i < size; ++i)
        b[at + i] = i < text.size() ? text[i] : pad;
}

// IEEE single to Microsoft Binary Format.
void putMbf(QByteArray& b, int at, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    const int exponent = int((bits >> 23) & 0xFF);
    if (f == 0 || exponent == 0) {
        put32(b, at, 0);
        return;
    }
    b[at] = char(bits & 0xFF);
    b[at + 1] = char((bits >> 8) & 0xFF);
    b[at + 2] = char(((bits >> 16) & 0x7F) | ((bits >> 24) & 0x80));
    b[at + 3] = char(exponent + 2);
}

void putIeee(QByteArray& b, int at, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    put32(b, at, bits);
}

float dateFloat(const QDate& d)
{
    return float((d.year() - 1900) * 10000 + d.month() * 100 + d.day());
}

quint32 yyyymmdd(const QDate& d)
{
    return quint32(d.year() * 10000 + d.month() * 100 + d.day());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString symbolOf(int i)
{
    return QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0'));
}

// `count` securities of 7-field daily data on the weekdays in `days`, in MASTER/EMASTER (F1..F255)
// and XMASTER (F256 up), as the format's own programs lay a full folder out.
bool generateFolder(const QString& dir, int count, const QList<QDate>& days)
{
    QDir().mkpath(dir);
    const int inMaster = std::min(count, 255);
    QByteArray master(53 * (inMaster + 1), '\0'), emaster(192 * (inMaster + 1), '\0');
    QByteArray xmaster(150 * (std::max(0, count - 255) + 1), '\0');
    master[0] = char(inMaster);
    master[2] = char(inMaster);
    emaster[0] = char(inMaster);
    emaster[2] = char(inMaster);
    const char magic[4] = {'\x5D', '\xFE', '\x58', '\x4D'};
    std::memcpy(xmaster.data(), magic, 4);
    put16(xmaster, 10, count - inMaster);
    put16(xmaster, 14, count - inMaster);
    put16(xmaster, 18, count > 255 ? count + 1 : 256);

    QByteArray data(28 * (days.size() + 1), '\0');
    put16(data, 2, int(days.size()) + 1);
    for (int i = 1; i <= count; ++i) {
        const QByteArray symbol = symbolOf(i).toLatin1();
        const QByteArray name = "Generated security " + QByteArray::number(i);
        const QDate first = days.first(), last = days.last();
        if (i <= 255) {
            QByteArray r(53, '\0');
            r[0] = char(i);
            put16(r, 1, 101);
            r[3] = 28;
            r[4] = 7;
            putText(r, 7, name.left(16), 16, ' ');
            putMbf(r, 25, dateFloat(first));
            putMbf(r, 29, dateFloat(last));
            r[33] = 'D';
            putText(r, 36, symbol, 14, ' ');
            r[50] = ' ';
            r[51] = ' ';
            master.replace(53 * i, 53, r);
            QByteArray e(192, '\0');
            e[0] = '6';
            e[1] = '6';
            e[2] = char(i);
            e[6] = 7;
            e[7] = char(0x7F);
            e[9] = ' ';
            putText(e, 11, symbol, 14, '\0');
            putText(e, 32, name.left(16), 16, '\0');
            e[60] = 'D';
            putIeee(e, 64, dateFloat(first));
            putIeee(e, 72, dateFloat(last));
            put32(e, 126, yyyymmdd(first));
            putText(e, 139, name, 45, '\0');
            emaster.replace(192 * i, 192, e);
        } else {
            QByteArray x(150, '\0');
            x[0] = 1;
            putText(x, 1, symbol, 15, '\0');
            putText(x, 16, name, 46, '\0');
            x[62] = 'D';
            put16(x, 65, i);
            x[70] = char(0x7F);
            put32(x, 104, yyyymmdd(first));
            put32(x, 108, yyyymmdd(first));
            put32(x, 116, yyyymmdd(last));
            xmaster.replace(150 * (i - 255), 150, x);
        }
        // A random walk of its own for every security.
        quint32 seed = quint32(i) * 2654435761u;
        float close = 5 + float(i % 200);
        for (qsizetype d = 0; d < days.size(); ++d) {
            seed = seed * 1664525u + 1013904223u;
            const float move = (float(seed >> 8) / float(1 << 24) - 0.5f) * 0.04f * close;
            const float open = close;
            close = std::max(0.01f, close + move);
            const int at = int(28 * (d + 1));
            putMbf(data, at, dateFloat(days[d]));
            putMbf(data, at + 4, open);
            putMbf(data, at + 8, std::max(open, close) * 1.01f);
            putMbf(data, at + 12, std::min(open, close) * 0.99f);
            putMbf(data, at + 16, close);
            putMbf(data, at + 20, float(10000 + (seed >> 12) % 500000));
            putMbf(data, at + 24, 0);
        }
        const QString file = QStringLiteral("F%1.%2").arg(i).arg(i > 255 ? "MWD" : "DAT");
        if (!writeFile(QDir(dir).filePath(file), data))
            return false;
    }
    return writeFile(QDir(dir).filePath("MASTER"), master) &&
           writeFile(QDir(dir).filePath("EMASTER"), emaster) &&
           (count <= 255 || writeFile(QDir(dir).filePath("XMASTER"), xmaster));
}

QList<QDate> weekdays(const QDate& from, const QDate& to)
{
    QList<QDate> days;
    for (QDate d = from; d <= to; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            days << d;
    return days;
}

qint64 folderSize(const QString& dir)
{
    qint64 total = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

// ---- running the tool ----

struct Run
{
    int status = -1;
    double ms = 0;
    QByteArray out, err;
    qint64 bytesWritten =
        -1;             // from the store's own figures, else the kernel's count of written bytes
    qint64 fsyncs = -1; // from the store's own figures only
    double cpuMs = 0;   // the tool's own processor time, user and kernel
};

double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

Run runCli(const QString& cli, const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_HOME", home);
    env.insert("TARNWICK_STORE_STATS", "1");
    env.remove("TARNWICK_TEST_FAULT");
    p.setProcessEnvironment(env);
    Run r;
    qint64 sampled = -1;
    QTimer sampler; // for a store that does not count: the last reading of /proc/<pid>/io
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        QFile io(QStringLiteral("/proc/%1/io").arg(p.processId()));
        if (io.open(QIODevice::ReadOnly))
            for (const QByteArray& line : io.readAll().split('\n'))
                if (line.startsWith("wchar: "))
                    sampled = line.mid(7).toLongLong();
    });
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer t;
    t.start();
    p.start(cli, args);
    p.closeWriteChannel();
    sampler.start(10);
    while (p.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    r.ms = double(t.nsecsElapsed()) / 1e6;
    r.cpuMs = childrenCpuMs() - cpuBefore;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    const QRegularExpressionMatch m =
        QRegularExpression("tarnwick-store: .*?(\\d+) bytes written, (\\d+) fsyncs")
            .match(QString::fromUtf8(r.err));
    if (m.hasMatch()) {
        r.bytesWritten = m.captured(1).toLongLong();
        r.fsyncs = m.captured(2).toLongLong();
    } else {
        r.bytesWritten = sampled;
    }
    return r;
}

QString figure(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("NOT met");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    int rows = 500;
    QString cli = QCoreApplication::applicationDirPath() + "/tarnwick-cli";
    const QStringList args = app.arguments().mid(1);
    QString makeOnly;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--make" && i + 1 < args.size())
            makeOnly = args[++i];
        else if (args[i] == u"--rows" && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == u"--cli" && i + 1 < args.size())
            cli = args[++i];
        else if (args[i].toInt() > 0)
            sizes << args[i].toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 3000, 6000};
    std::sort(sizes.begin(), sizes.end());
    if (!makeOnly.isEmpty()) {
        // Only the folder of the largest size, for other tools to be run on.
        const QList<QDate> days =
            weekdays(QDate(2020, 1, 1), QDate(2020, 1, 1).addDays(rows * 7 / 5 + 7)).mid(0, rows);
        if (!generateFolder(makeOnly, sizes.last(), days)) {
            out << "cannot write " << makeOnly << Qt::endl;
            return 1;
        }
        out << makeOnly << ": " << sizes.last() << " securities of " << days.size() << " days"
            << Qt::endl;
        return 0;
    }
    if (!QFile::exists(cli)) {
        out << "bench_scale: no tarnwick-cli at " << cli << Qt::endl;
        return 1;
    }

    QTemporaryDir work;
    const QString home = work.filePath("home");
    QDir().mkpath(home);
    writeFile(home + "/Tarnwick.conf", "[Network]\nRequestsPerSecondPerHost=0\n");

    // Stored history ends 14 weekdays before yesterday; the service holds those 14 days.
    const QDate today = QDate::currentDate();
    QList<QDate> recent = weekdays(today.addDays(-40), today.addDays(-1));
    const QList<QDate> fresh = recent.mid(recent.size() - 14);
    QList<QDate> stored = weekdays(fresh.first().addDays(-2 * rows), fresh.first().addDays(-1));
    stored = stored.mid(stored.size() - rows);

    out << "bench_scale: " << cli << ", " << rows << " stored days a security" << Qt::endl;
    bool allMet = true;

    // ---- list ----
    QMap<int, double> listMs;
    QMap<int, QString> folders;
    for (int n : sizes) {
        const QString dir = work.filePath(QStringLiteral("folder-%1").arg(n));
        QElapsedTimer g;
        g.start();
        if (!generateFolder(dir, n, stored)) {
            out << "cannot write " << dir << Qt::endl;
            return 1;
        }
        const IndependentReader::Folder check = IndependentReader::read(dir, false);
        if (!check.clean() || check.securities.size() != n) {
            out << "generated folder is unsound: " << check.problems.join("; ") << Qt::endl;
            return 1;
        }
        folders.insert(n, dir);
        QList<double> times;
        for (int rep = 0; rep < 5; ++rep) {
            const Run r = runCli(cli, home, {"list", dir});
            if (r.status != 0 || r.out.count('\n') != n) {
                out << "list of " << n << " failed: " << r.err << Qt::endl;
                return 1;
            }
            times << r.ms;
        }
        std::sort(times.begin(), times.end());
        listMs.insert(n, times[2]);
        out << QStringLiteral("list %1 securities: %2 ms (median of 5), %3 ms a security")
                   .arg(n)
                   .arg(figure(times[2], 1))
                   .arg(figure(times[2] / n, 4))
            << Qt::endl;
    }
    const int small = sizes.first(), large = sizes.last();
    const double listRatio = (listMs[large] / large) / (listMs[small] / small);
    const bool listMet = listMs[large] < 100 && listRatio <= 1.3;
    allMet &= listMet;
    out << QStringLiteral("list: %1 ms at %2, per-security ratio %3/%4 = %5 (target: under 100 ms, "
                          "ratio <= 1.3): %6")
               .arg(figure(listMs[large], 1))
               .arg(large)
               .arg(large)
               .arg(small)
               .arg(figure(listRatio))
               .arg(verdict(listMet))
        << Qt::endl;

    // ---- download of 14 new days ----
    // The service answers from a thread of its own, as a remote one would.
    QThread serverThread;
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    serverThread.start();
    FakeChartService* service = nullptr;
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            service = new FakeChartService;
            QList<FakeChartService::Bar> bars;
            double price = 50;
            for (const QDate& d : fresh) {
                bars.append({d, price, price * 1.02, price * 0.98, price * 1.01, 123456});
                price *= 1.01;
            }
            FakeChartService::Security s;
            s.bars = bars;
            for (int i = 1; i <= large; ++i)
                service->setSecurity(symbolOf(i), s);
        },
        Qt::BlockingQueuedConnection);
    const QString chartUrl = service->baseUrl();

    QMap<int, double> downloadMs;
    bool bytesMet = true;
    for (int n : {small, large}) {
        if (downloadMs.contains(n))
            continue;
        const QString dir = folders[n];
        const qint64 before = folderSize(dir);
        const Run r =
            runCli(cli, home, {"download", dir, "--source", "chart", "--chart-url", chartUrl});
        const int updated = int(r.out.count("\tOK\n"));
        if (updated != n) {
            out << QStringLiteral("download into %1: %2 of %1 updated (exit %3): ")
                       .arg(n)
                       .arg(updated)
                       .arg(r.status)
                << r.out.right(300) << r.err.right(300) << Qt::endl;
            allMet = false;
        }
        downloadMs.insert(n, r.ms);
        const double grown = double(folderSize(dir) - before) / std::max(1, updated);
        const double perSecurity =
            r.bytesWritten >= 0 ? double(r.bytesWritten) / std::max(1, updated) : -1;
        // Read strictly, the data file's new bytes are the 14 new rows; read loosely, the whole
        // rewritten data file. Both are shown; the loose reading decides.
        const double newRows = 28.0 * 14, dataFile = 28.0 * (rows + 14 + 1);
        const bool met = perSecurity >= 0 && perSecurity <= dataFile + 8192;
        bytesMet &= met;
        out << QStringLiteral(
                   "download %1 securities x 14 days: %2 s, %3 ms a security (%11 ms processor "
                   "time); %4 KB written a "
                   "security "
                   "(%5), folder grew %6 bytes a security, %7 fsyncs a security; "
                   "target <= whole data file (%8 KB) + 8 KB: %9; <= new rows + 8 KB: %10")
                   .arg(n)
                   .arg(figure(r.ms / 1000, 1))
                   .arg(figure(r.ms / n))
                   .arg(perSecurity >= 0 ? figure(perSecurity / 1024, 1) : QStringLiteral("?"))
                   .arg(r.fsyncs >= 0 ? QStringLiteral("store's count")
                                      : QStringLiteral("kernel's wchar"))
                   .arg(figure(grown, 0))
                   .arg(r.fsyncs >= 0 ? figure(double(r.fsyncs) / std::max(1, updated), 1)
                                      : QStringLiteral("?"))
                   .arg(figure(dataFile / 1024, 1))
                   .arg(verdict(met))
                   .arg(verdict(perSecurity >= 0 && perSecurity <= newRows + 8192))
                   .arg(figure(r.cpuMs / n))
            << Qt::endl;
    }
    QMetaObject::invokeMethod(
        &inServerThread, [&] { delete service; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    const double downloadRatio = (downloadMs[large] / large) / (downloadMs[small] / small);
    allMet &= bytesMet && downloadRatio <= 1.3;
    out << QStringLiteral("download: per-security ratio %1/%2 = %3 (target <= 1.3): %4")
               .arg(large)
               .arg(small)
               .arg(figure(downloadRatio))
               .arg(verdict(downloadRatio <= 1.3))
        << Qt::endl;

    // ---- import-csv of 300 files ----
    const QString csvDir = work.filePath("csv"), imported = work.filePath("imported");
    QDir().mkpath(csvDir);
    QDir().mkpath(imported);
    const QList<QDate> csvDays =
        weekdays(QDate(2020, 1, 1), QDate(2023, 12, 31)); // about 1,040 rows
    for (int i = 1; i <= 300; ++i) {
        QByteArray csv = "Date,Open,High,Low,Close,Volume\n";
        double close = 10 + i % 50;
        for (const QDate& d : csvDays) {
            const double open = close;
            close = std::max(0.5, close * (1 + ((d.day() * 7 + i) % 11 - 5) * 0.002));
            csv += d.toString(Qt::ISODate).toLatin1() + ',' + QByteArray::number(open, 'f', 3) +
                   ',' + QByteArray::number(std::max(open, close) * 1.01, 'f', 3) + ',' +
                   QByteArray::number(std::min(open, close) * 0.99, 'f', 3) + ',' +
                   QByteArray::number(close, 'f', 3) + ',' +
                   QByteArray::number(1000 + i * 3 + d.day()) + '\n';
        }
        writeFile(QDir(csvDir).filePath(QStringLiteral("C%1.csv").arg(i, 3, 10, QLatin1Char('0'))),
                  csv);
    }
    const Run r = runCli(cli, home, {"import-csv", csvDir, imported});
    const qint64 size = folderSize(imported);
    const double writeRatio =
        r.bytesWritten >= 0 ? double(r.bytesWritten) / double(std::max<qint64>(1, size)) : -1;
    const double fsyncsEach = r.fsyncs >= 0 ? double(r.fsyncs) / 300 : -1;
    const bool importMet =
        r.status == 0 && writeRatio >= 0 && writeRatio <= 2 && fsyncsEach >= 0 && fsyncsEach <= 3;
    allMet &= importMet;
    out << QStringLiteral("import-csv 300 files (%1 rows each): %2 s (exit %3), %4 MB written for "
                          "a %5 MB folder = %6x "
                          "(target <= 2x), %7 fsyncs a security (target <= 3): %8")
               .arg(csvDays.size())
               .arg(figure(r.ms / 1000, 2))
               .arg(r.status)
               .arg(r.bytesWritten >= 0 ? figure(double(r.bytesWritten) / 1e6)
                                        : QStringLiteral("?"))
               .arg(figure(double(size) / 1e6))
               .arg(writeRatio >= 0 ? figure(writeRatio) : QStringLiteral("?"))
               .arg(fsyncsEach >= 0 ? figure(fsyncsEach, 1) : QStringLiteral("?"))
               .arg(verdict(importMet))
        << Qt::endl;
    out << (allMet ? "bench_scale: every target met" : "bench_scale: some targets NOT met")
        << Qt::endl;
    return 0;
}
