// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/QuoteRecord.h"
#include "common/SettingsStore.h"
#include "quotes/ClassicSource.h"
#include "quotes/FetchFailure.h"
#include "quotes/HttpClient.h"
#include "quotes/StockQuote.h"
#include "support/FakeQuoteService.h"
#include "support/SourceCall.h"

#include "support/TestHome.h"
#include <QFile>

#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

using Row = FakeQuoteService::DailyRow;

class TestQuotes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeQuoteService> m_service;

    SourceCall daily() const
    {
        QuoteServices services = QuoteServices::fromSettings();
        services.settings[QStringLiteral("HistoricalQuoteUrl")] = m_service->baseUrl();
        return SourceCall(services, QStringLiteral("classic"));
    }

private Q_SLOTS:
    // Every registered source is made by its name and describes itself under that name; the
    // manual page and the help page name each one.
    void registry_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : QuoteSources::names())
            QTest::newRow(qPrintable(name)) << name;
    }
    void registry()
    {
        QFETCH(QString, name);
        const std::unique_ptr<QuoteSource> source =
            QuoteSources::create(name, QuoteServices::fromSettings());
        QVERIFY(source);
        QCOMPARE(source->name(), name);
        QCOMPARE(QuoteSources::find(name)->caption, source->info().caption);
        for (const QuoteSourceSetting& address : source->info().addresses)
            QCOMPARE(QuoteSources::setting(address.key)->defaultValue, address.defaultValue);
        QStringList parsed;
        QVERIFY(QuoteSources::parse(QStringLiteral(" %1 ").arg(name.toUpper()), parsed));
        QCOMPARE(parsed, QStringList{name});
        for (const char* page : {"/resources/man/common.man", "/resources/help/cli.html"}) {
            QFile file(QStringLiteral(TARNWICK_SOURCE_DIR) + QLatin1String(page));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            QVERIFY2(text.contains(QStringLiteral("\\fB%1\\fR").arg(name)) ||
                         text.contains(QStringLiteral("<code>%1</code>").arg(name)),
                     page);
        }
    }
    // Every list of the sources, their options or their settings in the help pages and the
    // manual page is the registry's, in its order: what a section of a page names (`pattern`'s
    // first group, each time it matches between `begin` and `end`) is `names`.
    void docsListTheSources_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        QStringList all, quote, options, manSettings, iniSettings;
        const QString first = QuoteSources::names().value(0);
        manSettings << "Sources\\fR = " + first << "Source\\fR = " + first;
        iniSettings << "Sources=" + first;
        for (const QuoteSourceInfo& s : QuoteSources::all()) {
            all << s.name;
            if (s.servesCurrentQuote())
                quote << s.name;
            QList<QuoteSourceSetting> settings = s.addresses;
            if (s.needsKey())
                settings << s.accountKey;
            for (const QuoteSourceSetting& a : settings) {
                if (!a.option.isEmpty())
                    options << a.option;
                manSettings << a.key + "\\fR" +
                                   (a.defaultValue.isEmpty() ? QString() : " = " + a.defaultValue);
                iniSettings << a.key + '=' + a.defaultValue;
            }
        }
        const QString cli = "resources/help/cli.html", settings = "resources/help/settings.html",
                      man = "resources/man/common.man";
        const QString code = "<code>([a-z]+)</code>";
        QTest::newRow("cli.html: history") << cli << "<code>history</code> takes one of"
                                           << ";" << code << all;
        QTest::newRow("cli.html: quote") << cli << "; <code>quote</code>"
                                         << ")" << code << quote;
        QTest::newRow("cli.html: addresses") << cli << "<code>--source</code> picks"
                                             << "override the service addresses"
                                             << "<code>--([a-z-]+) URL</code>" << options;
        QTest::newRow("settings.html: how many")
            << settings << "Tarnwick knows"
            << "quote sources"
            << "([a-z]+)"
            << QStringList{
                   QStringList{"one", "two", "three", "four", "five", "six"}.value(all.size() - 1)};
        QTest::newRow("settings.html: the table") << settings << "<th>What it asks</th></tr>"
                                                  << "</table>"
                                                  << "\\(<code>([a-z]+)</code>" << all;
        QTest::newRow("settings.html: the settings file") << settings << "<pre>[Services]"
                                                          << "[Network]"
                                                          << "(\\w+=\\S*)" << iniSettings;
        QTest::newRow("common.man: Services/Sources")
            << man << "\\fBServices/Sources\\fR = " + first << ".TP"
            << "\\\\fB([a-z]+)\\\\fR \\(" << all;
        QTest::newRow("common.man: the settings")
            << man << ".SH SETTINGS"
            << "\\fBNetwork/"
            << "\\.TP \\\\fBServices/(\\w+\\\\fR(?: = \\S+)?)" << manSettings;
    }
    void docsListTheSources()
    {
        QFETCH(QString, page);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/") + page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll()).simplified();
        const qsizetype from = text.indexOf(begin);
        QVERIFY2(from >= 0, qPrintable(begin));
        const qsizetype to = text.indexOf(end, from + begin.size());
        QVERIFY2(to >= 0, qPrintable(end));
        const QString section = text.mid(from + begin.size(), to - from - begin.size());
        QStringList named;
        const QRegularExpression re(pattern);
        QVERIFY(re.isValid());
        for (const QRegularExpressionMatch& m : re.globalMatch(section))
            named << m.captured(1);
        QCOMPARE(named, names);
    }

    void registryRefusesOthers()
    {
        QVERIFY(!QuoteSources::create(QStringLiteral("chartx"), QuoteServices::fromSettings()));
        QVERIFY(!QuoteSources::create(QString(), QuoteServices::fromSettings()));
        QVERIFY(!QuoteSources::find(QStringLiteral("Chart")));
        QStringList parsed{QStringLiteral("kept")};
        QString why;
        QVERIFY(!QuoteSources::parse(QStringLiteral("chart,chartx"), parsed, &why));
        QCOMPARE(why,
                 QStringLiteral("unknown source 'chartx' (chart, tiingo, massive or classic)"));
        QVERIFY(!QuoteSources::parse(QStringLiteral(" , "), parsed, &why));
        QCOMPARE(why, QStringLiteral("no source named (chart, tiingo, massive or classic)"));
        QCOMPARE(parsed, QStringList{QStringLiteral("kept")});
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        SettingsStore::save("Tarnwick", "Services", "Source", "classic");
        m_service = std::make_unique<FakeQuoteService>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup()
    {
        m_service.reset();
        m_home.reset();
    }

    void historyRequest_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("requestLine");
        QTest::newRow("trimmed, zero-based months")
            << " XYZ " << QDate(2010, 1, 5) << QDate(2010, 3, 4)
            << "GET /table.csv?s=XYZ&d=2&e=4&f=2010&a=0&b=5&c=2010&ignore=.csv HTTP/1.1";
        QTest::newRow("across a year end")
            << "IBM" << QDate(2009, 12, 31) << QDate(2010, 1, 1)
            << "GET /table.csv?s=IBM&d=0&e=1&f=2010&a=11&b=31&c=2009&ignore=.csv HTTP/1.1";
        QTest::newRow("ampersand")
            << "M&M.NS" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
            << "GET /table.csv?s=M%26M.NS&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
        QTest::newRow("caret")
            << "^GSPC" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
            << "GET /table.csv?s=%5EGSPC&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
        QTest::newRow("space, dash, equals")
            << "BRK B-=X" << QDate(2024, 1, 1) << QDate(2024, 1, 2)
            << "GET /table.csv?s=BRK%20B-%3DX&d=0&e=2&f=2024&a=0&b=1&c=2024&ignore=.csv HTTP/1.1";
    }
    void historyRequest()
    {
        QFETCH(QString, symbol);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, requestLine);
        m_service->setHistory(symbol.trimmed(), FakeQuoteService::generateDays(first, last));
        SourceCall q = daily();
        q.downloadDailyQuotes(symbol, first, last);
        QCOMPARE(m_service->requests(), QStringList{requestLine});
    }

    void historyAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("failure");
        const QByteArray header = "Date,Open,High,Low,Close,Volume,Adj Close";
        const QByteArray row1 = "2024-01-03,10.5,11.25,10,11,1234567,11";
        const QByteArray row2 = "2024-01-02,10,10.75,9.5,10.5,7654321,10.5";
        QTest::newRow("two rows") << header + "\n" + row1 + "\n" + row2 + "\n"
                                  << 0 << 2 << int(FetchFailure::None);
        QTest::newRow("header only") << header + "\n" << 2 << 0 << int(FetchFailure::NoRows);
        QTest::newRow("one row") << header + "\n" + row1 + "\n"
                                 << 0 << 1 << int(FetchFailure::None);
        QTest::newRow("no final line feed")
            << header + "\n" + row1 + "\n" + row2 << 0 << 2 << int(FetchFailure::None);
        QTest::newRow("CR LF") << header + "\r\n" + row1 + "\r\n" + row2 + "\r\n"
                               << 0 << 2 << int(FetchFailure::None);
        QTest::newRow("index volume above 2^31")
            << header + "\n2024-01-02,4700,4750,4690,4742,5123456789,4742\n"
            << 0 << 1 << int(FetchFailure::None);
        QTest::newRow("12 to 14 fields")
            << header + "\n2024-01-02,1,2,3,4" << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("price not a number") << header + "\n" + row1 + "\n2024-01-02,x,2,3,4,5,6\n"
                                            << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("volume not a whole number") << header + "\n2024-01-02,1,2,3,4,5.5,6\n"
                                                   << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("html page")
            << QByteArray("<html>\n<body>Sorry, the page is gone.</body>\n</html>\n") << 2 << 0
            << int(FetchFailure::BadAnswer);
        QTest::newRow("empty body") << QByteArray() << 2 << 0 << int(FetchFailure::NoRows);
        // Rows outside the days asked for are dropped (a 2030 row must not freeze the security).
        QTest::newRow("rows outside the range")
            << header + "\n2030-01-02,1,2,1,2,5,2\n" + row1 + "\n2023-12-29,1,2,1,2,5,2\n"
            << 0 << 1 << int(FetchFailure::None);
        QTest::newRow("only rows outside the range") << header + "\n2030-01-02,1,2,1,2,5,2\n"
                                                     << 2 << 0 << int(FetchFailure::NoRows);
        QTest::newRow("negative volume") << header + "\n2024-01-02,1,2,1,2,-5,2\n"
                                         << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("price out of range") << header + "\n2024-01-02,1e300,2,1,2,5,2\n"
                                            << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("price not finite") << header + "\n2024-01-02,inf,2,1,2,5,2\n"
                                          << 2 << 0 << int(FetchFailure::BadAnswer);
        // A day twice is kept once when both rows agree; otherwise neither is trusted.
        QTest::newRow("a day twice, alike")
            << header + "\n" + row1 + "\n" + row1 + "\n" + row2 + "\n"
            << 0 << 2 << int(FetchFailure::None);
        QTest::newRow("a day twice, another close")
            << header + "\n" + row1 + "\n2024-01-03,10.5,11.25,10,11.01,1234567,11\n" + row2 + "\n"
            << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("a day twice, another volume")
            << header + "\n" + row1 + "\n2024-01-03,10.5,11.25,10,11,1234568,11\n"
            << 2 << 0 << int(FetchFailure::BadAnswer);
        // A row the windows would refuse: close or open outside low to high, high below low.
        QTest::newRow("close a cent below low") << header + "\n2024-01-02,10,11,10,9.99,5,10\n"
                                                << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("close on low") << header + "\n2024-01-02,10,11,10,10,5,10\n"
                                      << 0 << 1 << int(FetchFailure::None);
        QTest::newRow("open a cent above high") << header + "\n2024-01-02,11.01,11,10,10,5,10\n"
                                                << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("no open") << header + "\n2024-01-02,0,11,10,10,5,10\n"
                                 << 0 << 1 << int(FetchFailure::None);
        QTest::newRow("high below low") << header + "\n2024-01-02,10,9,10,10,5,10\n"
                                        << 2 << 0 << int(FetchFailure::BadAnswer);
        QTest::newRow("old date form") << header + "\n3-Jan-24,1,2,1,2,5,2\n"
                                       << 0 << 1 << int(FetchFailure::None);
    }
    void historyAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(int, failure);
        m_service->setHandler([body](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = body;
            return r;
        });
        SourceCall q = daily();
        const QuoteRecordList got =
            q.downloadDailyQuotes("IBM", QDate(2024, 1, 1), QDate(2024, 1, 3));
        QCOMPARE(int(q.downloadStatus), status);
        QCOMPARE(got.size(), rows);
        QCOMPARE(int(q.failure.kind), failure);
        if (rows > 0) {
            const QuoteRecord& r = got.first();
            QVERIFY(r.date >= QDate(2024, 1, 2) && r.date <= QDate(2024, 1, 3));
            QVERIFY(r.close > 0);
            QVERIFY(r.volume > 0);
        }
    }

    void historyRowsAsServed()
    {
        const QList<Row> days =
            FakeQuoteService::generateDays(QDate(2024, 1, 1), QDate(2024, 1, 31));
        m_service->setHistory("TCS.NS", days);
        SourceCall q = daily();
        QuoteRecordList got =
            q.downloadDailyQuotes("TCS.NS", QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(int(q.downloadStatus), 0);
        QCOMPARE(got.size(), days.size());
        // Newest first, as the service writes them.
        QCOMPARE(got.first().date, days.last().date);
        QCOMPARE(got.last().date, days.first().date);
        QCOMPARE(got.last().close, days.first().close);
        QCOMPARE(got.last().volume, days.first().volume);

        // Each call answers for itself; an unknown symbol is told apart from an empty answer.
        got = q.downloadDailyQuotes("TCS.NS", QDate(2024, 1, 29), QDate(2024, 1, 31));
        QCOMPARE(got.size(), 3);
        got = q.downloadDailyQuotes("UNKNOWN", QDate(2024, 1, 1), QDate(2024, 1, 31));
        QCOMPARE(int(q.downloadStatus), 2);
        QCOMPARE(int(q.failure.kind), int(FetchFailure::NotFound));
        QCOMPARE(q.failure.host, QStringLiteral("127.0.0.1"));
        QVERIFY(got.isEmpty());
    }

    void httpFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failure");
        QTest::newRow("refused") << "refused"
                                 << "Connection refused" << int(FetchFailure::Unreachable);
        QTest::newRow("server error") << "500"
                                      << "HTTP 500" << int(FetchFailure::HttpStatus);
        QTest::newRow("not found") << "404"
                                   << "HTTP 404" << int(FetchFailure::NotFound);
        QTest::newRow("dropped") << "drop"
                                 << "closed" << int(FetchFailure::Unreachable);
        QTest::newRow("slow") << "slow"
                              << "No answer within 0.2 seconds" << int(FetchFailure::TimedOut);
        QTest::newRow("too large") << "large"
                                   << "larger than 1 MiB" << int(FetchFailure::TooLarge);
        QTest::newRow("too large, chunked") << "chunked"
                                            << "larger than 1 MiB" << int(FetchFailure::TooLarge);
        QTest::newRow("not http") << "ftp"
                                  << "Not an http" << int(FetchFailure::BadAnswer);
        QTest::newRow("unknown host") << "host"
                                      << "not found" << int(FetchFailure::Unreachable);
        QTest::newRow("redirect to another host") << "elsewhere"
                                                  << "not followed" << int(FetchFailure::BadAnswer);
    }
    void httpFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, failure);
        // Only the slow answer may run into the time-out: the others are told apart by what
        // comes back, however long a busy machine takes to send it.
        SettingsStore::save("Tarnwick", "Network", "TimeoutSeconds", kind == "slow" ? "0.2" : "60");
        SettingsStore::save("Tarnwick", "Network", "MaxAnswerMiB", "1");
        QString base = m_service->baseUrl();
        if (kind == "refused") {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
            probe.close();
        } else if (kind == "ftp") {
            base = "ftp://127.0.0.1";
        } else if (kind == "host") {
            base = "http://no-such-host.invalid";
        }
        m_service->setHandler([kind](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.body = "Date,Open,High,Low,Close,Volume,Adj Close\n2024-01-02,1,2,3,4,5,6\n";
            if (kind == "500")
                r.status = 500;
            else if (kind == "404")
                r.status = 404;
            else if (kind == "drop")
                r.drop = true;
            else if (kind == "slow")
                r.delayMs = 600000; // never, within the test
            else if (kind == "large")
                r.body = QByteArray(2 * 1024 * 1024, 'x');
            else if (kind == "chunked")
                r.chunkedBytes = 200LL * 1024 * 1024;
            else if (kind == "elsewhere") {
                r.status = 302;
                r.location = "http://localhost:1/table.csv";
            }
            return r;
        });
        try {
            httpGet(QUrl(base + "/table.csv?s=IBM"), NetworkSettings::fromSettings());
            QFAIL("no failure");
        } catch (const HttpError& e) {
            QVERIFY2(e.description().contains(message, Qt::CaseInsensitive),
                     qPrintable(e.description()));
        }
        // The daily client tells the same failures apart.
        QuoteServices services = QuoteServices::fromSettings();
        services.settings[QStringLiteral("HistoricalQuoteUrl")] = base;
        SourceCall q(services, QStringLiteral("classic"));
        const QuoteRecordList got =
            q.downloadDailyQuotes("IBM", QDate(2024, 1, 1), QDate(2024, 1, 3));
        QCOMPARE(int(q.downloadStatus), 2);
        QCOMPARE(int(q.failure.kind), failure);
        QVERIFY(got.isEmpty());
    }

    void followsRedirects()
    {
        m_service->setHandler([this](const QString& path, const QUrlQuery&) {
            FakeQuoteService::Response r;
            if (path == "/old") {
                r.status = 302;
                r.location = (m_service->baseUrl() + "/new").toLatin1();
            } else {
                r.body = "moved here";
            }
            return r;
        });
        QCOMPARE(httpGet(QUrl(m_service->baseUrl() + "/old"), {}), QStringLiteral("moved here"));
        QCOMPARE(m_service->requests().size(), 2);
    }

    // The limit counts the bytes of the answer: as many as it allows are taken, one more is not,
    // whether the length is said first or not.
    void answerSizeLimit_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("taken");
        const qint64 limit = 256 * 1024;
        QTest::newRow("at the limit") << limit << false << true;
        QTest::newRow("one byte over") << limit + 1 << false << false;
        QTest::newRow("at the limit, chunked") << limit << true << true;
        QTest::newRow("one byte over, chunked") << limit + 1 << true << false;
    }
    void answerSizeLimit()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, chunked);
        QFETCH(bool, taken);
        m_service->setHandler([&](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            if (chunked)
                r.chunkedBytes = bytes;
            else
                r.body = QByteArray(bytes, 'x');
            return r;
        });
        HttpOptions options;
        options.maxAnswerBytes = 256 * 1024;
        options.requestsPerSecondPerHost = 0;
        try {
            const QString body = httpGet(QUrl(m_service->baseUrl() + "/big"), options);
            QVERIFY(taken);
            QCOMPARE(body.size(), bytes);
        } catch (const HttpError& e) {
            QVERIFY2(!taken, qPrintable(e.description()));
            QCOMPARE(e.kind(), HttpError::TooLarge);
            QCOMPARE(e.message(), QStringLiteral("The answer is larger than 0.25 MiB"));
        }
    }

    // Redirects on the service's own host, by the answers' Location ("-": none). Ten are
    // followed, the eleventh is not, and one back to an address already asked is a loop.
    void redirectChains_data()
    {
        QTest::addColumn<QStringList>("hops"); // "/from /to", in any order
        QTest::addColumn<QString>("failure");  // "" = the answer at the end arrives
        QTest::addColumn<int>("requests");
        auto chain = [](int n) {
            QStringList hops;
            for (int i = 0; i < n; ++i)
                hops << QStringLiteral("/%1 /%2").arg(i).arg(i + 1);
            return hops;
        };
        QTest::newRow("ten") << chain(10) << "" << 11;
        QTest::newRow("eleven") << chain(11) << "Redirected more than 10 times (the last to @/11)"
                                << 11;
        QTest::newRow("to itself")
            << QStringList{"/0 /0"} << "Redirected in a loop, back to @/0" << 1;
        QTest::newRow("back to the first")
            << QStringList{"/0 /1", "/1 /2", "/2 /0"} << "Redirected in a loop, back to @/0" << 3;
        QTest::newRow("back to the first, written another way")
            << QStringList{"/0 /1", "/1 /./0"} << "Redirected in a loop, back to @/0" << 2;
        // One character off an address asked is another address.
        QTest::newRow("to a look-alike of itself") << QStringList{"/0 /0/"} << "" << 2;
        QTest::newRow("relative") << QStringList{"/0 1"} << "" << 2;
        QTest::newRow("without an address")
            << QStringList{"/0 -"} << "HTTP 302 Status without an address to go to" << 1;
    }
    void redirectChains()
    {
        QFETCH(QStringList, hops);
        QFETCH(QString, failure);
        QFETCH(int, requests);
        QHash<QString, QByteArray> to;
        for (const QString& hop : hops)
            to.insert(hop.section(' ', 0, 0), hop.section(' ', 1).toLatin1());
        m_service->setHandler([&](const QString& path, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.contentType = "text/html";
            if (!to.contains(path)) {
                r.body = "arrived at " + path.toLatin1();
                return r;
            }
            r.status = 302;
            r.body = "<html>moved</html>"; // the page a redirect carries is never the answer
            if (to[path] != "-")
                r.location = to[path].startsWith('/') ? m_service->baseUrl().toLatin1() + to[path]
                                                      : to[path];
            return r;
        });
        failure.replace('@', m_service->baseUrl());
        HttpOptions options;
        options.requestsPerSecondPerHost = 0;
        try {
            const QString body = httpGet(QUrl(m_service->baseUrl() + "/0"), options);
            QVERIFY2(failure.isEmpty(), qPrintable(body));
            QVERIFY2(body.startsWith("arrived at /"), qPrintable(body));
        } catch (const HttpError& e) {
            QCOMPARE(e.message(), failure);
            QCOMPARE(e.kind(), HttpError::Redirect);
            QCOMPARE(FetchFailure::from(e).kind, FetchFailure::BadAnswer);
        }
        QCOMPARE(m_service->requests().size(), requests);
    }

    void redirectRules_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same host") << "http://a.example.com/x"
                                   << "http://a.example.com/y" << true;
        QTest::newRow("same host, to https") << "http://a.example.com/x"
                                             << "https://a.example.com/y" << true;
        QTest::newRow("https, same domain") << "https://query2.finance.example.com/x"
                                            << "https://query1.finance.example.com/y" << true;
        QTest::newRow("http, same domain") << "http://query2.finance.example.com/x"
                                           << "http://query1.finance.example.com/y" << false;
        QTest::newRow("https, parent domain only") << "https://query2.finance.example.com/x"
                                                   << "https://example.com/y" << false;
        QTest::newRow("another host") << "https://a.example.com/x"
                                      << "https://evil.test/y" << false;
        QTest::newRow("look-alike") << "https://a.example.com/x"
                                    << "https://a.example.com.evil.test/y" << false;
        QTest::newRow("down to http") << "https://a.example.com/x"
                                      << "http://a.example.com/y" << false;
        QTest::newRow("another address") << "http://127.0.0.1:80/x"
                                         << "https://127.0.0.2/y" << false;
        QTest::newRow("not http") << "http://a.example.com/x"
                                  << "file:///etc/passwd" << false;
        // One character off the domain, either way.
        QTest::newRow("the domain itself") << "https://query2.finance.example.com/x"
                                           << "https://finance.example.com/y" << true;
        QTest::newRow("deeper in the domain") << "https://query2.finance.example.com/x"
                                              << "https://a.b.finance.example.com/y" << true;
        QTest::newRow("letter case") << "https://query2.finance.example.com/x"
                                     << "https://QUERY1.Finance.Example.com/y" << true;
        QTest::newRow("a letter before the domain")
            << "https://query2.finance.example.com/x"
            << "https://query1.xfinance.example.com/y" << false;
        QTest::newRow("a letter short") << "https://query2.finance.example.com/x"
                                        << "https://query1.finance.example.co/y" << false;
        QTest::newRow("a dash for a dot") << "https://query2.finance.example.com/x"
                                          << "https://query1.finance-example.com/y" << false;
        QTest::newRow("a letter after the domain")
            << "https://query2.finance.example.com/x"
            << "https://query1.finance.example.comx/y" << false;
    }
    void redirectRules()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QCOMPARE(HttpRequest::redirectAllowed(QUrl(from), QUrl(to)), allowed);
    }

    void currentQuoteStartsEmpty()
    {
        StockQuote q;
        QCOMPARE(q.symbol(), QString());
        QCOMPARE(q.quote(), QStringLiteral("0.00"));
        for (const QString& v :
             {q.lastTradeDate(), q.lastTradeTime(), q.change(), q.percentageChange(), q.opening(),
              q.dayHigh(), q.dayLow(), q.bid(), q.ask(), q.volume()})
            QCOMPARE(v, QStringLiteral("N/A"));
        QCOMPARE(StockQuote::countSeparators("", ","), -1);
        QCOMPARE(StockQuote::countSeparators("a,b", ""), 0);
        QCOMPARE(StockQuote::countSeparators("a,b,,c", ","), 3);
    }

    void currentQuoteAnswers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("expected"); // all twelve, or empty for the reset values
        QTest::newRow("full answer")
            << QByteArray("\"IBM\",183.25,\"1/5/"
                          "2024\",\"4:00pm\",+1.25,\"+0.69%\",182.10,184.00,181.50,183.20,183.30,"
                          "1000000\r\n")
            << QStringList{"IBM",    "183.25", "1/5/2024", "4:00pm", "+1.25",  "+0.69%",
                           "182.10", "184.00", "181.50",   "183.20", "183.30", "1,000,000"};
        QTest::newRow("index volume")
            << QByteArray(
                   "\"^GSPC\",4742.83,\"1/5/"
                   "2024\",\"4:00pm\",+8.0,\"+0.2%\",4730.0,4750.0,4720.0,N/A,N/A,5123456789\n")
            << QStringList{"^GSPC",  "4742.83", "1/5/2024", "4:00pm", "+8.0", "+0.2%",
                           "4730.0", "4750.0",  "4720.0",   "N/A",    "N/A",  "5,123,456,789"};
        QTest::newRow("missing values")
            << QByteArray("\"XYZ\",0.00,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n")
            << QStringList{"XYZ", "0.00", "N/A", "N/A", "N/A", "N/A",
                           "N/A", "N/A",  "N/A", "N/A", "N/A", "N/A"};
        QTest::newRow("ten commas: reset")
            << QByteArray("\"IBM\",1,2,3,4,5,6,7,8,9,10\n") << QStringList{};
        QTest::newRow("error text: reset")
            << QByteArray("Missing Symbols List.\n") << QStringList{};
    }
    void currentQuoteAnswers()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, expected);
        m_service->setQuote("IBM", line);
        StockQuote q;
        q.baseUrl = m_service->baseUrl();
        q.setSymbol("IBM");
        const QStringList got{q.symbol(),        q.quote(),   q.lastTradeDate(),
                              q.lastTradeTime(), q.change(),  q.percentageChange(),
                              q.opening(),       q.dayHigh(), q.dayLow(),
                              q.bid(),           q.ask(),     q.volume()};
        if (expected.isEmpty())
            expected = QStringList{"IBM", "0.00", "N/A", "N/A", "N/A", "N/A",
                                   "N/A", "N/A",  "N/A", "N/A", "N/A", "N/A"};
        QCOMPARE(got, expected);
        QCOMPARE(m_service->requests(),
                 QStringList{"GET /d/quotes.csv?s=IBM&f=sl1d1t1c1p2ohgbav&e=.csv HTTP/1.1"});
        // What the engine does with the volume text.
        if (q.volume() != "N/A")
            QVERIFY(QLocale().toDouble(q.volume()) > 0);
    }

    void currentQuoteFailureKeepsValues()
    {
        m_service->setQuote("M&M.NS",
                            "\"M&M.NS\",1650.5,\"1/5/"
                            "2024\",\"3:30pm\",+5,\"+0.3%\",1640,1660,1635,N/A,N/A,123456\n");
        StockQuote q;
        q.baseUrl = m_service->baseUrl();
        q.setSymbol("M&M.NS");
        QCOMPARE(
            m_service->requests().last(),
            QStringLiteral("GET /d/quotes.csv?s=M%26M.NS&f=sl1d1t1c1p2ohgbav&e=.csv HTTP/1.1"));
        QCOMPARE(q.opening(), QStringLiteral("1640"));
        m_service->setHandler([](const QString&, const QUrlQuery&) {
            FakeQuoteService::Response r;
            r.drop = true;
            return r;
        });
        QVERIFY_THROWS_EXCEPTION(HttpError, q.setSymbol("OTHER"));
        QCOMPARE(q.symbol(), QStringLiteral("OTHER"));
        QCOMPARE(q.opening(), QStringLiteral("1640")); // the previous answer's values stay
        QCOMPARE(q.volume(), QStringLiteral("123,456"));
    }
};

QTEST_GUILESS_MAIN(TestQuotes)
#include "tst_quotes.moc"
