// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled date pattern against QLocale: the same text for every date, pattern and locale.
#include "common/DatePattern.h"
#include "common/LocaleDates.h"

#include <QTest>

class TestDatePattern : public QObject
{
    Q_OBJECT

    // Valid dates from 1900 to 3577 (every 11th day, ends of months included) and numbers that
    // are no dates.
    static QList<qint32> dateNumbers()
    {
        QList<qint32> out{0,        -5,       20241301, 20240230, 20230229,
                          20240229, 19000101, 35771231, 99991231, 12345};
        for (QDate d(1900, 1, 1); d.year() <= 3577; d = d.addDays(d.year() < 2100 ? 11 : 397))
            out << dateToDateNumber(d) << dateToDateNumber(d.addDays(-d.day()));
        return out;
    }

private Q_SLOTS:
    void formatsAsQLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern"); // empty: the locale's own short date
        QTest::addColumn<bool>("numeric");
        for (const char* l : {"en_US", "de_DE", "fr_FR", "en_GB", "ja_JP", "zh_CN", "ko_KR",
                              "ru_RU", "hu_HU", "fi_FI", "bg_BG", "nl_NL", "sv_SE", "pl_PL"})
            QTest::newRow(l) << l << QString() << true;
        QTest::newRow("other digits") << "ar_EG" << QString() << false;
        QTest::newRow("other digits, fa") << "fa_IR" << QString() << false;
        QTest::newRow("month name") << "en_US"
                                    << "dd-MMM-yy" << false;
        QTest::newRow("month name de") << "de_DE"
                                       << "d. MMMM yyyy" << false;
        QTest::newRow("day name") << "en_US"
                                  << "ddd d/M/yyyy" << false;
        QTest::newRow("long day name") << "fr_FR"
                                       << "dddd d MMMM yyyy" << false;
        QTest::newRow("names ru") << "ru_RU"
                                  << "ddd, d MMM yyyy" << false;
        QTest::newRow("long names ru") << "ru_RU"
                                       << "dddd, d MMMM yyyy" << false;
        QTest::newRow("long names pl") << "pl_PL"
                                       << "d MMMM yyyy, dddd" << false;
        QTest::newRow("five M") << "en_US"
                                << "MMMMM d yyyy" << false;
        QTest::newRow("C locale") << "C" << QString() << false;
        QTest::newRow("two-digit year") << "en_US"
                                        << "M/d/yy" << true;
        QTest::newRow("three y") << "en_US"
                                 << "yyy.M.d" << true;
        QTest::newRow("five y") << "en_US"
                                << "yyyyy-MM-dd" << true;
        QTest::newRow("single y") << "en_US"
                                  << "d/M/y" << true;
        QTest::newRow("quoted") << "en_US"
                                << "'Day' d 'of' M, yyyy" << true;
        QTest::newRow("quotes doubled") << "en_US"
                                        << "yyyy''MM'''s' dd'" << true;
        QTest::newRow("time letters stay") << "en_US"
                                           << "h:mm d.M.yyyy AP" << true;
        QTest::newRow("no separator") << "en_US"
                                      << "yyyyMMdd" << true;
        QTest::newRow("multi-character separator") << "sk_SK"
                                                   << "d. M. yyyy" << true;
        QTest::newRow("non-ASCII literal") << "ja_JP"
                                           << "yyyy年M月d日" << true;
        QTest::newRow("ISO (empty pattern)") << "en_US"
                                             << "''" << true;
    }
    void formatsAsQLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QFETCH(bool, numeric);
        const QLocale l(locale);
        if (pattern.isEmpty()) {
            QLocale::setDefault(l);
            pattern = localeShortDatePattern();
        }
        const DatePattern compiled(pattern, l);
        QCOMPARE(compiled.isNumeric(), numeric);
        // Only other digits, and runs of five letters or more, go through QLocale; names are the
        // locale's, taken once.
        QCOMPARE(compiled.needsLocale(),
                 l.zeroDigit() != u"0" || pattern.contains(u"MMMMM") || pattern.contains(u"ddddd"));
        for (const qint32 n : dateNumbers()) {
            const QString expected = formatDateNumber(n, pattern, l);
            QCOMPARE(compiled.format(n), expected);
            std::string appended = "x";
            compiled.append(appended, n);
            QCOMPARE(QString::fromStdString(appended), u'x' + expected);
        }
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // A text the pattern writes reads back as its date, as the general reader of the user's
    // short date reads it; other texts are left to that reader.
    void parsesWhatItWrites_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* l :
             {"en_US", "de_DE", "fr_FR", "ja_JP", "zh_CN", "ko_KR", "hu_HU", "bg_BG", "sk_SK"})
            QTest::newRow(l) << l;
    }
    void parsesWhatItWrites()
    {
        QFETCH(QString, locale);
        const QLocale l(locale);
        QLocale::setDefault(l);
        const DatePattern compiled(localeShortDatePattern(), l);
        for (const qint32 n : dateNumbers()) {
            const QByteArray text = compiled.format(n).toUtf8();
            const qint32 read = compiled.parseExact(text.toStdString());
            if (dateNumberToDate(n).isValid()) {
                QCOMPARE(read, n);
                QCOMPARE(dateToDateNumber(parseLocaleDate(QString::fromUtf8(text), l)), n);
            } else {
                QCOMPARE(read, 0);
            }
        }
        for (const char* other : {"", "1/2", "2024-01-05", "99/99/9999", " 1/2/2024", "1/2/2024 ",
                                  "01/02/2024x", "31.02.2024", "1.1.1", "1/1/20245"})
            QCOMPARE(compiled.parseExact(other), 0);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void leadingZerosOnlyWhereThePatternWritesThem()
    {
        const DatePattern us(QStringLiteral("M/d/yyyy"), QLocale(QStringLiteral("en_US")));
        QCOMPARE(us.parseExact("1/5/2024"), 20240105);
        QCOMPARE(us.parseExact("01/05/2024"), 0); // the general reader takes it
        QCOMPARE(us.parseExact("12/31/1999"), 19991231);
        const DatePattern two(QStringLiteral("M/d/yy"), QLocale(QStringLiteral("en_US")));
        QCOMPARE(two.parseExact("1/5/24"), 0); // no century in the text
    }
};

QTEST_GUILESS_MAIN(TestDatePattern)
#include "tst_datepattern.moc"
