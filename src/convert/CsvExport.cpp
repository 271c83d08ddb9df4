// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvExport.h"

#include "common/SafeSave.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <bit>
#ifdef __linux__
#include <sched.h>
#endif
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace {

// Appends a printed number (see PrintedNumber) to `out`; the export's hot path.
void appendPrinted(QByteArray& out, double value, const QByteArray& decimalPoint)
{
    const double magnitude = std::fabs(value);
    char buffer[400];
    // The shortest text that reads back as the value; values from the store have at most nine
    // significant digits. Longer ones are cut to fifteen.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    std::string_view digits(buffer, std::size_t(end - buffer));
    int significant = 0;
    bool leading = true;
    for (const char c : digits) {
        if (c == 'e')
            break;
        if (c >= '1' && c <= '9')
            leading = false;
        if (!leading && c >= '0' && c <= '9')
            ++significant;
    }
    if (significant > 15) {
        end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 15)
                .ptr;
        digits = std::string_view(buffer, std::size_t(end - buffer));
    }
    std::string plainDigits;
    if (digits.find('e') != std::string_view::npos) {
        // Plain notation also for very large and very small values.
        const int exponent = int(std::floor(std::log10(magnitude)));
        const int decimals = std::clamp(14 - exponent, 0, 340);
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed,
                            decimals)
                  .ptr;
        plainDigits.assign(buffer, end);
        if (plainDigits.find('.') != std::string::npos) {
            while (plainDigits.back() == '0')
                plainDigits.pop_back();
            if (plainDigits.back() == '.')
                plainDigits.pop_back();
        }
        digits = plainDigits;
    }
    out += value < 0 ? '-' : ' ';
    const std::size_t dot = digits.find('.');
    if (dot == std::string_view::npos || decimalPoint == ".") {
        out.append(digits.data(), qsizetype(digits.size()));
    } else {
        out.append(digits.data(), qsizetype(dot));
        out += decimalPoint;
        out.append(digits.data() + dot + 1, qsizetype(digits.size() - dot - 1));
    }
    out += ' ';
}

} // namespace

namespace {

// ShortFloatDigits with `point` as the decimal point.
char* shortDigits(char* p, float a, char point)
{
    static constexpr double pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (!(a >= 0.001f && a < 16777216.0f))
        return nullptr;
    // Below 2^24 every integer is a float of its own, so no text that rounds left of the point
    // reads back as `a`: the shortest text is the one with the fewest decimals that does.
    for (int k = 0; k <= 8; ++k) {
        // Rounded to the nearest integer, ties to even (as nearbyint): exact below 2^52, and
        // a * 10^8 stays below 2^51.
        constexpr double Shift = 4503599627370496.0; // 2^52
        const double m = (double(a) * pow10[k] + Shift) - Shift;
        if (float(m / pow10[k]) != a)
            continue;
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, std::uint64_t(m)).ptr;
        const int n = int(end - digits);
        if (k == 0) {
            std::memcpy(p, digits, std::size_t(n));
            return p + n;
        }
        if (n <= k) {
            *p++ = '0';
            *p++ = point;
            for (int z = n; z < k; ++z)
                *p++ = '0';
            std::memcpy(p, digits, std::size_t(n));
            return p + n;
        }
        std::memcpy(p, digits, std::size_t(n - k));
        p += n - k;
        *p++ = point;
        std::memcpy(p, digits + n - k, std::size_t(k));
        return p + k;
    }
    return nullptr;
}

} // namespace

char* shortFloatDigits(char* p, float a)
{
    return shortDigits(p, a, '.');
}

char* shortestText(char* p, float v)
{
    if (v == 0.0f) {
        *p++ = '0';
        return p;
    }
    char* q = p;
    if (v < 0)
        *q++ = '-';
    if (char* const end = shortDigits(q, std::fabs(v), '.')) {
        // The fewest decimals are the shortest digits; the exponent form of d digits takes
        // d + 4 characters ("1e+06"), and one more for its point.
        const char* first = q;
        while (first < end && (*first == '0' || *first == '.'))
            ++first;
        const char* last = end;
        const bool point = std::memchr(q, '.', std::size_t(end - q)) != nullptr;
        if (!point)
            while (last > first && last[-1] == '0')
                --last;
        const bool pointInside = point && std::memchr(first, '.', std::size_t(last - first));
        const long digits = (last - first) - (pointInside ? 1 : 0);
        if (end - q <= digits + (digits > 1 ? 1 : 0) + 4)
            return end;
    }
    return std::to_chars(p, p + 48, v).ptr;
}

char* plainText(char* p, float v)
{
    if (v == 0.0f) {
        *p = '0';
        return p + 1;
    }
    char* const digits = v < 0 ? (*p = '-', p + 1) : p;
    if (char* const end = shortFloatDigits(digits, std::fabs(v)))
        return end;
    return std::to_chars(p, p + 64, v, std::chars_format::fixed).ptr;
}

char* printStored(char* p, float value, const QByteArray& decimalPoint)
{
    char digits[64];
    const float magnitude = std::fabs(value);
    if (decimalPoint.size() == 1) {
        *p = value < 0 ? '-' : ' ';
        if (char* end = shortDigits(p + 1, magnitude, decimalPoint[0])) {
            *end = ' ';
            return end + 1;
        }
    }
    const char* end = shortFloatDigits(digits, magnitude);
    if (!end) {
        end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        if (std::find(static_cast<const char*>(digits), end, 'e') != end) {
            // large or tiny: the general path
            QByteArray slow;
            appendPrinted(slow, double(value), decimalPoint);
            std::memcpy(p, slow.constData(), std::size_t(slow.size()));
            return p + slow.size();
        }
    }
    *p++ = value < 0 ? '-' : ' ';
    for (const char* d = digits; d != end; ++d) {
        if (*d == '.') {
            std::memcpy(p, decimalPoint.constData(), std::size_t(decimalPoint.size()));
            p += decimalPoint.size();
        } else {
            *p++ = *d;
        }
    }
    *p++ = ' ';
    return p;
}

QString printedNumber(double value)
{
    QByteArray out;
    appendPrinted(out, value, QString(QLocale().decimalPoint()).toUtf8());
    return QString::fromUtf8(out);
}

QString csvFileName(const QString& name, const QString& symbol)
{
    QString file = name.left(10) + u'.' + symbol + QStringLiteral(".csv");
    for (QChar& c : file)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
            c == u'<' || c == u'>' || c == u'|' || c == QChar(0))
            c = u'_';
    if (file.startsWith(u'.'))
        file[0] = u'_'; // not a hidden file
    return file;
}

namespace {

// The rows of one security, read straight from its data file. `damage` gets what is wrong with
// the file when it could be read only in part (a row without a date is printed as it decodes,
// and named).
std::vector<ms::Record> readRows(const std::filesystem::path& dataFile, int fields,
                                 std::uint8_t bitset, std::string& damage)
{
    ms::DataFileCheck check;
    std::vector<ms::Record> rows;
    try {
        // One read of the file gives its rows and its damage.
        rows = ms::readDataFile(dataFile, fields, bitset, check);
    } catch (const ms::StoreError&) {
        // Said as the checks say it ("missing", "a link to a file that does not exist"),
        // named by its path, as other failures to read it are.
        const ms::DataFileCheck why = ms::checkDataFile(dataFile, fields, bitset);
        if (why.records < 0)
            throw ms::StoreError(dataFile.parent_path().string() + '/' + why.damage);
        throw;
    }
    ms::releaseReadBuffer(256 * 1024); // workers keep no large buffer while others run
    if (check.rowsAfterCount) {
        // What an append shows until it writes the count: looked at again once no writer
        // holds the folder.
        ms::SecurityEntry entry;
        entry.dataFileName = dataFile.filename().string();
        entry.fields = fields;
        entry.bitset = bitset;
        check = ms::settledDataFileCheck(dataFile.parent_path(), entry);
    }
    damage = check.damage.empty() ? ms::undecodableRecord(rows, dataFile.filename().string())
                                  : check.damage;
    return rows;
}

} // namespace

namespace {

// The processors this process may run on (a taskset or container may allow fewer than the machine
// has).
unsigned usableCpus()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

// A worker's text waits under a passing name until the writing thread gives it its own:
// .tarnwick-export-<process>-<serial>.tmp (no export file starts with a dot).
QString passingName(unsigned long serial)
{
    return QStringLiteral(".tarnwick-export-%1-%2.tmp")
        .arg(QCoreApplication::applicationPid())
        .arg(serial);
}

// Texts a killed export left under passing names go: those of a process that is gone. Those of
// a live one stay (another export into the same folder, this process's own among them).
void removeLeftTexts(const QString& destination)
{
    static const QRegularExpression named(
        QStringLiteral("^\\.tarnwick-export-([1-9][0-9]{0,9})-[1-9][0-9]*\\.tmp$"));
    const QDir dir(destination);
    for (const QString& name : dir.entryList({QStringLiteral(".tarnwick-export-*.tmp")},
                                             QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = named.match(name);
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (pid > 0 && pid <= std::numeric_limits<pid_t>::max() && ::kill(pid_t(pid), 0) != 0 &&
            errno == ESRCH)
            QFile::remove(dir.filePath(name)); // a link goes, not what it points to
    }
}

} // namespace

ConvertSummary exportFolder(const QString& source, const QString& destination,
                            const ExportFormat& format, const ExportProgress& progress)
{
    if (!QFileInfo(destination).isDir())
        throw ConvertError(
            QStringLiteral("The destination folder %1 does not exist.").arg(destination));
    removeLeftTexts(destination);
    const QByteArray header = format.header();

    struct Security
    {
        QString path;
        ExportedSecurity security;
        std::string dataFile;
        int fields = 0;
        std::uint8_t bitset = 0;
        std::size_t cost = 0; // memory its text and records take, by its data file's size
        // Filled by a worker.
        bool done = false;
        // Its text, written under a passing name, until that is its own.
        std::unique_ptr<SafeSave> file;
        QString error;      // it could not be read: skipped
        QString damage;     // it could be read only in part: written, and named as incomplete
        QString writeError; // its text could not be written: the export stops
    };
    std::vector<Security> securities;
    QStringList damaged;
    // One listing serves the workers too: they read the data files it names.
    ms::MetaStockReader listing;
    std::filesystem::path folder;
    try {
        listing.OpenDirectory(source.toStdString());
        folder = listing.CurrentFolder().dir();
        // What could be read is exported; the damage is named, not hidden.
        for (const std::string& line : listing.FolderDamage())
            damaged << QStringLiteral("%1: %2").arg(source, QString::fromStdString(line));
        while (listing.MoreSecurities() > 0) {
            listing.NextSecurity();
            const QString name = QString::fromStdString(listing.SecurityName());
            const QString symbol = QString::fromStdString(listing.SecuritySymbol());
            Security s;
            s.path = QDir(destination).filePath(format.fileName(name, symbol));
            s.security = {name, symbol, listing.CurrentSecurity().periodicity};
            s.dataFile = listing.SecurityFileName();
            s.fields = listing.CurrentSecurity().fields;
            s.bitset = listing.CurrentSecurity().bitset;
            // A pipe or folder under a data file's name would block or fail a reader: left out.
            const QFileInfo data(QDir(source).filePath(QString::fromStdString(s.dataFile)));
            const std::size_t rows =
                std::min<std::size_t>(std::size_t(std::max<qint64>(data.size(), 0)) /
                                          std::size_t(4 * std::max(s.fields, 1)),
                                      ms::MaxRecordsPerFile + 1);
            s.cost = 4096 + rows * (100 + sizeof(ms::Record));
            if (data.exists() && !data.isFile()) {
                s.done = true;
                s.error = QStringLiteral("%1: not a regular file").arg(data.filePath());
                // Charges nothing: the writing thread may pass it before a worker has taken it,
                // and must not give back memory that was never taken.
                s.cost = 0;
            }
            securities.push_back(std::move(s));
        }
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }

    // Workers turn securities into text and write it under a passing name, a few ahead; this
    // thread gives the files their names strictly in order and reports progress, so a failure
    // stops the export with every file before it written and none after it.
    const std::size_t n = securities.size();
    const unsigned threads = std::clamp(usableCpus(), 1u, 8u);
    // At most a few securities ahead, and (one at least) no more text and records in memory
    // than the budget, whatever the size of the folder and its securities.
    const std::size_t window = std::size_t(threads) * 2;
    constexpr std::size_t Budget = 24 << 20;
#ifdef __GLIBC__
    // Large blocks (a big security's records and text) straight from and back to the system:
    // otherwise each worker's arena keeps the largest it has seen.
    static const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    (void)largeBlocksMapped;
#endif
    std::size_t inFlight = 0;
    std::mutex mutex;
    std::condition_variable changed; // for the workers: room in the window, or stop
    std::condition_variable ready;   // for this thread: a security is done
    std::size_t next = 0, written = 0;
    bool stop = false;
    const std::size_t workers = std::min<std::size_t>(threads, std::max<std::size_t>(n, 1));
    std::vector<std::unique_ptr<ExportFormat::Printer>> printers;
    for (std::size_t t = 0; t < workers; ++t)
        printers.push_back(format.printer());
    auto work = [&](ExportFormat::Printer& printer) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return stop || next >= n ||
                           (next < written + window &&
                            (inFlight == 0 || inFlight + securities[next].cost <= Budget));
                });
                if (stop || next >= n)
                    return;
                i = next++;
                inFlight += securities[i].cost;
                if (next < n && next < written + window &&
                    inFlight + securities[next].cost <= Budget)
                    changed.notify_one(); // room for another worker too
            }
            Security& s = securities[i];
            {
                std::lock_guard lock(mutex);
                if (s.done)
                    continue; // left out at listing
            }
            QByteArray text;
            QString error, writeError;
            std::unique_ptr<SafeSave> file;
            std::string damage;
            try {
                const std::vector<ms::Record> rows =
                    readRows(folder / s.dataFile, s.fields, s.bitset, damage);
                text = header; // the format makes room for its rows
                printer.appendRows(text, s.security, rows);
            } catch (const ms::StoreError& e) {
                error = QString::fromStdString(e.what());
            } catch (const std::bad_alloc&) {
                error = QStringLiteral("Not enough memory for %1")
                            .arg(QString::fromStdString(s.dataFile));
            }
            // Written by the worker under a name no export file has (they never start with a
            // dot); the writing thread gives it its own name in folder order.
            if (error.isEmpty()) {
                static std::atomic<unsigned long> made{0};
                file = std::make_unique<SafeSave>(
                    s.path, QDir(destination).filePath(passingName(made.fetch_add(1) + 1)));
                if (!file->open() || !file->write(text) || !file->finish()) {
                    writeError = file->errorString();
                    file.reset();
                }
            }
            std::lock_guard lock(mutex);
            s.file = std::move(file);
            s.error = error;
            s.damage = QString::fromStdString(damage);
            s.writeError = writeError;
            s.done = true;
            ready.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < workers; ++t)
        pool.emplace_back(work, std::ref(*printers[t]));
    struct Join
    {
        std::vector<std::thread>& pool;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join()
        {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& t : pool)
                t.join();
            // Texts written ahead of a failure or a cancel go.
            for (Security& s : securities)
                s.file.reset();
        }
        std::vector<Security>& securities;
    } join{pool, mutex, changed, stop, securities};

    ConvertSummary summary;
    summary.damaged = damaged;
    summary.total = int(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (progress.cancelled && progress.cancelled()) {
            summary.cancelled = true;
            break;
        }
        Security& s = securities[i];
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return s.done; });
        }
        if (!s.error.isEmpty()) {
            // One unreadable security does not stop the others.
            const QString file = QString::fromStdString(s.dataFile);
            summary.skipped << (s.error.contains(file) ? s.error
                                                       : file + QStringLiteral(": ") + s.error);
        } else {
            if (!s.writeError.isEmpty())
                throw ConvertError(s.writeError);
            if (!s.file->commit())
                throw ConvertError(s.file->errorString());
            s.file.reset();
            ++summary.done;
            if (!s.damage.isEmpty()) {
                summary.damaged << QStringLiteral("%1: %2").arg(source, s.damage);
                ++summary.incomplete;
            }
        }
        {
            std::lock_guard lock(mutex);
            written = i + 1;
            inFlight -= s.cost;
        }
        changed.notify_one(); // one more security may be started
        if (progress.progress)
            progress.progress(int(i) + 1, int(n));
    }
    return summary;
}

QString ConvertSummary::counts(const QString& verb) const
{
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(done)
                       .arg(done == 1 ? QStringLiteral("file") : QStringLiteral("files"), verb);
    if (incomplete > 0)
        text += QStringLiteral(" (%1 incomplete)").arg(incomplete);
    if (!skipped.isEmpty())
        text += QStringLiteral(", %1 skipped").arg(skipped.size());
    return text;
}
