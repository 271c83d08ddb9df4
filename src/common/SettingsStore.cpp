// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsStore.h"

#include "AppPaths.h"

#include "quotes/QuoteSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

QString configFolder()
{
    const QString home = AppPaths::homeOverride();
    if (!home.isEmpty())
        return home;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QSettings open(const QString& application)
{
    return QSettings(SettingsStore::filePath(application), QSettings::IniFormat);
}

QString qualifiedKey(const QString& section, const QString& key)
{
    return section + u'/' + key;
}

// The file can hold the database password: it is created for its owner alone. QSettings
// rewrites it through a save file that keeps the permissions of the file it replaces.
void createPrivately(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

QSettings openForWriting(const QString& application)
{
    createPrivately(SettingsStore::filePath(application));
    return open(application);
}

} // namespace

namespace SettingsStore {

QString filePath(const QString& application)
{
    return QDir(configFolder()).filePath(application + QStringLiteral(".conf"));
}

QString get(const QString& application, const QString& section, const QString& key,
            const QString& defaultValue)
{
    QSettings s = open(application);
    const QVariant value = s.value(qualifiedKey(section, key), defaultValue);
    // QSettings reads a value written by hand with a comma and no quotes ("Sources=massive,chart",
    // a User-Agent's "(KHTML, like Gecko)") as a list, whose text is empty: it is the text.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void save(const QString& application, const QString& section, const QString& key,
          const QString& value)
{
    QSettings s = openForWriting(application);
    s.setValue(qualifiedKey(section, key), value);
    s.sync();
}

void Remove(const QString& application, const QString& section, const QString& key)
{
    QSettings s = openForWriting(application);
    s.remove(qualifiedKey(section, key));
    s.sync();
}

QString makePrivate(const QString& application)
{
    const QString path = filePath(application);
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const mode_t wide = st.st_mode & (S_IRWXG | S_IRWXO);
    if (wide == 0)
        return {};
    auto octal = [](mode_t m) { return QString::number(m & 07777, 8).rightJustified(4, u'0'); };
    const mode_t now = st.st_mode & S_IRWXU;
    if (::chmod(native.constData(), now) != 0) {
        const int error = errno;
        return QStringLiteral("%1 can be read by other users (mode %2) and could not be made "
                              "private: %3")
            .arg(path, octal(st.st_mode), QString::fromLocal8Bit(std::strerror(error)));
    }
    return QStringLiteral("%1 could be read by other users (mode %2); made private (mode %3)")
        .arg(path, octal(st.st_mode), octal(now));
}

} // namespace SettingsStore

namespace Config {

namespace {
QString get(const char* section, const char* key, const QString& def)
{
    return SettingsStore::get(QString::fromLatin1(App), QString::fromLatin1(section),
                              QString::fromLatin1(key), def);
}
} // namespace

QString symbolDatabasePassword()
{
    return get("Database", "SymbolDatabasePassword", QStringLiteral("806PLOVER270"));
}

QString serviceAddressProblem(const QString& text, bool several)
{
    int named = 0;
    for (const QString& part : several ? text.split(u',') : QStringList{text}) {
        const QString address = part.trimmed();
        if (address.isEmpty())
            continue; // "a, b," names two
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
            url.host().isEmpty())
            return QStringLiteral("'%1' is not an http or https address").arg(address);
        ++named;
    }
    return named == 0 ? QStringLiteral("no address given") : QString();
}

QStringList quoteSources()
{
    const QStringList known = QuoteSources::names();
    const QString list = get("Services", "Sources", QString());
    if (!list.trimmed().isEmpty()) {
        QStringList names;
        for (const QString& part : list.split(u',')) {
            const QString name = part.trimmed().toLower();
            if (known.contains(name) && !names.contains(name))
                names << name;
        }
        if (!names.isEmpty())
            return names;
    }
    const QString fallback = known.value(0);
    const QString source = get("Services", "Source", fallback).trimmed().toLower();
    return {known.contains(source) ? source : fallback};
}

QString quoteSource()
{
    for (const QString& s : quoteSources())
        if (const QuoteSourceInfo* info = QuoteSources::find(s); info && !info->needsKey())
            return s;
    return QuoteSources::names().value(0);
}

QString quoteSourceSetting(const QString& key)
{
    const QuoteSourceSetting* setting = QuoteSources::setting(key);
    const QString value = SettingsStore::get(QString::fromLatin1(App), QStringLiteral("Services"),
                                             key, setting ? setting->defaultValue : QString());
    // Only a key is trimmed: an address is used as written.
    return QuoteSources::isAccountKey(key) ? value.trimmed() : value;
}

bool reducedRate()
{
    const QString v = get("Network", "ReducedRate", QStringLiteral("0")).trimmed().toLower();
    return v == u"1" || v == u"true" || v == u"yes" || v == u"on";
}

void setReducedRate(bool reduced)
{
    // Only written when it changes: a nightly run need not rewrite the file.
    if (reduced == reducedRate())
        return;
    if (reduced)
        SettingsStore::save(QString::fromLatin1(App), QStringLiteral("Network"),
                            QStringLiteral("ReducedRate"), QStringLiteral("1"));
    else
        SettingsStore::Remove(QString::fromLatin1(App), QStringLiteral("Network"),
                              QStringLiteral("ReducedRate"));
}

namespace {
// A number setting no smaller than `least`; anything else gives the default.
int number(const char* section, const char* key, int def, int least = 1)
{
    bool ok = false;
    const int v = get(section, key, QString::number(def)).trimmed().toInt(&ok);
    return ok && v >= least ? v : def;
}
} // namespace

QString symbolLookupUrl()
{
    return get("Web", "SymbolLookupUrl", QStringLiteral("https://finance.yahoo.com/lookup"));
}

QString updatesUrl()
{
    return get("Web", "UpdatesUrl", QStringLiteral("https://tarnwick.example.org/"));
}

QString intradayChartUrl()
{
    return get("Web", "IntradayChartUrl",
               QStringLiteral("https://finance.yahoo.com/chart/{symbol}"));
}

QDate downloadHistoryStart()
{
    const QDate d = QDate::fromString(get("Download", "HistoryStart", QStringLiteral("1900-01-01")),
                                      Qt::ISODate);
    return d.isValid() ? d : QDate(1900, 1, 1);
}

int httpTimeoutSeconds()
{
    return number("Network", "TimeoutSeconds", 30);
}

int httpTimeoutMs()
{
    bool ok = false;
    const double v = get("Network", "TimeoutSeconds", QStringLiteral("30")).trimmed().toDouble(&ok);
    return ok && v >= 0.01 && v <= 86400 ? int(v * 1000) : 30000;
}

qint64 httpMaxAnswerBytes()
{
    return qint64(number("Network", "MaxAnswerMiB", 64)) * 1024 * 1024;
}

QByteArray defaultUserAgent()
{
    // The chart service turns away clients that do not look like a current browser (an older
    // browser's text got 429 while a current one went through). Chrome 143 is the stable desktop
    // Chrome of December 2025: move it on as new versions ship.
    return QByteArrayLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                             "like Gecko) Chrome/143.0.0.0 Safari/537.36");
}

QByteArray httpUserAgent()
{
    const QString agent =
        get("Network", "UserAgent", QString::fromLatin1(defaultUserAgent())).simplified();
    return agent.isEmpty() ? QByteArrayLiteral("Tarnwick/" TARNWICK_VERSION) : agent.toLatin1();
}

double requestsPerSecondPerHost()
{
    bool ok = false;
    const double v =
        get("Network", "RequestsPerSecondPerHost", QStringLiteral("1")).trimmed().toDouble(&ok);
    return ok && v >= 0 ? v : 1.0;
}

int rateLimitPauseSeconds()
{
    return number("Download", "RateLimitPauseSeconds", 60, 0);
}

int storeLockWaitSeconds()
{
    return number("Store", "LockWaitSeconds", 5, 0);
}

bool adjustForSplits()
{
    const QString v = get("Download", "AdjustForSplits", QStringLiteral("1")).trimmed().toLower();
    return !(v == u"0" || v == u"false" || v == u"no" || v == u"off");
}

bool guardSuspectBars()
{
    const QString v = get("Download", "GuardSuspectBars", QStringLiteral("1")).trimmed().toLower();
    return !(v == u"0" || v == u"false" || v == u"no" || v == u"off");
}

int bulkDays()
{
    return number("Download", "BulkDays", 5, 0);
}

namespace {
QString budgetGet(const QString& source, const QString& key)
{
    return SettingsStore::get(QString::fromLatin1(App), QStringLiteral("Budgets"),
                              source + u'/' + key);
}
void budgetSave(const QString& source, const QString& key, const QString& value)
{
    if (budgetGet(source, key) != value)
        SettingsStore::save(QString::fromLatin1(App), QStringLiteral("Budgets"),
                            source + u'/' + key, value);
}
// A limit set for the source; anything but a whole number from 0 up keeps the declared one.
int budgetLimit(const QString& source, const char* key, int declared)
{
    bool ok = false;
    const int v = budgetGet(source, QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok && v >= 0 ? v : declared;
}
} // namespace

RequestBudget requestBudget(const QuoteSourceInfo& source)
{
    const QString& name = source.name;
    RequestLimits limits;
    limits.perMinute = budgetLimit(name, "RequestsPerMinute", source.limits.perMinute);
    limits.perHour = budgetLimit(name, "RequestsPerHour", source.limits.perHour);
    limits.perDay = budgetLimit(name, "RequestsPerDay", source.limits.perDay);
    limits.symbolsPerMonth = budgetLimit(name, "SymbolsPerMonth", source.limits.symbolsPerMonth);
    RequestBudget::Spent spent;
    spent.minute = RequestBudget::Window::fromText(budgetGet(name, QStringLiteral("Minute")));
    spent.hour = RequestBudget::Window::fromText(budgetGet(name, QStringLiteral("Hour")));
    spent.day = RequestBudget::Window::fromText(budgetGet(name, QStringLiteral("Day")));
    spent.monthStart =
        QDateTime::fromString(budgetGet(name, QStringLiteral("Month")).trimmed(), Qt::ISODate)
            .toUTC();
    spent.monthSymbols = budgetGet(name, QStringLiteral("MonthSymbols")).split(u',');
    return RequestBudget(name, limits, spent);
}

void saveRequestBudget(const RequestBudget& budget)
{
    // A source without a budget leaves nothing in the file.
    if (!budget.limits().any())
        return;
    const QString& name = budget.source();
    const RequestBudget::Spent& spent = budget.spent();
    auto window = [&](const char* key, const RequestBudget::Window& w) {
        if (w.start.isValid())
            budgetSave(name, QString::fromLatin1(key), w.text());
    };
    window("Minute", spent.minute);
    window("Hour", spent.hour);
    window("Day", spent.day);
    if (spent.monthStart.isValid()) {
        budgetSave(name, QStringLiteral("Month"), spent.monthStart.toUTC().toString(Qt::ISODate));
        budgetSave(name, QStringLiteral("MonthSymbols"), spent.monthSymbols.join(u','));
    }
}

} // namespace Config

NetworkSettings NetworkSettings::fromSettings()
{
    return {Config::httpTimeoutMs(), Config::httpMaxAnswerBytes(), Config::httpUserAgent(),
            Config::requestsPerSecondPerHost()};
}
