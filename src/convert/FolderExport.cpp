// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderExport.h"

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
    static const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral(".tarnwick-export-%1-%2.tmp").arg(pid).arg(serial);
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

namespace {

// One security of an export, from the listing to its file.
struct ExportItem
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

// Workers turn securities into text and write it under a passing name, a few ahead; the
// calling thread gives the files their names strictly in order and reports progress, so a
// failure stops the export with every file before it written and none after it.
class OrderedExport
{
public:
    OrderedExport(const QString& source, const QString& destination, const ExportFormat& format)
        : m_source(source), m_destination(destination), m_format(format), m_header(format.header())
    {
    }
    ~OrderedExport() { stopWorkers(); }
    OrderedExport(const OrderedExport&) = delete;
    OrderedExport& operator=(const OrderedExport&) = delete;

    void list();
    ConvertSummary run(const ExportProgress& progress);

private:
    // At most a few securities ahead, and (one at least) no more text and records in memory
    // than the budget, whatever the size of the folder and its securities.
    static constexpr std::size_t Budget = 24 << 20;

    ExportItem itemOf(const ms::MetaStockReader& listing) const;
    void startWorkers();
    void work(ExportFormat::Printer& printer);
    // The next item a worker may take, or false when the export stops or is complete.
    bool take(std::size_t& index);
    bool roomFor(std::size_t index) const
    {
        return index < m_written + m_window &&
               (m_inFlight == 0 || m_inFlight + m_items[index].cost <= Budget);
    }
    void produce(ExportItem& item, ExportFormat::Printer& printer);
    void commit(ExportItem& item, ConvertSummary& summary);
    void stopWorkers();

    const QString m_source;
    const QString m_destination;
    const ExportFormat& m_format;
    const QByteArray m_header;

    std::vector<ExportItem> m_items;
    QStringList m_damaged;
    // One listing serves the workers too: they read the data files it names.
    ms::MetaStockReader m_listing;
    std::filesystem::path m_folder;

    std::size_t m_window = 1;
    std::mutex m_mutex;
    std::mutex m_creating;             // held while a worker creates and writes its file
    std::condition_variable m_changed; // for the workers: room in the window, or stop
    std::condition_variable m_ready;   // for the calling thread: an item is done
    std::size_t m_inFlight = 0, m_next = 0, m_written = 0;
    bool m_stop = false;
    std::vector<std::unique_ptr<ExportFormat::Printer>> m_printers;
    std::vector<std::thread> m_pool;
};

void OrderedExport::list()
{
    try {
        m_listing.OpenDirectory(m_source.toStdString());
        m_folder = m_listing.CurrentFolder().dir();
        // What could be read is exported; the damage is named, not hidden.
        for (const std::string& line : m_listing.FolderDamage())
            m_damaged << QStringLiteral("%1: %2").arg(m_source, QString::fromStdString(line));
        while (m_listing.MoreSecurities() > 0) {
            m_listing.NextSecurity();
            m_items.push_back(itemOf(m_listing));
        }
    } catch (const ms::StoreError& e) {
        throw ConvertError(QString::fromStdString(e.what()));
    }
}

ExportItem OrderedExport::itemOf(const ms::MetaStockReader& listing) const
{
    const QString name = QString::fromStdString(listing.SecurityName());
    const QString symbol = QString::fromStdString(listing.SecuritySymbol());
    ExportItem s;
    s.path = QDir(m_destination).filePath(m_format.fileName(name, symbol));
    s.security = {name, symbol, listing.CurrentSecurity().periodicity};
    s.dataFile = listing.SecurityFileName();
    s.fields = listing.CurrentSecurity().fields;
    s.bitset = listing.CurrentSecurity().bitset;
    // A pipe or folder under a data file's name would block or fail a reader: left out.
    const QFileInfo data(QDir(m_source).filePath(QString::fromStdString(s.dataFile)));
    const std::size_t rows = std::min<std::size_t>(std::size_t(std::max<qint64>(data.size(), 0)) /
                                                       std::size_t(4 * std::max(s.fields, 1)),
                                                   ms::MaxRecordsPerFile + 1);
    s.cost = 4096 + rows * (100 + sizeof(ms::Record));
    if (data.exists() && !data.isFile()) {
        s.done = true;
        s.error = QStringLiteral("%1: not a regular file").arg(data.filePath());
        // Charges nothing: the writing thread may pass it before a worker has taken it, and
        // must not give back memory that was never taken.
        s.cost = 0;
    }
    return s;
}

void OrderedExport::startWorkers()
{
    const unsigned threads = std::clamp(usableCpus(), 1u, 8u);
    m_window = std::size_t(threads) * 2;
#ifdef __GLIBC__
    // Large blocks (a big security's records and text) straight from and back to the system:
    // otherwise each worker's arena keeps the largest it has seen.
    static const bool largeBlocksMapped = mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1;
    (void)largeBlocksMapped;
#endif
    const std::size_t workers =
        std::min<std::size_t>(threads, std::max<std::size_t>(m_items.size(), 1));
    for (std::size_t t = 0; t < workers; ++t)
        m_printers.push_back(m_format.printer());
    for (std::size_t t = 0; t < workers; ++t)
        m_pool.emplace_back(&OrderedExport::work, this, std::ref(*m_printers[t]));
}

bool OrderedExport::take(std::size_t& index)
{
    const std::size_t n = m_items.size();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || m_next >= n || roomFor(m_next); });
    if (m_stop || m_next >= n)
        return false;
    index = m_next++;
    m_inFlight += m_items[index].cost;
    if (m_next < n && roomFor(m_next))
        m_changed.notify_one(); // room for another worker too
    return true;
}

void OrderedExport::work(ExportFormat::Printer& printer)
{
    std::size_t i;
    while (take(i)) {
        ExportItem& s = m_items[i];
        {
            std::lock_guard lock(m_mutex);
            if (s.done)
                continue; // left out at listing
        }
        produce(s, printer);
    }
}

void OrderedExport::produce(ExportItem& s, ExportFormat::Printer& printer)
{
    QByteArray text;
    QString error, writeError;
    std::unique_ptr<SafeSave> file;
    std::string damage;
    try {
        const std::vector<ms::Record> rows =
            readRows(m_folder / s.dataFile, s.fields, s.bitset, damage);
        text = m_header; // the format makes room for its rows
        printer.appendRows(text, s.security, rows);
    } catch (const ms::StoreError& e) {
        error = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory for %1").arg(QString::fromStdString(s.dataFile));
    }
    // Written by the worker without a name, or where the file system has no unnamed files
    // under one no export file has (they never start with a dot); the calling thread gives it
    // its own name in folder order. Unnamed texts cost the folder one entry each, not two.
    // One worker at a time creates its file: files made at once in one folder wait on each
    // other in the file system, and took several times the processor time of making them in
    // turn while the calling thread names the finished ones. The texts are written at once.
    if (error.isEmpty()) {
        static std::atomic<unsigned long> made{0};
        file = std::make_unique<SafeSave>(
            s.path, QDir(m_destination).filePath(passingName(made.fetch_add(1) + 1)));
        const bool opened = [&] {
            std::lock_guard creating(m_creating);
            return file->openUnnamed();
        }();
        if (!opened || !file->write(text) || !file->finish()) {
            writeError = file->errorString();
            file.reset();
        }
    }
    std::lock_guard lock(m_mutex);
    s.file = std::move(file);
    s.error = error;
    s.damage = QString::fromStdString(damage);
    s.writeError = writeError;
    s.done = true;
    m_ready.notify_one();
}

void OrderedExport::commit(ExportItem& s, ConvertSummary& summary)
{
    if (!s.error.isEmpty()) {
        // One unreadable security does not stop the others.
        const QString file = QString::fromStdString(s.dataFile);
        summary.skipped << (s.error.contains(file) ? s.error
                                                   : file + QStringLiteral(": ") + s.error);
        return;
    }
    if (!s.writeError.isEmpty())
        throw ConvertError(s.writeError);
    if (!s.file->commit())
        throw ConvertError(s.file->errorString());
    s.file.reset();
    ++summary.done;
    if (!s.damage.isEmpty()) {
        summary.damaged << QStringLiteral("%1: %2").arg(m_source, s.damage);
        ++summary.incomplete;
    }
}

ConvertSummary OrderedExport::run(const ExportProgress& progress)
{
    const std::size_t n = m_items.size();
    startWorkers();
    ConvertSummary summary;
    summary.damaged = m_damaged;
    summary.total = int(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (progress.cancelled && progress.cancelled()) {
            summary.cancelled = true;
            break;
        }
        ExportItem& s = m_items[i];
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return s.done; });
        }
        commit(s, summary);
        {
            std::lock_guard lock(m_mutex);
            m_written = i + 1;
            m_inFlight -= s.cost;
        }
        m_changed.notify_one(); // one more security may be started
        if (progress.progress)
            progress.progress(int(i) + 1, int(n));
    }
    return summary;
}

void OrderedExport::stopWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_pool)
        t.join();
    // Texts written ahead of a failure or a cancel go.
    for (ExportItem& s : m_items)
        s.file.reset();
}

} // namespace

ConvertSummary exportFolder(const QString& source, const QString& destination,
                            const ExportFormat& format, const ExportProgress& progress)
{
    if (!QFileInfo(destination).isDir())
        throw ConvertError(
            QStringLiteral("The destination folder %1 does not exist.").arg(destination));
    removeLeftTexts(destination);
    OrderedExport exporter(source, destination, format);
    exporter.list();
    return exporter.run(progress);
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
