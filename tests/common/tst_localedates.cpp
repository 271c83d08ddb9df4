// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Clock.h"
#include "common/LocaleDates.h"

#include <QRandomGenerator>
#include <QTest>

class TestLocaleDates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void formatWithPattern_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");

        QTest::newRow("M/d/yyyy") << 20240105 << "M/d/yyyy"
                                  << "1/5/2024";
        QTest::newRow("dd/MM/yyyy") << 20240105 << "dd/MM/yyyy"
                                    << "05/01/2024";
        QTest::newRow("yyyy-MM-dd") << 20240105 << "yyyy-MM-dd"
                                    << "2024-01-05";
        QTest::newRow("d.M.yyyy") << 20241231 << "d.M.yyyy"
                                  << "31.12.2024";
        QTest::newRow("dd-MMM-yy") << 20240105 << "dd-MMM-yy"
                                   << "05-Jan-24";
        // A two-character separator keeps every field, the year included.
        QTest::newRow("multi-char separator") << 20240105 << "yyyy. MM. dd."
                                              << "2024. 01. 05.";
        QTest::newRow("no separator") << 20240105 << "yyyyMMdd"
                                      << "20240105";
        QTest::newRow("leading separator") << 20240105 << "/d/M/yyyy"
                                           << "/5/1/2024";
        QTest::newRow("empty pattern") << 20240105 << ""
                                       << "2024-01-05";
        QTest::newRow("zero") << 0 << "M/d/yyyy"
                              << "N/A";
        QTest::newRow("leap day") << 20240229 << "M/d/yyyy"
                                  << "2/29/2024";
        QTest::newRow("first year") << 10101 << "yyyy-MM-dd"
                                    << "0001-01-01";
        // Numbers that are no calendar date come back as their digits.
        QTest::newRow("month 13") << 20241301 << "M/d/yyyy"
                                  << "20241301";
        QTest::newRow("day 0") << 20240100 << "M/d/yyyy"
                               << "20240100";
        QTest::newRow("Feb 30") << 20240230 << "M/d/yyyy"
                                << "20240230";
        QTest::newRow("year 0") << 1231 << "M/d/yyyy"
                                << "1231";
        QTest::newRow("negative") << -20240105 << "M/d/yyyy"
                                  << "-20240105";
        QTest::newRow("int max") << 2147483647 << "M/d/yyyy"
                                 << "2147483647";
        QTest::newRow("int min") << int(-2147483647 - 1) << "M/d/yyyy"
                                 << "-2147483648";
    }
    void formatWithPattern()
    {
        QFETCH(int, number);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(
            formatDateNumber(number, pattern, QLocale(QLocale::English, QLocale::UnitedStates)),
            expected);
    }

    // The user's locale decides the form; a two-digit year is widened so the text reads back
    // to the right century.
    void userLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("formatted");

        QTest::newRow("en_US") << "en_US"
                               << "M/d/yyyy"
                               << "/"
                               << "1/5/2024";
        QTest::newRow("en_GB") << "en_GB"
                               << "dd/MM/yyyy"
                               << "/"
                               << "05/01/2024";
        QTest::newRow("de_DE") << "de_DE"
                               << "dd.MM.yyyy"
                               << "."
                               << "05.01.2024";
        QTest::newRow("sv_SE") << "sv_SE"
                               << "yyyy-MM-dd"
                               << "-"
                               << "2024-01-05";
        QTest::newRow("fi_FI") << "fi_FI"
                               << "d.M.yyyy"
                               << "."
                               << "5.1.2024";
        QTest::newRow("hu_HU") << "hu_HU"
                               << "yyyy. MM. dd."
                               << ". "
                               << "2024. 01. 05.";
        QTest::newRow("ko_KR") << "ko_KR"
                               << "yyyy. M. d."
                               << ". "
                               << "2024. 1. 5.";
        QTest::newRow("en_IN") << "en_IN"
                               << "dd/MM/yyyy"
                               << "/"
                               << "05/01/2024";
    }
    void userLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QFETCH(QString, separator);
        QFETCH(QString, formatted);
        QLocale::setDefault(QLocale(locale));

        QCOMPARE(localeShortDatePattern(), pattern);
        QCOMPARE(localeDateSeparator(), separator);
        QCOMPARE(formatLocaleDate(20240105), formatted);
        QCOMPARE(formatLocaleDate(0), QStringLiteral("N/A"));

        // Windows read these texts back as dates.
        for (const QDate d : {QDate(2024, 1, 5), QDate(1999, 12, 31), QDate(1900, 1, 1),
                              QDate(2069, 7, 14), QDate(1930, 2, 28)})
            QCOMPARE(parseLocaleDate(formatLocaleDate(dateToDateNumber(d))), d);
    }

    void separatorOfPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("separator");
        QTest::newRow("slash") << "M/d/yyyy"
                               << "/";
        QTest::newRow("dash, month name") << "dd-MMM-yy"
                                          << "-";
        QTest::newRow("two chars") << "yyyy. MM. dd."
                                   << ". ";
        QTest::newRow("none") << "yyyyMMdd"
                              << "";
        QTest::newRow("one field") << "yyyy"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("leading text") << "'x'd/M/yyyy"
                                      << "/";
    }
    void separatorOfPattern()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, separator);
        QCOMPARE(dateSeparatorOf(pattern), separator);
    }

    void dateNumberConversions()
    {
        QCOMPARE(dateNumberToDate(20240105), QDate(2024, 1, 5));
        QVERIFY(!dateNumberToDate(0).isValid());
        QVERIFY(!dateNumberToDate(20241301).isValid());
        QCOMPARE(dateToDateNumber(QDate(2024, 1, 5)), 20240105);
        QCOMPARE(dateToDateNumber(QDate()), 0);
        QVERIFY(!parseLocaleDate(QStringLiteral("not a date")).isValid());
        QVERIFY(!parseLocaleDate(QString()).isValid());
        QCOMPARE(parseLocaleDate(QStringLiteral(" 2024-01-05 ")), QDate(2024, 1, 5));
    }

    // What a user types in a date box, in the user's own short form: exactly that date, or none.
    void typedDates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: refused
        const QDate jan5(2005, 1, 5);
        const QDate none;
        auto row = [](const char* locale, const char* text, const QDate& d) {
            QTest::addRow("%s %s", locale, text)
                << QString::fromLatin1(locale) << QString::fromUtf8(text) << d;
        };
        for (const char* l : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "C"})
            row(l, "2005-01-05", jan5);
        // en_US: M/d/yy
        row("en_US", "1/5/2005", jan5);
        row("en_US", "01/05/2005", jan5);
        row("en_US", "1/5/05", jan5);
        row("en_US", " 01/05/05 ", jan5);
        row("en_US", "Jan 5, 2005", jan5);
        row("en_US", "1/18/2011", QDate(2011, 1, 18));
        row("en_US", "13/5/2005", none);
        row("en_US", "2/30/2005", none);
        row("en_US", "1/5", none);
        row("en_US", "1/5/2005/7", none);
        row("en_US", "1/5/205", none);
        row("en_US", "1/5/46", QDate(2046, 1, 5)); // today 2026: up to 20 years ahead
        row("en_US", "1/5/47", QDate(1947, 1, 5));
        // en_GB: dd/MM/yyyy
        row("en_GB", "05/01/2005", jan5);
        row("en_GB", "5/1/2005", jan5);
        row("en_GB", "5/1/05", jan5);
        row("en_GB", "05 Jan 2005", jan5);
        row("en_GB", "1 Jan 2011", QDate(2011, 1, 1));
        row("en_GB", "01/01/2011", QDate(2011, 1, 1));
        row("en_GB", "31/12/1999", QDate(1999, 12, 31));
        row("en_GB", "31/02/2011", none);
        row("en_GB", "5/1/2005 x", none);
        row("en_GB", "", none);
        // de_DE: dd.MM.yy
        row("de_DE", "05.01.2005", jan5);
        row("de_DE", "5.1.05", jan5);
        row("de_DE", "5.1.2005", jan5);
        row("de_DE", "5. Januar 2005", jan5);
        row("de_DE", "32.1.2005", none);
        // fr_FR: dd/MM/yyyy
        row("fr_FR", "05/01/2005", jan5);
        row("fr_FR", "5/1/05", jan5);
        row("fr_FR", "5 janv. 2005", jan5);
        row("fr_FR", "1 janvier 2011", QDate(2011, 1, 1));
        // ja_JP: yyyy/MM/dd
        row("ja_JP", "2005/01/05", jan5);
        row("ja_JP", "2005/1/5", jan5);
        row("ja_JP", "05/1/5", jan5);
        row("ja_JP", "2005年1月5日", jan5);
        row("ja_JP", "5/1/2005", none);
        // C: d MMM yyyy
        row("C", "5 Jan 2005", jan5);
        row("C", "05 jan 05", jan5);
        row("C", "5/1/2005", jan5);
        row("C", "5 Foo 2005", none);
    }
    void typedDates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        Clock::setTodayForTests(QDate(2026, 6, 1));
        QLocale::setDefault(QLocale(locale));
        const QDate d = parseLocaleDate(text);
        Clock::setTodayForTests({});
        QCOMPARE(d, expected);
        // What is shown is read back as the same date.
        if (expected.isValid())
            QCOMPARE(parseLocaleDate(formatLocaleDate(dateToDateNumber(d))), d);
    }

    // No 32-bit input crashes or yields an empty text, whatever the locale.
    void anyNumberGivesText()
    {
        QList<qint32> numbers{0,    1,        -1,       99,        100,        101,
                              1231, 19000101, 99991231, 100000101, 2147483647, -2147483647 - 1};
        QRandomGenerator rng(20240105);
        for (int i = 0; i < 20000; ++i)
            numbers << qint32(rng.generate());
        for (int i = 0; i < 20000; ++i)
            numbers << qint32(rng.bounded(19000101, 21001231));
        for (const char* name : {"en_US", "de_DE", "hu_HU", "bg_BG", "ja_JP"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            for (const qint32 n : numbers)
                QVERIFY2(!formatLocaleDate(n).isEmpty(), qPrintable(QString::number(n)));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocaleDates)
#include "tst_localedates.moc"
