// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/RequestBudget.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// The per-user settings store: text values addressed by application, section and key.
// Each application name is one INI file; with TARNWICK_HOME set it lies in that folder
// ("Tarnwick.conf"), otherwise in the user's configuration folder (~/.config/Tarnwick.conf).
namespace SettingsStore {

QString get(const QString& application, const QString& section, const QString& key,
            const QString& defaultValue = QString());
void save(const QString& application, const QString& section, const QString& key,
          const QString& value);
void Remove(const QString& application, const QString& section, const QString& key);

// Full path of the file that holds `application`'s settings. A new file is created readable by
// its owner only (0600): it can hold the database password.
QString filePath(const QString& application = QStringLiteral("Tarnwick"));

// Takes the group and other permissions off an existing settings file. Returns the line that says
// so (or why it could not be done) for the log, or "" when the file is missing or already private.
QString makePrivate(const QString& application = QStringLiteral("Tarnwick"));

} // namespace SettingsStore

// Typed access to the program's own settings, each with its default. All of them live in the
// "Tarnwick" settings file; the README lists them.
namespace Config {

inline constexpr auto App = "Tarnwick";

// Password of symbols.mdb.
QString symbolDatabasePassword();

// The first of quoteSources() that needs no account key ("chart" when none does).
QString quoteSource();

// Why `text` is not a base address a quote service can be asked at, "" when it is: an http or
// https address with a host. With `several`, a comma-separated list of them (a source that asks
// several hosts in turn), each checked.
QString serviceAddressProblem(const QString& text, bool several = false);
// Services/Sources: the sources a download asks, in turn. Without it, the older Services/Source
// (one known name; anything else is the chart service); unknown names are left out.
QStringList quoteSources();
// A quote source's address or account key (QuoteSources: Services/<key>, else its default). A
// key comes without surrounding spaces; an empty one means the source is skipped.
QString quoteSourceSetting(const QString& key);

// Network/ReducedRate: the last run met a wave of refusals, so the next one asks at half of
// RequestsPerSecondPerHost until a run goes through without a refusal.
bool reducedRate();
void setReducedRate(bool reduced);

// The first day asked for when a security holds no records and no first date
// (Download/HistoryStart, yyyy-mm-dd; default 1900-01-01: the whole history).
QDate downloadHistoryStart();

// Web addresses opened from the Help menu and the about window.
QString symbolLookupUrl(); // Web/SymbolLookupUrl: the quote service's public site
QString updatesUrl();      // Web/UpdatesUrl: this program's site ("Browse For Updates", about)
// Web/IntradayChartUrl: the intraday chart page, with {symbol} (and optionally {market}) in it.
QString intradayChartUrl();

// How long one HTTP request may take before it fails (Network/TimeoutSeconds, whole seconds;
// HttpTimeoutMs also reads a decimal value such as 0.5).
int httpTimeoutSeconds();
int httpTimeoutMs();

// Answers larger than this are refused (Network/MaxAnswerMiB, default 64 MiB).
qint64 httpMaxAnswerBytes();

// Network/UserAgent: what every request says it is (default: defaultUserAgent()).
QByteArray httpUserAgent();
// A current desktop Chrome's text, kept here only.
QByteArray defaultUserAgent();

// Network/RequestsPerSecondPerHost: how often a request may start to one host (default 1;
// 0 = no pacing).
double requestsPerSecondPerHost();

// Download/RateLimitPauseSeconds: the pause after three securities in a row were refused with
// HTTP 429 (default 60).
int rateLimitPauseSeconds();

// Store/LockWaitSeconds: how long a write waits for another Tarnwick writing the same folder
// before it reports the folder busy (default 5).
int storeLockWaitSeconds();

// Download/AdjustForSplits: when a served history differs from the stored one by a split, adjust
// the stored records (default on; "0", "false", "no" or "off" turn it off).
bool adjustForSplits();

// Download/GuardSuspectBars: a new bar that is impossible, or 100x (or 1/100) of the stored
// history, is not stored and the security fails (default on; "0", "false", "no" or "off" store
// it with a warning).
bool guardSuspectBars();

// Download/BulkDays: a security missing at most this many market days is filled from whole
// market days when a source serves them (default 5; 0 turns it off).
int bulkDays();

// A source's request budget: its declared limits, each replaced by Budgets/<source>/
// RequestsPerMinute, RequestsPerHour, RequestsPerDay or SymbolsPerMonth when set (0: none), and
// what was spent, from Budgets/<source>/Minute, Hour, Day, Month and MonthSymbols.
RequestBudget requestBudget(const QuoteSourceInfo& source);
// Keeps what `budget` spent, for the next run.
void saveRequestBudget(const RequestBudget& budget);

} // namespace Config

// What the HTTP layer needs from the settings, read once by whoever starts the requests (a
// download run, a command) and handed down.
struct NetworkSettings
{
    int timeoutMs = 30000;
    qint64 maxAnswerBytes = qint64(64) * 1024 * 1024;
    QByteArray userAgent = Config::defaultUserAgent();
    double requestsPerSecondPerHost = 1; // 0 = no pacing

    static NetworkSettings fromSettings();
};
