// Which column holds what, from a CSV file's first line; and the plain-number reader against the
// general one it stands in for.
#include "convert/CsvFields.h"
#include "convert/CsvHeader.h"

#include <QTest>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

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
        const CsvHeader h = RecogniseCsvHeader(line.split(u','), adjClose ? CloseColumn::AdjClose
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
    }
};

QTEST_GUILESS_MAIN(TestCsvHeader)
#include "tst_csvheader.moc"
