#include "DownloadEngine.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"
#include "common/SettingsStore.h"
#include "common/SharedValues.h"
#include "quotes/HttpClient.h"
#include "quotes/clsDailyQuotes.h"
#include "quotes/clsStockQuote.h"
#include "store/MetaStockWriter.h"
#include "store/StoreError.h"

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

void DownloadEngine::RunDownload()
{
    SharedValues& shared = Shared();
    shared.DownloadResults.clear();
    CompletedCount = UpToDateCount = NoDataCount = 0;
    cancelled = false;

    clsDailyQuotes daily;
    if (!historyUrl.isEmpty())
        daily.baseUrl = historyUrl;
    if (!source.isEmpty())
        daily.useChart = source == u"chart";
    if (!chartUrl.isEmpty())
        daily.chartUrl = chartUrl;
    const DownloadItemList items = shared.DownloadList;
    const int n = int(items.size());
    for (int i = 1; i <= n; ++i) {
        const DownloadItem& item = items[i - 1];
        m_progress.securityStarting(i, n, item.Symbol, CompletedCount, UpToDateCount, NoDataCount);
        const QString result = runOne(item, daily, Today());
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
            return;
        }
    }
    m_progress.caption(QStringLiteral("Download Completed. / "));
    m_progress.status(QStringLiteral("Download Progress."));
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
        QDate start = ParseLocaleDate(item.StartDate);
        if (!start.isValid()) {
            if (!item.StartDate.trimmed().isEmpty())
                throw ConversionError{};
            // No records yet: from the date it was created with, else the whole history.
            openSecurity();
            const QDate first = DateNumberToDate(writer->SecurityFirstDate());
            start = first.isValid() ? first : Config::DownloadHistoryStart();
        }
        if (DecideDownload(shared.DataCorrection, start, today, shared.DownloadWeekendQuotes != 0) ==
            DownloadDecision::UpToDate)
            return QStringLiteral("Up to date");

        m_progress.downloading(item.Symbol);
        openSecurity();
        QDate from = start;
        if (shared.DataCorrection) {
            from = ParseLocaleDate(shared.DataCorrectionFrom);
            if (!from.isValid())
                throw ConversionError{};
        }
        daily.DownloadDailyQuotes(symbol, from, today);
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
            if (!quoteUrl.isEmpty())
                quote.baseUrl = quoteUrl;
            bool fetched = true;
            try {
                quote.setSymbol(symbol);
            } catch (const HttpError&) {
                fetched = false; // no quote today, as when the service has none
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
        if (start > today)
            return QStringLiteral("Up to date"); // correction mode only
        return daily.DownloadStatus == 0 ? QStringLiteral("OK") : QStringLiteral("No Data");
    } catch (const ms::StoreError&) {
    } catch (const ConversionError&) {
    }
    return QStringLiteral("No Data");
}
