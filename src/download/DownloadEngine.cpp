// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadEngine.h"

#include "SplitAdjust.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/QuoteRecord.h"
#include "doctor/DataDoctor.h"
#include "quotes/ChartQuotes.h"
#include "quotes/HttpClient.h"
#include "quotes/QuoteSource.h"
#include "quotes/QuoteSources.h"
#include "quotes/RequestPool.h"
#include "store/MetaStockReader.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

std::string dateKey(const QDate& d)
{
    return d.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// A price of the current quote as a number that can be stored; none for "N/A" and the like.
std::optional<double> quotePrice(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && storablePrice(v) ? std::optional<double>(v) : std::nullopt;
}

// One name per folder, so "/data/us" and "/data/us/" share a writer (a second would wait for the
// first).
QString folderKey(const QString& folder)
{
    const QString t = folder.trimmed();
    return t.isEmpty() ? t : QDir::cleanPath(t);
}

QString withoutSpaces(QString s)
{
    s.remove(u' ');
    return s;
}

Reason storeRefused(const ms::StoreError& e)
{
    return {Reason::StoreRefused, 0, {}, QString::fromStdString(e.what()), {}};
}

SecurityResult result(const RunItem& item, Outcome outcome, Reason reason = {})
{
    SecurityResult r;
    r.item = item;
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
}

Reason splitReason(const SplitAdjust::Result& split)
{
    using SplitAdjust::Outcome;
    const Reason::Kind kind = split.outcome == Outcome::Adjust     ? Reason::SplitAdjusted
                              : split.outcome == Outcome::Mismatch ? Reason::PricesDiffer
                                                                   : Reason::SplitNotAdjusted;
    return split.reason.isEmpty() ? Reason{} : Reason{kind, 0, {}, split.reason, {}};
}

// Why the bars an answer adds must not be stored ("close 100x the day before"), "" when they
// may: judged against the stored history, which a split being adjusted for no longer matches,
// so then only each bar by itself.
QString suspectBars(const std::vector<ms::Record>& stored, const QuoteRecordList& records,
                    const QDate& overlap, bool adjusted, const std::optional<QuoteRecord>& today)
{
    std::vector<PriceBar> held, fresh;
    if (!adjusted) {
        held.reserve(stored.size());
        for (const ms::Record& r : stored)
            held.push_back({r.date, r.open, r.high, r.low, r.close, r.volume});
    }
    // Oldest last in the answer.
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (!overlap.isValid() || it->date > overlap || adjusted)
            fresh.push_back({dateToDateNumber(it->date), it->open, it->high, it->low, it->close,
                             double(it->volume)});
    if (today && (fresh.empty() || fresh.back().date < dateToDateNumber(today->date)))
        fresh.push_back(
            {dateToDateNumber(today->date), today->open, today->high, today->low, today->close, 0});
    return DataDoctor::suspectBars(held, fresh);
}

} // namespace

DownloadDecision decideDownload(bool correction, const QDate& start, const QDate& today,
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

QDate proposedStart(qint32 lastDate, const QDate& today)
{
    const QDate last = dateNumberToDate(lastDate);
    if (!last.isValid())
        return {};
    // Month numbers only, as the original rule: more than a month back, fetch from the last day
    // again; else from the day after it.
    return last.month() < today.month() - 1 ? last : last.addDays(1);
}

QString proposedStartDate(qint32 lastDate, const QDate& today)
{
    const QDate start = proposedStart(lastDate, today);
    return start.isValid() ? formatLocaleDate(dateToDateNumber(start)) : QString();
}

DownloadEngine::DownloadEngine(DownloadProgress& progress) : m_progress(progress) {}

DownloadEngine::~DownloadEngine() = default;

bool DownloadEngine::stopNow() const
{
    return m_progress.abortRequested();
}

RunResult DownloadEngine::run(const DownloadRun& runValue)
{
    m_run = &runValue;
    RunResult out;
    completedCount = upToDateCount = noDataCount = 0;
    cancelled = false;
    m_writers.clear();
    m_indexReaders.clear();
    m_refusedFolders.clear();

    m_lookahead = std::clamp(runValue.threads, 1, 5);
    m_pool = std::make_unique<RequestPool>(m_lookahead, runValue.services.http);
    m_pool->setStop([this] { return m_progress.cancelRequested() || stopNow(); },
                    [this] { return stopNow(); });
    m_expected.clear();
    m_sources.clear();
    m_skippedSources.clear();
    m_skipReasons.clear();
    m_notes.clear();
    m_blocked = 0;
    m_budgets.clear();
    m_budgetWaitedUntil = {};
    for (const QString& name : runValue.sourceNames()) {
        std::unique_ptr<QuoteSource> source = QuoteSources::create(name, runValue.services);
        if (!source)
            continue;
        m_budgets.insert(name,
                         runValue.budgets.value(name, RequestBudget(name, source->info().limits)));
        const QuoteSource* asking = source.get();
        source->setFetch([this, name, asking](const QUrl& url, const HttpHeaders& headers) {
            return budgetedTake(name, url, headers, asking->requestProfile());
        });
        m_sources.push_back(std::move(source));
    }

    m_marketDays = {};
    fetchMarketDays(Clock::today());

    const QList<RunItem>& items = runValue.items;
    const int n = int(items.size());
    // Each folder's writer is closed after its last security.
    QHash<QString, int> lastOfFolder;
    for (int i = 0; i < n; ++i)
        lastOfFolder[folderKey(items[i].folder)] = i;

    int refusedInRow = 0;
    int limitedInRow = 0;
    int i = 0;
    for (; i < n; ++i) {
        const RunItem& item = items[i];
        m_progress.securityStarting(i + 1, n, item.symbol, completedCount, upToDateCount,
                                    noDataCount);
        const QDate today = Clock::today();
        if (m_lookahead > 1 && firstSource())
            prefetchFrom(i, *firstSource(), today);
        m_rateLimitedNow = false;
        SecurityResult r = runOne(item, today);
        if (lastOfFolder.value(folderKey(item.folder)) == i)
            closeWriter(folderKey(item.folder));
        if (r.outcome == Outcome::Ok)
            ++completedCount;
        else if (r.outcome == Outcome::UpToDate)
            ++upToDateCount;
        else
            ++noDataCount;
        const bool refused = r.reason.kind == Reason::RateLimited;
        const bool interrupted = r.reason.kind == Reason::Cancelled;
        out.results.append(r);
        m_progress.finished(i + 1, n, r);
        const QString done = QStringLiteral("%1 of %2 Completed. / ").arg(i + 1).arg(n);
        m_progress.caption(done);
        m_progress.status(done);
        if (interrupted || m_progress.cancelRequested() || stopNow()) {
            cancelled = true;
            ++i;
            break;
        }
        refusedInRow = refused ? refusedInRow + 1 : 0;
        // A wave: three in a row refused by some source, even when another one delivered.
        limitedInRow = m_rateLimitedNow ? limitedInRow + 1 : 0;
        if (limitedInRow >= 3)
            out.refusalWave = true;
        if (refusedInRow >= 3 && i + 1 < n) {
            refusedInRow = 0;
            if (!pauseForService()) {
                cancelled = true;
                ++i;
                break;
            }
        }
    }
    // Whatever stays open holds nothing unsaved: each security is saved when it is done.
    for (auto& [folder, writer] : m_writers) {
        try {
            writer->CloseFolder();
        } catch (const ms::StoreError&) {
        }
    }
    m_indexReaders.clear();
    m_writers.clear();
    out.refusals = m_pool->refusedCount() + m_blocked;
    out.notes = m_notes;
    out.budgets = m_budgets;
    m_pool.reset();
    m_sources.clear();
    for (; i < n; ++i) {
        out.results.append(result(items[i], Outcome::Skipped, {Reason::Cancelled, 0, {}, {}, {}}));
        ++out.notRun;
    }
    out.cancelled = cancelled;
    m_run = nullptr;
    if (cancelled)
        return out;
    m_progress.caption(QStringLiteral("Download Completed. / "));
    m_progress.status(QStringLiteral("Download Progress."));
    return out;
}

QDateTime DownloadEngine::budgetNow() const
{
    const QDateTime now = Clock::now();
    return m_budgetWaitedUntil.isValid() && m_budgetWaitedUntil > now ? m_budgetWaitedUntil : now;
}

QString DownloadEngine::budgetedTake(const QString& source, const QUrl& url,
                                     const HttpHeaders& headers, HttpProfile profile)
{
    if (!m_pool->holds(url)) {
        RequestBudget& budget = m_budgets[source];
        for (;;) {
            const QDateTime now = budgetNow();
            const std::optional<RequestBudget::Span> spent = budget.spentSpan(m_symbolInHand, now);
            if (!spent) {
                budget.record(m_symbolInHand, now);
                break;
            }
            if (*spent != RequestBudget::Minute)
                throw BudgetSpentError(budget.spentText(*spent, now), url.host());
            // A minute's limit is a pace, not a refusal: the next minute is never far.
            const QDateTime turn = budget.refills(*spent, now);
            if (!waitForBudget(turn, QStringLiteral("%1: waiting until %2 UTC.")
                                         .arg(budget.spentText(*spent, now).section(u',', 0, 0),
                                              turn.toString(QStringLiteral("HH:mm")))))
                throw HttpError(QStringLiteral("cancelled"), 0, HttpError::Cancelled,
                                QStringLiteral("cancelled"), url.host());
            m_budgetWaitedUntil = turn;
        }
    }
    return m_pool->take(url, headers, profile);
}

bool DownloadEngine::waitForBudget(const QDateTime& until, const QString& text)
{
    m_progress.waiting(text);
    QElapsedTimer waited;
    waited.start();
    const int wait = Clock::scaledMs(budgetNow().msecsTo(until));
    while (waited.elapsed() < wait) {
        QEventLoop loop;
        QTimer::singleShot(std::clamp<qint64>(wait - waited.elapsed(), 1, 50), &loop,
                           &QEventLoop::quit);
        loop.exec();
        if (m_progress.cancelRequested() || stopNow())
            return false;
    }
    m_progress.waiting(QString());
    return true;
}

bool DownloadEngine::pauseForService()
{
    // Answers fetched ahead were refused as well: they are asked again after the pause.
    m_pool->keepOnly({});
    m_expected.clear();
    for (int left = m_run->rateLimitPauseSeconds; left > 0; --left) {
        m_progress.waiting(
            QStringLiteral("The quote service asks for a pause: going on in %1 seconds.")
                .arg(left));
        QElapsedTimer second;
        second.start();
        const int oneSecond = Clock::scaledMs(1000);
        do {
            QEventLoop loop;
            QTimer::singleShot(std::min(50, oneSecond), &loop, &QEventLoop::quit);
            loop.exec();
            if (m_progress.cancelRequested() || stopNow())
                return false;
        } while (second.elapsed() < oneSecond);
    }
    m_progress.waiting(QString());
    return true;
}

ms::MetaStockWriter& DownloadEngine::writerFor(const QString& folder)
{
    const auto refused = m_refusedFolders.constFind(folder);
    if (refused != m_refusedFolders.cend())
        throw ms::StoreError(refused->toStdString());
    std::unique_ptr<ms::MetaStockWriter>& writer = m_writers[folder];
    if (!writer) {
        auto opened = std::make_unique<ms::MetaStockWriter>();
        try {
            opened->OpenFolder(folder.toStdString());
        } catch (const ms::StoreError& e) {
            // Not asked again for the folder's other securities (a busy folder would make each
            // wait).
            m_refusedFolders.insert(folder, QString::fromStdString(e.what()));
            m_writers.erase(folder);
            throw;
        }
        writer = std::move(opened);
    }
    return *writer;
}

std::pair<qint32, qint32> DownloadEngine::indexDates(const QString& folder, const QString& symbol)
{
    // One reading of each folder's index for all of its securities: planning ahead must not cost
    // a pass over the folder per security. Dates this run writes meanwhile are not seen here; a
    // request worked out from an older date is simply asked again.
    std::unique_ptr<ms::MetaStockReader>& reader = m_indexReaders[folderKey(folder)];
    if (!reader) {
        auto opened = std::make_unique<ms::MetaStockReader>();
        opened->OpenDirectory(folder.trimmed().toStdString());
        reader = std::move(opened);
    }
    reader->SelectSecurityBySymbol(symbol.toStdString());
    return {reader->SecurityLastDate(), reader->SecurityFirstDate()};
}

QDate DownloadEngine::storedDayBefore(const QString& folder, const QString& symbol,
                                      const QDate& day)
{
    // Usually the last stored day itself, from the index; the records are read only when the
    // days asked for reach back into them (a correction run).
    const QDate last = dateNumberToDate(indexDates(folder, symbol).first);
    if (!last.isValid() || last < day)
        return last;
    ms::MetaStockReader& reader = *m_indexReaders[folderKey(folder)];
    reader.OpenSecurityBySymbol(symbol.toStdString());
    QDate before;
    while (reader.MoreRecords() > 0) {
        reader.NextRecord();
        const QDate d = dateNumberToDate(reader.RecordDate());
        if (!(d < day))
            break;
        before = d;
    }
    reader.CloseCurrentSecurity();
    return before;
}

std::vector<ms::Record> DownloadEngine::storedRecords(const QString& folder, const QString& symbol)
{
    indexDates(folder, symbol); // opens the folder's reader
    ms::MetaStockReader& reader = *m_indexReaders[folderKey(folder)];
    reader.OpenSecurityBySymbol(symbol.toStdString());
    std::vector<ms::Record> records;
    records.reserve(std::size_t(std::max(0, reader.RecordCount())));
    while (reader.MoreRecords() > 0) {
        reader.NextRecord();
        records.push_back(reader.CurrentRecord());
    }
    reader.CloseCurrentSecurity();
    return records;
}

void DownloadEngine::dropWriter(const QString& folder)
{
    // Destroyed without saving: what the failed security changed in memory goes with it.
    m_writers.erase(folder);
}

void DownloadEngine::closeWriter(const QString& folder)
{
    const auto it = m_writers.find(folder);
    if (it == m_writers.end())
        return;
    try {
        it->second->CloseFolder();
    } catch (const ms::StoreError&) {
    }
    m_writers.erase(it);
}

QList<QUrl> DownloadEngine::expectedRequests(int index, QuoteSource& source, const QDate& today)
{
    const auto known = m_expected.constFind(index);
    if (known != m_expected.cend())
        return *known;
    QList<QUrl> urls;
    const RunItem& item = m_run->items[index];
    const QString symbol = withoutSpaces(item.symbol);
    if (!symbol.isEmpty() && !m_refusedFolders.contains(folderKey(item.folder))) {
        try {
            const Plan p = planFor(
                item, [&] { return indexDates(item.folder, symbol); },
                [&](const QDate& day) { return storedDayBefore(item.folder, symbol, day); }, today);
            const bool filled =
                !m_marketDays.isEmpty() &&
                m_marketDays.history(symbol, marketDaysFor(p, symbol, today)).has_value();
            if (!p.upToDate && p.from.isValid() && !filled) {
                urls << source.historyRequest(symbol, p.from, today);
                if (m_run->currentQuote)
                    if (const std::optional<QUrl> quote = source.quoteRequest(symbol))
                        urls << *quote;
            }
        } catch (const ms::StoreError&) {
        }
    }
    m_expected.insert(index, urls);
    return urls;
}

void DownloadEngine::prefetchFrom(int index, QuoteSource& source, const QDate& today)
{
    // The requests of this security and the next few, in list order, as far as the pool and the
    // source's budget take them.
    QList<QUrl> wanted;
    QStringList symbols; // the security each is for
    const int end = std::min<int>(int(m_run->items.size()), index + m_lookahead);
    for (int j = index; j < end; ++j) {
        const QList<QUrl> urls = expectedRequests(j, source, today);
        wanted += urls;
        for (qsizetype k = 0; k < urls.size(); ++k)
            symbols << withoutSpaces(m_run->items[j].symbol);
    }
    m_expected.remove(index - 1);
    m_pool->keepOnly(wanted);
    RequestBudget& budget = m_budgets[source.name()];
    for (qsizetype k = 0; k < wanted.size(); ++k) {
        const bool held = m_pool->holds(wanted[k]);
        const QDateTime now = budgetNow();
        if (!held && budget.spentSpan(symbols[k], now))
            break;
        if (!m_pool->prefetch(wanted[k], source.requestHeaders(), source.requestProfile()))
            break;
        if (!held)
            budget.record(symbols[k], now);
    }
}

DownloadEngine::Plan DownloadEngine::planFor(
    const RunItem& item, const std::function<std::pair<qint32, qint32>()>& dates,
    const std::function<QDate(const QDate&)>& storedBefore, const QDate& today) const
{
    Plan p;
    p.start = item.start;
    if (!p.start.isValid()) {
        // Worked out from the security: after its last day, else from the date it was created
        // with, else the whole history.
        const auto [last, first] = dates();
        p.start = proposedStart(last, today);
        if (!p.start.isValid())
            p.start = dateNumberToDate(first);
        if (!p.start.isValid())
            p.start = m_run->historyStart;
    }
    if (decideDownload(m_run->correction, p.start, today, m_run->weekendQuotes) ==
        DownloadDecision::UpToDate) {
        p.upToDate = true;
        return p;
    }
    p.from = m_run->correction ? m_run->correctFrom : p.start;
    // Asked from the last stored day before the days wanted: the answer repeats it, and its
    // served close shows whether the stored history still joins the served one.
    p.overlap = storedBefore(p.from);
    if (p.overlap.isValid())
        p.from = p.overlap;
    return p;
}

RunPlan DownloadEngine::plan(const DownloadRun& runValue)
{
    m_run = &runValue;
    RunPlan out;
    const QDate today = Clock::today();
    m_sources.clear();
    m_skippedSources.clear();
    for (const QString& name : runValue.sourceNames())
        if (std::unique_ptr<QuoteSource> s = QuoteSources::create(name, runValue.services))
            m_sources.push_back(std::move(s));
    if (m_sources.empty()) {
        m_run = nullptr;
        return out;
    }
    QuoteSource* const source = m_sources.front().get();
    QuoteSource* const bulk = marketDaySource();
    for (const RunItem& item : runValue.items) {
        PlannedItem planned{item, Outcome::Ok, {}, {}, {}, {}, {}};
        const QString symbol = withoutSpaces(item.symbol);
        if (symbol.isEmpty()) {
            planned.outcome = Outcome::Skipped;
            planned.reason.kind = Reason::NoSymbol;
            out.items.append(planned);
            continue;
        }
        try {
            // From the records, as the run itself works it out: other programs leave index
            // dates that are not those of the data.
            std::optional<std::vector<ms::Record>> stored;
            auto records = [&]() -> const std::vector<ms::Record>& {
                if (!stored)
                    stored = storedRecords(item.folder, symbol);
                return *stored;
            };
            const Plan p = planFor(
                item,
                [&] {
                    const std::vector<ms::Record>& held = records();
                    return std::pair<qint32, qint32>(held.empty() ? 0 : held.back().date,
                                                     indexDates(item.folder, symbol).second);
                },
                [&](const QDate& day) { return SplitAdjust::overlapDay(records(), day); }, today);
            const QList<QDate> marketDays = marketDaysFor(p, symbol, today);
            if (p.upToDate) {
                planned.outcome = Outcome::UpToDate;
            } else if (!marketDays.isEmpty()) {
                planned.from = p.from;
                planned.to = today;
                planned.fromMarketDays = true;
                for (const QDate& day : marketDays)
                    if (const std::optional<QUrl> url = bulk->marketDayRequest(day);
                        url && !out.marketDayRequests.contains(*url))
                        out.marketDayRequests << *url;
            } else {
                // The first source that asks for the security at all: the one the run asks.
                QuoteSource* asked = source;
                for (const auto& s : m_sources)
                    if (s->serves(symbol)) {
                        asked = s.get();
                        break;
                    }
                planned.from = p.from;
                planned.to = today;
                planned.source = asked->name();
                planned.requests << asked->historyRequest(symbol, p.from, today);
                if (runValue.currentQuote)
                    if (const std::optional<QUrl> quote = asked->quoteRequest(symbol))
                        planned.requests << *quote;
            }
        } catch (const ms::StoreError& e) {
            planned.outcome = Outcome::Failed;
            planned.reason = storeRefused(e);
        }
        out.items.append(planned);
    }
    std::sort(out.marketDayRequests.begin(), out.marketDayRequests.end());
    if (bulk && !out.marketDayRequests.isEmpty())
        out.marketDaySource = bulk->name();
    m_sources.clear();
    m_run = nullptr;
    return out;
}

QHash<QString, PlannedRequests> plannedRequests(const RunPlan& plan)
{
    QHash<QString, PlannedRequests> out;
    for (const PlannedItem& p : plan.items) {
        if (p.requests.isEmpty())
            continue;
        PlannedRequests& of = out[p.source];
        of.requests += int(p.requests.size());
        of.symbols.insert(withoutSpaces(p.item.symbol));
    }
    // A whole market day is asked for no one symbol.
    if (!plan.marketDaySource.isEmpty())
        out[plan.marketDaySource].requests += int(plan.marketDayRequests.size());
    return out;
}

void DownloadEngine::skipSource(QuoteSource& source, const FetchFailure& why)
{
    if (m_skippedSources.contains(source.name()))
        return;
    m_skippedSources << source.name();
    m_skipReasons.append(why);
    const QString note = QStringLiteral("%1 skipped for the rest of the run: %2")
                             .arg(source.name(), Reason::from(why).text());
    m_notes << note;
    m_progress.note(note);
}

QuoteSource* DownloadEngine::marketDaySource() const
{
    if (m_run->correction || m_run->currentQuote || m_run->bulkDays <= 0)
        return nullptr;
    for (const auto& source : m_sources)
        if (source->info().servesWholeMarketDays)
            return m_skippedSources.contains(source->name()) ? nullptr : source.get();
    return nullptr;
}

QList<QDate> DownloadEngine::marketDaysFor(const Plan& p, const QString& symbol,
                                           const QDate& today) const
{
    // A new security (nothing stored to join) and one of another market are asked for alone.
    const QuoteSource* source = marketDaySource();
    if (!source || p.upToDate || !p.overlap.isValid() || !source->servesMarketDayOf(symbol))
        return {};
    return MarketDays::daysWanted(p.overlap, today, m_run->weekendQuotes, m_run->bulkDays);
}

QList<QDate> DownloadEngine::marketDaysWanted(const QDate& today)
{
    QList<QDate> wanted;
    if (!marketDaySource())
        return wanted;
    for (const RunItem& item : m_run->items) {
        const QString symbol = withoutSpaces(item.symbol);
        if (symbol.isEmpty() || m_refusedFolders.contains(folderKey(item.folder)))
            continue;
        try {
            const Plan p = planFor(
                item, [&] { return indexDates(item.folder, symbol); },
                [&](const QDate& day) { return storedDayBefore(item.folder, symbol, day); }, today);
            for (const QDate& day : marketDaysFor(p, symbol, today))
                if (!wanted.contains(day))
                    wanted << day;
        } catch (const ms::StoreError&) {
            // The security is refused when its turn comes, with the store's reason.
        }
    }
    std::sort(wanted.begin(), wanted.end());
    return wanted;
}

void DownloadEngine::fetchMarketDays(const QDate& today)
{
    const QList<QDate> days = marketDaysWanted(today);
    QuoteSource* source = marketDaySource();
    // A whole market day's request costs no symbol of a budget's month.
    m_symbolInHand.clear();
    for (const QDate& day : days) {
        if (m_progress.cancelRequested() || stopNow())
            return;
        const QString dayText = day.toString(Qt::ISODate);
        m_progress.status(QStringLiteral("Asking %1 for every security's bars of %2.")
                              .arg(source->name(), dayText));
        MarketDay answer = source->marketDay(day);
        const FetchFailure& f = answer.failure;
        if (f.kind == FetchFailure::Cancelled)
            return;
        if (f.endsTheSource()) {
            skipSource(*source, f);
            return;
        }
        QString note;
        if (f.kind == FetchFailure::NoRows)
            note = QStringLiteral("%1 has no bars of %2: the market was shut, or the day is not "
                                  "out yet")
                       .arg(source->name(), dayText);
        else if (f.failed())
            note = QStringLiteral("%1's market day %2 was not taken (%3): its securities are "
                                  "asked for one by one")
                       .arg(source->name(), dayText, Reason::from(f).text());
        if (!note.isEmpty()) {
            m_notes << note;
            m_progress.note(note);
        }
        m_marketDays.add(answer);
        // The securities that need a failed day are asked alone, and nearly all need every
        // day: the rest are not asked for, which keeps the source's requests for them.
        if (f.failed() && f.kind != FetchFailure::NoRows) {
            if (f.kind == FetchFailure::Blocked)
                ++m_blocked;
            return;
        }
    }
}

QuoteSource* DownloadEngine::firstSource() const
{
    for (const auto& source : m_sources)
        if (!m_skippedSources.contains(source->name()))
            return source.get();
    return nullptr;
}

QuoteSource* DownloadEngine::fetchHistory(const QString& symbol, const QDate& from,
                                          const QDate& today, QuoteHistory& history,
                                          QStringList& also, bool& rateLimited)
{
    history = {};
    FetchFailure& failure = history.failure;
    bool kept = false;
    // Every request until the next security's is this one's, the current quote's included.
    m_symbolInHand = symbol;
    for (const auto& source : m_sources) {
        if (m_skippedSources.contains(source->name()))
            continue;
        QuoteHistory answer = source->history(symbol, from, today);
        const FetchFailure f = answer.failure;
        if (!f.failed() || f.kind == FetchFailure::NoRows) {
            // A sound answer; a source's "no new day" is an answer too.
            history = std::move(answer);
            also.clear();
            return source.get();
        }
        // What was asked ahead was worked out for a host or source that just failed.
        m_expected.clear();
        if (f.kind == FetchFailure::Cancelled) {
            failure = f;
            return nullptr;
        }
        if (f.kind == FetchFailure::RateLimited)
            rateLimited = true;
        if (f.kind == FetchFailure::Blocked)
            ++m_blocked;
        if (f.endsTheSource())
            skipSource(*source, f); // refused once, refused for every security
        // The first source's reason is kept: a later one not knowing the symbol (another
        // exchange's) is not why the security went without. A missing key or a spent budget is
        // said once above; a source that does not serve the security's market never asked, so
        // the next one's reason is the one that tells.
        const bool keyOnly = failure.endsTheSource();
        const bool unasked = failure.unserved && !f.unserved && !f.endsTheSource();
        if (!kept || unasked || (keyOnly && !f.endsTheSource())) {
            if (kept && keyOnly)
                also.clear();
            failure = f;
            kept = true;
        } else if (!f.endsTheSource()) { // that one is said once, in the note
            also << source->name() + QStringLiteral(": ") + Reason::from(f).text();
        }
        if (!f.worthAnotherSource())
            break;
    }
    history.records.clear();
    history.events = {};
    return nullptr;
}

// One security, start to end. It is written only once its history (and quote) have arrived, and
// a store failure drops the folder's writer unsaved: the security's files stay as they were.
SecurityResult DownloadEngine::runOne(const RunItem& item, const QDate& today)
{
    const QString symbol = withoutSpaces(item.symbol);
    const QString folder = folderKey(item.folder);
    if (symbol.isEmpty())
        return result(item, Outcome::Skipped, {Reason::NoSymbol, 0, {}, {}, {}});
    if (m_run->correction && !m_run->correctFrom.isValid())
        return result(item, Outcome::Failed,
                      {Reason::BadAnswer, 0, {}, QStringLiteral("no valid correction date"), {}});

    ms::MetaStockWriter* writer = nullptr;
    auto openSecurity = [&] {
        if (writer)
            return;
        ms::MetaStockWriter& w = writerFor(folder);
        try {
            w.OpenSecurityBySymbol(symbol.toStdString());
        } catch (const ms::StoreError&) {
            dropWriter(folder);
            throw;
        }
        writer = &w;
    };
    try {
        const Plan p = planFor(
            item,
            [&] {
                openSecurity();
                const auto& held = writer->records();
                return std::pair<qint32, qint32>(held.empty() ? 0 : held.back().date,
                                                 writer->SecurityFirstDate());
            },
            [&](const QDate& day) {
                openSecurity();
                return SplitAdjust::overlapDay(writer->records(), day);
            },
            today);
        if (p.upToDate)
            return result(item, Outcome::UpToDate);

        m_progress.downloading(item.symbol);
        openSecurity();
        QuoteHistory history;
        QStringList also;
        QuoteSource* used = nullptr;
        bool fromMarketDays = false;
        if (const std::optional<QuoteRecordList> bars =
                m_marketDays.isEmpty()
                    ? std::nullopt
                    : m_marketDays.history(symbol, marketDaysFor(p, symbol, today))) {
            // Taken only when the stored day before joins the served one. The days come adjusted
            // for the splits since: a split after the stored day shows as a difference, which
            // is for the security's own history, which lists its splits.
            const double close = bars->constLast().close;
            const SplitAdjust::Result joined = SplitAdjust::check(
                {writer->records(), p.overlap, close, {}, close < 1 ? 4 : 2, false, {}});
            if (joined.outcome == SplitAdjust::Outcome::Equal) {
                history.records = *bars;
                used = marketDaySource();
                fromMarketDays = true;
            }
        }
        if (!fromMarketDays)
            used = fetchHistory(symbol, p.from, today, history, also, m_rateLimitedNow);
        const QuoteRecordList& records = history.records;
        const FetchFailure& failure = history.failure;
        if (failure.kind == FetchFailure::Cancelled)
            return result(item, Outcome::Skipped, Reason::from(failure));
        const QString via = fromMarketDays ? used->name() + QStringLiteral(" (market day)")
                            : used && used != m_sources.front().get() ? used->name()
                                                                      : QString();
        if (!used && !failure.failed()) {
            // Every source is left out: none has a usable key (said once, in a note).
            return result(item, Outcome::Failed, Reason::from(m_skipReasons.value(0)));
        }
        if (!used && !firstSource()) {
            Reason why = Reason::from(failure);
            why.also = also;
            return result(item, Outcome::Failed, why);
        }
        // Without a sound answer the current quote still comes from the first source asked.
        QuoteSource& source = used ? *used : *firstSource();

        // Today's record from the current quote, when every figure of it can be stored.
        struct TodayRecord
        {
            double open, high, low, close, volume;
        };
        std::optional<TodayRecord> todayRecord;
        if (m_run->currentQuote) {
            // From the same source as the history.
            const CurrentQuoteAnswer answer = source.currentQuote(symbol, today);
            if (answer.failure.kind == FetchFailure::Cancelled)
                return result(item, Outcome::Skipped, {Reason::Cancelled, 0, {}, {}, {}});
            if (answer.quote && answer.quote->opening() != u"N/A") {
                const StockQuote& quote = *answer.quote;
                bool volumeOk = false;
                const double volume = QLocale().toDouble(quote.volume(), &volumeOk);
                const auto open = quotePrice(quote.opening()), high = quotePrice(quote.dayHigh()),
                           low = quotePrice(quote.dayLow()), close = quotePrice(quote.quote());
                // A quote with a figure missing, or one the windows would refuse as a day's bar
                // (its open or close outside its low to high), gives no record for today; the
                // history stays.
                if (volumeOk && storableVolume(volume) && open && high && low && close &&
                    quoteRecordProblem({today, *open, *high, *low, *close, qint64(volume)})
                        .isEmpty())
                    todayRecord = TodayRecord{*open, *high, *low, *close, volume};
            }
        }
        if (stopNow())
            return result(item, Outcome::Skipped, {Reason::Cancelled, 0, {}, {}, {}});

        // Everything is here: write it. First the repeated stored day: when a split explains
        // how its served close differs, the history before it is adjusted in the same commit.
        SplitAdjust::Result split;
        if (p.overlap.isValid() && !records.isEmpty()) {
            std::optional<double> served;
            for (const QuoteRecord& r : records)
                if (r.date == p.overlap)
                    served = r.close;
            // A source that lists no events: a difference is reported, never adjusted.
            const ChartQuotes::Events& events = history.events;
            split = SplitAdjust::check({writer->records(), p.overlap, served, events.splits,
                                        events.decimals, m_run->adjustForSplits, events.notListed});
        }
        const bool adjusted = split.outcome == SplitAdjust::Outcome::Adjust;
        const QString suspect = suspectBars(
            writer->records(), records, p.overlap, adjusted,
            todayRecord ? std::optional<QuoteRecord>(QuoteRecord{
                              today, todayRecord->open, todayRecord->high, todayRecord->low,
                              todayRecord->close, qint64(todayRecord->volume)})
                        : std::nullopt);
        Reason warning;
        if (!suspect.isEmpty()) {
            warning = {Reason::Suspect, 0, {}, suspect, {}};
            // Nothing of the answer is stored: the security stays as it was.
            if (m_run->guardSuspectBars)
                return result(item, Outcome::Failed, warning);
        }
        SplitAdjust::apply(*writer, p.overlap, split);
        const int count = int(records.size());
        int written = 0;
        // Oldest last in the answer: add from the end, so days arrive in date order.
        for (int j = count; j >= 1; --j) {
            const QuoteRecord& r = records[j - 1];
            // The repeated day is only taken over when the history was adjusted to join it.
            if (p.overlap.isValid() && r.date <= p.overlap && !adjusted)
                continue;
            ++written;
            const std::string key = dateKey(r.date);
            if (m_run->correction && writer->RecordExists(key))
                writer->DeleteRecord(key);
            writer->AddRecord(dateToDateNumber(r.date), 0, r.open, r.high, r.low, r.close,
                              double(r.volume), 0);
            m_progress.records(count - j + 1, count);
        }
        m_progress.records(0, 0);
        if (todayRecord) {
            const std::string key = dateKey(today);
            if (writer->RecordExists(key))
                writer->DeleteRecord(key);
            writer->AddRecord(dateToDateNumber(today), 0, todayRecord->open, todayRecord->high,
                              todayRecord->low, todayRecord->close, todayRecord->volume, 0);
        }
        writer->SaveSecurity();
        writer->CloseSecurity();

        // A split's note comes first; a suspect bar stored by choice is said when there is none.
        Reason note = splitReason(split);
        SecurityResult r = result(item, Outcome::Ok, note.kind == Reason::None ? warning : note);
        r.via = via;
        r.records = written + (todayRecord ? 1 : 0);
        r.quoteStored = todayRecord.has_value();
        if (todayRecord)
            return r;
        if (failure.failed() && failure.kind != FetchFailure::NoRows) {
            r.outcome = Outcome::Failed;
            r.reason = Reason::from(failure);
            r.reason.also = also;
            return r;
        }
        // An answer that only repeats the stored day had nothing new.
        const bool nothingNew = p.overlap.isValid() && written == 0 && !adjusted;
        if (p.start > today)
            r.outcome = Outcome::UpToDate; // correction mode only
        else if (failure.kind == FetchFailure::NoRows || nothingNew)
            r.outcome = Outcome::NoData;
        return r;
    } catch (const ms::StoreError& e) {
        dropWriter(folder);
        // A folder with damaged index files refuses every write: its other securities are not
        // fetched for nothing. A damaged data file refuses only its own security.
        if (dynamic_cast<const ms::FolderDamagedError*>(&e))
            m_refusedFolders.insert(folder, QString::fromStdString(e.what()));
        return result(item, Outcome::Failed, storeRefused(e));
    }
}
