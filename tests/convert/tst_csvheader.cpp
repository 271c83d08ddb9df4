// SPDX-License-Identifier: GPL-3.0-or-later
// Which column holds what, from a CSV file's first line; and the plain-number reader against the
// general one it stands in for.
#include "convert/CsvFields.h"
#include "convert/CsvHeader.h"
#include "store/Codec.h"

#include <QTest>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(CsvHeader::Kind)

class TestCsvHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognise_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("adjClose");
        QTest::addColumn<CsvHeader::Kind>("kind");
        // date,time,open,high,low,close,volume,oi,ticker,per columns; -1 absent; "pos" = by
        // position
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("problem"); // start of it, for Unknown

        const auto none = CsvHeader::None, known = CsvHeader::Known, unknown = CsvHeader::Unknown;
        QTest::newRow("data, not a header") << "2024-01-02,1,2,3,4,5" << false << none << "pos"
                                            << "";
        QTest::newRow("positional order")
            << "Date,Open,High,Low,Close,Volume" << false << known << "pos"
            << "";
        QTest::newRow("positional with OI")
            << "date,open,high,low,close,volume,openinterest" << false << known << "pos"
            << "";
        QTest::newRow("quote site") << "Date,Open,High,Low,Close,Adj Close,Volume" << false << known
                                    << "0,-1,1,2,3,4,6,-1,-1,-1"
                                    << "";
        QTest::newRow("quote site, adj close taken") << "Date,Open,High,Low,Close,Adj Close,Volume"
                                                     << true << known << "0,-1,1,2,3,5,6,-1,-1,-1"
                                                     << "";
        QTest::newRow("any order, any case")
            << "VOLUME,close,Day,LOW,High,oPEN" << false << known << "2,-1,5,4,3,1,0,-1,-1,-1"
            << "";
        QTest::newRow("quoted, blanks")
            << " \"Date\" , \"Open\",\"High\" ,Low,Close,Vol,OI" << false << known << "pos"
            << "";
        QTest::newRow("MetaStock ASCII")
            << "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>"
            << false << known << "2,3,4,5,6,7,8,9,0,1"
            << "";
        QTest::newRow("MetaStock ASCII, no open")
            << "<TICKER>,<DTYYYYMMDD>,<HIGH>,<LOW>,<CLOSE>,<VOL>" << false << known
            << "1,-1,-1,2,3,4,5,-1,0,-1"
            << "";
        QTest::newRow("letters") << "\"<DATE>\",\"<OPEN>\",H,L,C,V" << false << known << "pos"
                                 << "";
        QTest::newRow("open interest spelt out")
            << "Date,High,Low,Close,Open Interest" << false << known << "0,-1,-1,1,2,3,-1,4,-1,-1"
            << "";
        QTest::newRow("unknown name")
            << "Date,Open,High,Low,Close,Dividends" << false << unknown << ""
            << "unknown column name Dividends; expected the names Date";
        QTest::newRow("unknown names") << "Date,Price,Change" << false << unknown << ""
                                       << "unknown column names Price, Change";
        QTest::newRow("empty name") << "Date,Open,,Low,Close" << false << unknown << ""
                                    << "unknown column name (an empty name)";
        QTest::newRow("named twice") << "Date,Close,High,Low,Close" << false << unknown << ""
                                     << "the column Close is named twice";
        QTest::newRow("no close") << "Date,Open,High,Low,Volume" << false << unknown << ""
                                  << "no Close column";
        QTest::newRow("no date, no low") << "Time,Open,High,Close" << false << unknown << ""
                                         << "no Date, Low column";
        QTest::newRow("adj close wanted, none there")
            << "Date,Open,High,Low,Close,Volume" << true << unknown << ""
            << "no Adj Close column";
    }
    void recognise()
    {
        QFETCH(QString, line);
        QFETCH(bool, adjClose);
        QFETCH(CsvHeader::Kind, kind);
        QFETCH(QString, columns);
        QFETCH(QString, problem);
        const CsvHeader h = recogniseCsvHeader(line.split(u','), adjClose ? CloseColumn::AdjClose
                                                                          : CloseColumn::Close);
        QCOMPARE(h.kind, kind);
        if (kind == CsvHeader::Unknown) {
            QVERIFY2(h.problem.startsWith(problem), qPrintable(h.problem));
            return;
        }
        if (kind == CsvHeader::None)
            return;
        const CsvColumns& c = h.columns;
        if (columns == u"pos") {
            QCOMPARE(c.count, 0);
            return;
        }
        QCOMPARE(c.count, int(line.split(u',').size()));
        const QString got = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
                                .arg(c.date)
                                .arg(c.time)
                                .arg(c.open)
                                .arg(c.high)
                                .arg(c.low)
                                .arg(c.close)
                                .arg(c.volume)
                                .arg(c.openInterest)
                                .arg(c.ticker)
                                .arg(c.period);
        QCOMPARE(got, columns);
    }

    // Whatever the plain reader takes, it reads as QString::toDouble does; what it leaves is
    // left to that reader.
    void plainNumbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("plain");
        for (const char* t : {"0", "-0", "12", "12.5", "-3.25", "007", "0.1", "185.64", "82488700",
                              "16777217", "3.4028235677973366e38", "0.30000000000000004",
                              "123456789012345678901234567890.5", "0.000001"})
            QTest::newRow(t) << QByteArray(t) << !QByteArray(t).contains('e');
        for (const char* t : {"+5", "1e3", "1E-3", ".5", "5.", "inf", "nan", "-", "", "1,5",
                              "1 000", "0x10", "1.2.3", "--1", "١٢"})
            QTest::newRow(t) << QByteArray(t) << false;
    }
    void plainNumbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, plain);
        double value = 0;
        const bool read =
            csv::plainNumber(std::string_view(text.constData(), std::size_t(text.size())), value);
        QCOMPARE(read, plain);
        if (read) {
            bool ok = false;
            const double general = QString::fromUtf8(text).toDouble(&ok);
            QVERIFY(ok);
            QCOMPARE(std::memcmp(&value, &general, sizeof value), 0); // bit for bit
        }
        double comma = 0;
        QByteArray withComma = text;
        withComma.replace('.', ',');
        if (plain)
            QVERIFY(csv::plainNumber(
                        std::string_view(withComma.constData(), std::size_t(withComma.size())),
                        comma, true) &&
                    comma == value);
    }

    // The short forms are read without from_chars: every digit count and place of the point,
    // bit for bit the same.
    void plainNumbersAsFromChars_data()
    {
        QTest::addColumn<int>("digits");
        for (int d = 1; d <= 17; ++d)
            QTest::addRow("%d digits", d) << d;
    }
    void plainNumbersAsFromChars()
    {
        QFETCH(int, digits);
        std::uint64_t state = 0x9E3779B97F4A7C15u * std::uint64_t(digits);
        for (int n = 0; n < 20000; ++n) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            std::string text = n % 3 == 0 ? "-" : "";
            for (int k = 0; k < digits; ++k)
                text += char('0' + (state >> (k * 3 % 60)) % 10);
            const int point = int((state >> 40) % std::uint64_t(digits + 1));
            if (point > 0 && point < digits)
                text.insert(text.size() - std::size_t(point), 1, '.');
            double fast = 0, exact = 0;
            QVERIFY(csv::plainNumber(text, fast));
            std::from_chars(text.data(), text.data() + text.size(), exact);
            if (std::memcmp(&fast, &exact, sizeof fast) != 0)
                QFAIL(qPrintable(QString::fromStdString(text)));
        }
    }

    // Lines read in one pass: what is read is what the field readers above give for each field;
    // what is not plain is left to the general reading (0).
    void plainRows_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("header"); // empty: columns by position
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("date");
        QTest::addColumn<QList<double>>("values");
        using V = QList<double>;
        const QByteArray none;
        QTest::newRow("six") << QByteArray("2024-01-05,1.5,2,1,1.75,1000") << none << 6 << 20240105
                             << V{1.5, 2, 1, 1.75, 1000, 0};
        QTest::newRow("seven, CR") << QByteArray("20240105,1,2,0.5,1.5,-0,7\r") << none << 7
                                   << 20240105 << V{1, 2, 0.5, 1.5, -0.0, 7};
        QTest::newRow("long digits")
            << QByteArray("2024-01-05,0.30000000000000004,1,1,1,82488700123456789") << none << 6
            << 20240105 << V{0.30000000000000004, 1, 1, 1, 82488700123456789.0, 0};
        QTest::newRow("header order")
            << QByteArray("1,2,3,4,2024-01-05,,5,9.5")
            << QByteArray("Open,High,Low,Close,Date,Time,Volume,Adj Close") << 8 << 20240105
            << V{1, 2, 3, 4, 5, 0};
        QTest::newRow("zero time") << QByteArray("2024-01-05,0.0,1,2,3,4,5")
                                   << QByteArray("Date,Time,Open,High,Low,Close,Volume") << 7
                                   << 20240105 << V{1, 2, 3, 4, 5, 0};
        for (const char* l : {"2024-01-05,1,2,1,1,100,0,0",
                              "2024-01-05,1,2,1,1",
                              "2024-01-05, 1,2,1,1,100",
                              "2024-01-05,+1,2,1,1,100",
                              "2024-01-05,1e2,2,1,1,100",
                              "2024-01-05,.5,2,1,1,100",
                              "2024-01-05,5.,2,1,1,100",
                              "2024-01-05,1,2,1,1,",
                              "\"2024-01-05\",1,2,1,1,100",
                              "2024-01-05;1;2;1;1;100",
                              "2024-02-30,1,2,1,1,100",
                              "3578-01-01,1,2,1,1,100",
                              "1899-12-31,1,2,1,1,100",
                              "05.01.2024,1,2,1,1,100",
                              "2024-01-05,1,2,1,1,100\r\r",
                              "20240230,1,2,1,1,100",
                              "2O240105,1,2,1,1,100",
                              "",
                              "\r",
                              "2024-01-05,1,2,1,1,1000000000000000000000000000000000000000"})
            QTest::newRow(l) << QByteArray(l) << none << 0 << 0 << V{};
        for (const char* l : {"1,2,3,4,2024-01-05,93000,5,9.5", "1,2,3,4,2024-01-05,x,5,9.5",
                              "1,2,3,4,2024-01-05,,5,9 5", "1,2,3,4,2024-01-05,,5,\"9\"",
                              "1,2,3,4,2024-01-05,,5,9;5", "1,2,3,4,2024-01-05,,5"})
            QTest::newRow(l) << QByteArray(l)
                             << QByteArray("Open,High,Low,Close,Date,Time,Volume,Adj Close") << 0
                             << 0 << V{};
    }
    void plainRows()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, header);
        QFETCH(int, fields);
        QFETCH(int, date);
        QFETCH(QList<double>, values);
        CsvColumns columns;
        if (!header.isEmpty()) {
            const CsvHeader h = recogniseCsvHeader(QString::fromUtf8(header).split(u','));
            QCOMPARE(h.kind, CsvHeader::Known);
            columns = h.columns;
        }
        const csv::RowShape shape = csv::rowShape(columns);
        qint32 got = 0;
        double v[6] = {};
        QCOMPARE(csv::plainRow(std::string_view(line.constData(), std::size_t(line.size())), shape,
                               got, v),
                 fields);
        if (fields == 0)
            return;
        QCOMPARE(got, date);
        for (int k = 0; k < 6; ++k)
            QVERIFY2(std::memcmp(&v[k], &values[k], sizeof(double)) == 0,
                     qPrintable(QString::number(k)));
    }

    // Random lines of plain and unusual fields: a line read in one pass gives, field by field,
    // what the field readers give; a line of plain fields only is always read in one pass.
    void plainRowsAgreeWithFieldReaders()
    {
        const char* const pieces[] = {"0",
                                      "-0",
                                      "7",
                                      "12.5",
                                      "-3.25",
                                      "007",
                                      "185.64",
                                      "1e3",
                                      "+5",
                                      ".5",
                                      "5.",
                                      "",
                                      " 1",
                                      "1 ",
                                      "\"1\"",
                                      "1;2",
                                      "x",
                                      "0.000001",
                                      "1234567890123456.5",
                                      "12345678901234567890123",
                                      "-99999999999999.9",
                                      "0.12345678901234567",
                                      "0.1234567890123457",
                                      "-4.0000000000000003"};
        const char* const dates[] = {"2024-01-05", "19000101",   "2024-02-29",  "2023-02-29",
                                     "35771231",   "35780101",   "2024/01/05",  "5.1.2024",
                                     "20241305",   "1899-12-31", " 2024-01-05", "28991231",
                                     "29000101",   "2899-12-31", "2900-01-01",  "18991231"};
        const csv::RowShape shape = csv::rowShape(CsvColumns());
        std::uint64_t state = 42;
        auto next = [&](std::uint64_t n) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return std::size_t((state >> 33) % n);
        };
        int plainLines = 0;
        for (int n = 0; n < 200000; ++n) {
            const int count = 5 + int(next(4));
            const bool mostlyPlain = next(2) == 0;
            std::vector<std::string> f{dates[mostlyPlain ? next(3) : next(std::size(dates))]};
            for (int k = 1; k < count; ++k)
                f.push_back(pieces[mostlyPlain ? next(7) : next(std::size(pieces))]);
            std::string line = f[0];
            for (std::size_t k = 1; k < f.size(); ++k)
                line += ',' + f[k];
            if (next(8) == 0)
                line += '\r';
            // Field by field, as the general reading's plain forms read them.
            bool plain = count == 6 || count == 7;
            qint32 expectedDate = csv::isoDate(f[0]);
            if (!expectedDate && f[0].size() == 8 &&
                f[0].find_first_not_of("0123456789") == std::string::npos)
                expectedDate = std::stoi(f[0]);
            plain = plain && ms::isStorableDate(expectedDate);
            double expected[6] = {};
            for (int k = 1; plain && k < count; ++k)
                plain = csv::plainNumber(f[std::size_t(k)], expected[k - 1]) &&
                        ms::fitsMbf(expected[k - 1]);
            qint32 got = 0;
            double v[6] = {};
            const int fields = csv::plainRow(line, shape, got, v);
            if (fields == 0 && !plain)
                continue;
            if (!plain || fields != count || got != expectedDate ||
                std::memcmp(v, expected, sizeof v) != 0)
                QFAIL(qPrintable(QStringLiteral("%1: read %2 fields")
                                     .arg(QString::fromStdString(line))
                                     .arg(fields)));
            ++plainLines;
        }
        QVERIFY(plainLines > 50000); // the table above has lines of both kinds
    }

    void isoDates()
    {
        QCOMPARE(csv::isoDate("2024-01-05"), 20240105);
        QCOMPARE(csv::isoDate("2024-02-29"), 20240229);
        QCOMPARE(csv::isoDate("1900-02-29"), 0);
        QCOMPARE(csv::isoDate("2023-02-29"), 0);
        QCOMPARE(csv::isoDate("2024-13-01"), 0);
        QCOMPARE(csv::isoDate("2024-1-05"), 0); // left to the general reader
        QCOMPARE(csv::isoDate("2024/01/05"), 0);
        QCOMPARE(csv::isoDate("0000-01-05"), 0);
        QCOMPARE(csv::isoDate("2024-01-05T00:00"), 0);
        QCOMPARE(csv::isoDate("2000-02-29"), 20000229);
        QCOMPARE(csv::isoDate("2024-02-30"), 0);
        QCOMPARE(csv::isoDate("2024-04-31"), 0);
        QCOMPARE(csv::isoDate("2024-00-10"), 0);
        QCOMPARE(csv::isoDate("2024-01-00"), 0);
        QCOMPARE(csv::isoDate("20x4-01-05"), 0);
        QCOMPARE(csv::isoDate("2024-01-0\xB5"), 0);
    }
};

QTEST_GUILESS_MAIN(TestCsvHeader)
#include "tst_csvheader.moc"
