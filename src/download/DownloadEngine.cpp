#include "DownloadEngine.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSourceOptions.h"
#include "quotes/RequestPool.h"
#include "quotes/clsDailyQuotes.h"
#include "quotes/clsStockQuote.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

// A text that should have been a date or a number was not.
struct ConversionError
{
};

std::string dateKey(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

double quoteNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw ConversionError{};
    return v;
}

QString withoutSpaces(QString s)
{
    s.remove(u' ');
    return s;
}

} // namespace

DownloadDecision DecideDownload(bool correction, const QDate& start, const QDate& today,
                                bool weekendQuotes)
{
    if (correction)
        return DownloadDecision::Download;
    if (start > today)
        return DownloadDecision::UpToDate;
    if (weekendQuotes)
        return DownloadDecision::Download;
    // Nothing trades at the weekend: Saturday's and Sunday's data are Friday's.
    if (start.dayOfWeek() == Qt::Sunday && start == today.addDays(-1))
        return DownloadDecision::UpToDate;
    if (start.dayOfWeek() == Qt::Saturday && start == today)
        return DownloadDecision::UpToDate;
    return DownloadDecision::Download;
}

QString ProposedStartDate(qint32 lastDate, const QDate& today)
{
    const QDate last = DateNumberToDate(lastDate);
    if (!last.isValid())
        return {};
    // Month numbers only, as the original rule: more than a month back, fetch from the last day
    // again; else from the day after it.
    const QDate start = last.month() < today.month() - 1 ? last : last.addDays(1);
    return FormatLocaleDate(DateToDateNumber(start));
}

QDate QuoteDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (d.isValid())
        return d;
    for (const char* format : {"d-MMM-yy", "dd-MMM-yy", "d-MMM-yyyy", "yyyyMMdd"}) {
        d = QLocale::c().toDate(t, QString::fromLatin1(format));
        if (d.isValid()) {
            if (QString::fromLatin1(format).endsWith(QStringLiteral("-yy")) && d.year() < 1950)
                d = d.addYears(100); // two-digit years: 50..99 are the 1900s, 00..49 the 2000s
            return d;
        }
    }
    return ParseLocaleDate(t);
}

DownloadEngine::DownloadEngine(DownloadProgress& progress) : m_progress(progress) {}

DownloadEngine::~DownloadEngine() = default;

QuoteSourceOptions DownloadEngine::options() const
{
    return {source, historyUrl, quoteUrl, chartUrl};
}

void DownloadEngine::RunDownload()
{
    SharedValues& shared = Shared();
    shared.DownloadResults.clear();
    CompletedCount = UpToDateCount = NoDataCount = 0;
    cancelled = false;

    clsDailyQuotes daily;
    options().applyTo(daily);
    m_items = shared.DownloadList;
    m_lookahead = std::clamp(threads > 0 ? threads : shared.DownloadThreads, 1, 5);
    m_pool = std::make_unique<RequestPool>(m_lookahead);
    m_pool->setStop([this] { return m_progress.cancelRequested(); });
    m_expected.clear();
    daily.fetch = [this](const QUrl& url) { return m_pool->take(url); };

    const int n = int(m_items.size());
    int refusedInRow = 0;
    for (int i = 1; i <= n; ++i) {
        const DownloadItem& item = m_items[i - 1];
        m_progress.securityStarting(i, n, item.Symbol, CompletedCount, UpToDateCount, NoDataCount);
        const QDate today = Today();
        if (m_lookahead > 1)
            prefetchFrom(i - 1, daily, today);
        m_refused = false;
        const QString result = runOne(item, daily, today);
        shared.DownloadResults.append({item.Symbol, result});
        if (result == u"OK")
            ++CompletedCount;
        else if (result == u"Up to date")
            ++UpToDateCount;
        else
            ++NoDataCount;
        const QString done = QStringLiteral("%1 of %2 Completed. / ").arg(i).arg(n);
        m_progress.caption(done);
        m_progress.status(done);
        if (m_progress.cancelRequested()) {
            cancelled = true;
            break;
        }
        refusedInRow = m_refused ? refusedInRow + 1 : 0;
        if (refusedInRow >= 3 && i < n) {
            refusedInRow = 0;
            if (!pauseForService()) {
                cancelled = true;
                break;
            }
        }
    }
    m_pool.reset();
    if (cancelled)
        return;
    m_progress.caption(QStringLiteral("Download Completed. / "));
    m_progress.status(QStringLiteral("Download Progress."));
}

bool DownloadEngine::pauseForService()
{
    // Answers fetched ahead were refused as well: they are asked again after the pause.
    m_pool->keepOnly({});
    m_expected.clear();
    for (int left = Config::RateLimitPauseSeconds(); left > 0; --left) {
        m_progress.waiting(
            QStringLiteral("The quote service asks for a pause: going on in %1 seconds.").arg(left));
        QElapsedTimer second;
        second.start();
        while (second.elapsed() < 1000) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
            if (m_progress.cancelRequested())
                return false;
        }
    }
    m_progress.waiting(QString());
    return true;
}

QList<QUrl> DownloadEngine::expectedRequests(int index, clsDailyQuotes& daily, const QDate& today)
{
    const auto known = m_expected.constFind(index);
    if (known != m_expected.cend())
        return *known;
    QList<QUrl> urls;
    const DownloadItem& item = m_items[index];
    const QString symbol = withoutSpaces(item.Symbol);
    try {
        const Plan p = plan(
            item,
            [&] {
                ms::MetaStockReader reader;
                reader.OpenDirectory(item.Folder.trimmed().toStdString());
                reader.OpenSecurityBySymbol(symbol.toStdString());
                return reader.SecurityFirstDate();
            },
            today);
        if (!p.upToDate) {
            urls << daily.historyRequestUrl(symbol, p.from, today);
            if (Shared().DownloadCurrentQuote && !daily.useChart) {
                clsStockQuote quote;
                options().applyTo(quote);
                urls << quote.requestUrl(symbol);
            }
        }
    } catch (const ms::StoreError&) {
    } catch (const ConversionError&) {
    }
    m_expected.insert(index, urls);
    return urls;
}

void DownloadEngine::prefetchFrom(int index, clsDailyQuotes& daily, const QDate& today)
{
    // The requests of this security and the next few, in list order, as far as the pool takes them.
    QList<QUrl> wanted;
    const int end = std::min<int>(int(m_items.size()), index + m_lookahead);
    for (int j = index; j < end; ++j)
        wanted += expectedRequests(j, daily, today);
    m_expected.remove(index - 1);
    m_pool->keepOnly(wanted);
    for (const QUrl& url : wanted)
        if (!m_pool->prefetch(url))
            break;
}

DownloadEngine::Plan DownloadEngine::plan(const DownloadItem& item, const std::function<qint32()>& firstDate,
                                          const QDate& today) const
{
    const SharedValues& shared = Shared();
    Plan p;
    p.start = ParseLocaleDate(item.StartDate);
    if (!p.start.isValid()) {
        if (!item.StartDate.trimmed().isEmpty())
            throw ConversionError{};
        // No records yet: from the date it was created with, else the whole history.
        const QDate first = DateNumberToDate(firstDate());
        p.start = first.isValid() ? first : Config::DownloadHistoryStart();
    }
    if (DecideDownload(shared.DataCorrection, p.start, today, shared.DownloadWeekendQuotes != 0) ==
        DownloadDecision::UpToDate) {
        p.upToDate = true;
        return p;
    }
    p.from = p.start;
    if (shared.DataCorrection) {
        p.from = ParseLocaleDate(shared.DataCorrectionFrom);
        if (!p.from.isValid())
            throw ConversionError{};
    }
    return p;
}

// One security, start to end. Any failure gives "No Data" and leaves its files as they were: the
// writer is dropped without saving.
QString DownloadEngine::runOne(const DownloadItem& item, clsDailyQuotes& daily, const QDate& today)
{
    const SharedValues& shared = Shared();
    const QString symbol = withoutSpaces(item.Symbol);
    std::optional<ms::MetaStockWriter> writer;
    auto openSecurity = [&] {
        if (writer)
            return;
        writer.emplace();
        writer->OpenFolder(item.Folder.trimmed().toStdString());
        writer->OpenSecurityBySymbol(symbol.toStdString());
    };
    try {
        const Plan p = plan(
            item,
            [&] {
                openSecurity();
                return writer->SecurityFirstDate();
            },
            today);
        if (p.upToDate)
            return QStringLiteral("Up to date");

        m_progress.downloading(item.Symbol);
        openSecurity();
        daily.DownloadDailyQuotes(symbol, p.from, today);
        m_refused = daily.HttpStatus == 429;
        if (daily.DownloadStatus == 0) {
            const QuoteRecordList& records = shared.QuoteRecords;
            const int count = int(records.size());
            // Oldest last in the answer: add from the end, so days arrive in date order.
            for (int j = count; j >= 1; --j) {
                const QuoteRecord& r = records[j - 1];
                const QDate date = QuoteDate(r.Date);
                if (!date.isValid())
                    throw ConversionError{};
                const std::string key = dateKey(date);
                if (shared.DataCorrection && writer->RecordExists(key))
                    writer->DeleteRecord(key);
                writer->AddRecord(DateToDateNumber(date), 0, r.Open, r.High, r.Low, r.Close,
                                  double(r.Volume), 0);
                m_progress.records(count - j + 1, count);
            }
        }
        m_progress.records(0, 0);

        bool quoteStored = false;
        if (shared.DownloadCurrentQuote) {
            clsStockQuote quote;
            options().applyTo(quote); // the same source as the history
            quote.fetch = daily.fetch;
            bool fetched = true;
            if (daily.useChart) {
                // The same service: the history's answer holds the quote too.
                fetched = !daily.ChartAnswer.isEmpty();
                if (fetched)
                    quote.readChartAnswer(symbol, daily.ChartAnswer, today);
            } else {
                try {
                    quote.setSymbol(symbol);
                } catch (const HttpError& e) {
                    fetched = false; // no quote today, as when the service has none
                    m_refused = m_refused || e.status() == 429;
                }
            }
            if (fetched && quote.Opening() != u"N/A") {
                bool volumeOk = false;
                const double volume = QLocale().toDouble(quote.Volume(), &volumeOk);
                if (!volumeOk)
                    throw ConversionError{};
                const std::string key = dateKey(today);
                if (writer->RecordExists(key))
                    writer->DeleteRecord(key);
                writer->AddRecord(DateToDateNumber(today), 0, quoteNumber(quote.Opening()),
                                  quoteNumber(quote.DayHigh()), quoteNumber(quote.DayLow()),
                                  quoteNumber(quote.Quote()), volume, 0);
                quoteStored = true;
            }
        }
        writer->SaveSecurity();
        writer->CloseSecurity();
        writer->CloseFolder();

        if (quoteStored)
            return QStringLiteral("OK");
        if (p.start > today)
            return QStringLiteral("Up to date"); // correction mode only
        return daily.DownloadStatus == 0 ? QStringLiteral("OK") : QStringLiteral("No Data");
    } catch (const ms::StoreError&) {
    } catch (const ConversionError&) {
    }
    return QStringLiteral("No Data");
}
