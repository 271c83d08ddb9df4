// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/Codec.h"
#include "store/DataFile.h"
#include "store/FolderIndex.h"
#include "store/StoreError.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace ms;

class TestCodec : public QObject
{
    Q_OBJECT

    static QByteArray mbf(double v)
    {
        std::uint8_t b[4];
        floatToMbf(v, b);
        return QByteArray(reinterpret_cast<const char*>(b), 4);
    }

private Q_SLOTS:
    void cleanup() { setVectorDecode(true); }

    void mbfCheckValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1.0") << 1.0 << QByteArray::fromHex("00000081");
        QTest::newRow("-1.0") << -1.0 << QByteArray::fromHex("00008081");
        QTest::newRow("0.5") << 0.5 << QByteArray::fromHex("00000080");
        QTest::newRow("-0.25") << -0.25 << QByteArray::fromHex("0000807F");
        QTest::newRow("100.25") << 100.25 << QByteArray::fromHex("00804887");
        QTest::newRow("date 2010-01-04") << 1100104.0 << QByteArray::fromHex("404A0695");
        QTest::newRow("zero") << 0.0 << QByteArray::fromHex("00000000");
        QTest::newRow("negative zero") << -0.0 << QByteArray::fromHex("00000000");
    }
    void mbfCheckValues()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(mbf(value).toHex(), bytes.toHex());
        QCOMPARE(double(mbfToFloat(reinterpret_cast<const std::uint8_t*>(bytes.constData()))),
                 value);
    }

    void mbfSmallExponentsReadAsZero_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("00 00 00 02") << QByteArray::fromHex("00000002");
        QTest::newRow("junk, exponent 1") << QByteArray::fromHex("FFFFFF01");
        QTest::newRow("junk, exponent 0") << QByteArray::fromHex("12345600");
    }
    void mbfSmallExponentsReadAsZero()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(mbfToFloat(reinterpret_cast<const std::uint8_t*>(bytes.constData())), 0.0f);
    }

    void mbfRefusesWhatItCannotHold_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("2^127") << std::ldexp(1.0, 127);
        QTest::newRow("1e39") << 1e39;
        QTest::newRow("-3e38") << -3e38;
        QTest::newRow("-2^127") << -std::ldexp(1.0, 127);
        // Below 2^127 as a double, 2^127 once rounded to a float.
        QTest::newRow("rounds up to 2^127") << std::ldexp(1.0, 127) - std::ldexp(1.0, 101);
    }
    void mbfRefusesWhatItCannotHold()
    {
        QFETCH(double, value);
        QVERIFY(!fitsMbf(value));
        std::uint8_t b[4];
        QVERIFY_THROWS_EXCEPTION(StoreError, floatToMbf(value, b));
    }

    // The ends of the MBF range: the largest magnitude, the smallest normal one and what lies
    // just inside them.
    void mbfLimits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<float>("back");
        const float largest = std::nextafter(std::ldexp(1.0f, 127), 0.0f);
        QTest::newRow("largest") << double(largest) << QByteArray::fromHex("FFFF7FFF") << largest;
        QTest::newRow("-largest") << -double(largest) << QByteArray::fromHex("FFFFFFFF")
                                  << -largest;
        QTest::newRow("rounds down to the largest") << std::ldexp(1.0, 127) - std::ldexp(1.0, 103)
                                                    << QByteArray::fromHex("FFFF7FFF") << largest;
        const float smallest = std::numeric_limits<float>::min(); // 2^-126
        QTest::newRow("smallest normal")
            << double(smallest) << QByteArray::fromHex("00000003") << smallest;
        QTest::newRow("-smallest normal")
            << -double(smallest) << QByteArray::fromHex("00008003") << -smallest;
        QTest::newRow("largest denormal, zero")
            << double(std::nextafter(smallest, 0.0f)) << QByteArray(4, '\0') << 0.0f;
    }
    void mbfLimits()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        QFETCH(float, back);
        QVERIFY(fitsMbf(value));
        QCOMPARE(mbf(value), bytes);
        QCOMPARE(mbfToFloat(reinterpret_cast<const std::uint8_t*>(bytes.constData())), back);
    }

    void mbfRoundTripsEveryNormalFloat()
    {
        QVERIFY(fitsMbf(1.7e38));
        QCOMPARE(mbf(1e-45), QByteArray(4, '\0')); // denormal: zero
        QRandomGenerator rng(42);
        for (int i = 0; i < 200000; ++i) {
            const float f = std::bit_cast<float>(rng.generate());
            if (!std::isfinite(f) || std::fpclassify(f) == FP_SUBNORMAL || !fitsMbf(f))
                continue;
            std::uint8_t b[4];
            floatToMbf(f, b);
            QCOMPARE(mbfToFloat(b), f == 0.0f ? 0.0f : f);
        }
    }

    // Rows are encoded by layout-specific loops: each value as floatToMbf writes it, in the
    // layout's order, and what it refuses refused.
    void rowsEncodeAsSingleValues_data()
    {
        QTest::addColumn<int>("bitset");
        for (const int b : {0x1F, 0x3F, 0x7F, 0xBF, 0xFF, 0x0F, 0x67})
            QTest::addRow("bitset %02X", b) << b;
    }
    void rowsEncodeAsSingleValues()
    {
        QFETCH(int, bitset);
        const std::uint8_t fieldOrder[8] = {FieldDate, FieldTime,  FieldOpen,   FieldHigh,
                                            FieldLow,  FieldClose, FieldVolume, FieldOpenInterest};
        const int fields = std::popcount(unsigned(bitset));
        QRandomGenerator rng{std::uint32_t(bitset)};
        auto value = [&] {
            const float f = std::bit_cast<float>(rng.generate());
            const int pick = int(rng.bounded(8));
            return pick == 0    ? 0.0f
                   : pick == 1  ? -0.0f
                   : pick == 2  ? 1e-40f
                   : pick == 3  ? -1e-41f
                   : fitsMbf(f) ? f
                                : float(rng.bounded(100000)) / 8 - 6000;
        };
        std::vector<Record> records(500);
        for (Record& r : records) {
            r.date = 19000101 + int(rng.bounded(3000000));
            r.time = int(rng.bounded(235959));
            r.open = value(), r.high = value(), r.low = value(), r.close = value();
            r.volume = value(), r.openInterest = value();
        }
        std::vector<std::uint8_t> bytes(records.size() * 4 * std::size_t(fields));
        encodeRows(records.data(), records.size(), fields, std::uint8_t(bitset), bytes.data());
        const std::uint8_t* p = bytes.data();
        for (const Record& r : records) {
            const double canonical[8] = {dateNumberToFloat(r.date),
                                         double(r.time),
                                         r.open,
                                         r.high,
                                         r.low,
                                         r.close,
                                         r.volume,
                                         r.openInterest};
            for (int k = 0; k < 8; ++k) {
                if (!(bitset & fieldOrder[k]))
                    continue;
                std::uint8_t expected[4];
                floatToMbf(canonical[k], expected);
                QCOMPARE(QByteArray(reinterpret_cast<const char*>(p), 4).toHex(),
                         QByteArray(reinterpret_cast<const char*>(expected), 4).toHex());
                p += 4;
            }
        }
        for (const float bad : {std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), 3e38f}) {
            std::vector<Record> one(1);
            one[0].date = 20240105;
            one[0].close = bad;
            QVERIFY_THROWS_EXCEPTION(
                StoreError,
                encodeRows(one.data(), 1, fields, std::uint8_t(bitset | FieldClose), bytes.data()));
        }
    }

    // Rows decode as mbfToFloat and floatToDateNumber read each value, by every layout's loop,
    // with and without the vector instructions the processor has (AVX2 where it has them, for
    // the 7-field daily layout): raw values of every exponent class and sign, dates around the
    // edges of what reads as a date, and row counts around the loops' steps.
    void rowsDecodeAsSingleValues_data()
    {
        QTest::addColumn<int>("bitset");
        QTest::addColumn<bool>("vector");
        for (const int b : {0x7F, 0x1F, 0x3F, 0xBF, 0xFF, 0x0F, 0x67})
            for (const bool vector : {true, false})
                QTest::addRow("bitset %02X%s", b, vector ? "" : ", portable") << b << vector;
    }
    void rowsDecodeAsSingleValues()
    {
        QFETCH(int, bitset);
        QFETCH(bool, vector);
        setVectorDecode(vector);
        const std::uint8_t fieldOrder[8] = {FieldDate, FieldTime,  FieldOpen,   FieldHigh,
                                            FieldLow,  FieldClose, FieldVolume, FieldOpenInterest};
        const int fields = std::popcount(unsigned(bitset));
        const std::size_t recordSize = 4 * std::size_t(fields);
        QRandomGenerator rng{std::uint32_t(bitset) + 7};
        const std::uint8_t exponents[] = {0,   1,   2,   3,   4,   127, 128, 129,
                                          130, 150, 151, 152, 153, 254, 255};
        const float dates[] = {0.0f,        0.5f,      1.0f,       -1.0f,      -0.5f,
                               101.0f,      991231.5f, 1100104.0f, 9999999.0f, 1.0e7f,
                               10000001.0f, 1.5e38f,   1e-38f};
        auto raw = [&]() -> std::uint32_t {
            const std::uint32_t r = rng.generate();
            switch (rng.bounded(4)) {
            case 0: // a special exponent, any sign and mantissa
                return (r & 0xFFFFFF) | std::uint32_t(exponents[rng.bounded(15)]) << 24;
            case 1: { // a value near a date's edges
                std::uint8_t b[4];
                floatToMbf(dates[rng.bounded(13)], b);
                return getU32(b);
            }
            default:
                return r;
            }
        };
        for (const std::size_t rows : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 1000, 1001}) {
            // The header record comes first, as in a file: a row's loader may read before it.
            std::vector<std::uint8_t> bytes((rows + 1) * recordSize, 0xA5);
            for (std::size_t i = 0; i < rows * std::size_t(fields); ++i)
                putU32(bytes.data() + recordSize + 4 * i, raw());
            std::vector<Record> records;
            records.reserve(rows);
            decodeRows(bytes.data() + recordSize, rows, fields, std::uint8_t(bitset), records);
            QCOMPARE(records.size(), rows);
            for (std::size_t i = 0; i < rows; ++i) {
                const std::uint8_t* p = bytes.data() + recordSize * (i + 1);
                float canonical[8] = {};
                for (int k = 0, n = 0; k < 8; ++k)
                    if (bitset & fieldOrder[k])
                        canonical[k] = mbfToFloat(p + 4 * n++);
                const Record expected{floatToDateNumber(canonical[0]),
                                      floatToTimeNumber(canonical[1]),
                                      canonical[2],
                                      canonical[3],
                                      canonical[4],
                                      canonical[5],
                                      canonical[6],
                                      canonical[7]};
                const auto bitsOf = [](const Record& r) {
                    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r).toHex();
                };
                if (bitsOf(records[i]) != bitsOf(expected))
                    QFAIL(qPrintable(
                        QStringLiteral("%1 rows, row %2 (%3): %4, expected %5")
                            .arg(rows)
                            .arg(i)
                            .arg(QByteArray(reinterpret_cast<const char*>(p), int(recordSize))
                                     .toHex())
                            .arg(bitsOf(records[i]))
                            .arg(bitsOf(expected))));
            }
        }
    }

    void shortestDecimals_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<double>("expected");
        QTest::newRow("19.99") << 19.99f << 19.99;
        QTest::newRow("0.1") << 0.1f << 0.1;
        QTest::newRow("1234.5677") << 1234.5677f << 1234.5677;
        QTest::newRow("volume 16777216") << 16777216.0f << 16777216.0;
        QTest::newRow("negative") << -12.35f << -12.35;
        QTest::newRow("zero") << 0.0f << 0.0;
    }
    void shortestDecimals()
    {
        QFETCH(float, stored);
        QFETCH(double, expected);
        QCOMPARE(shortestDouble(stored), expected);
        QCOMPARE(float(shortestDouble(stored)), stored); // still the stored value
    }

    void dates()
    {
        QCOMPARE(floatToDateNumber(970923.0f), 19970923);
        QCOMPARE(floatToDateNumber(1100104.0f), 20100104);
        QCOMPARE(dateNumberToFloat(20100104), 1100104.0f);
        QCOMPARE(floatToDateNumber(0.0f), 0);
        QCOMPARE(floatToDateNumber(-5.0f), 0);
        QCOMPARE(floatToDateNumber(std::numeric_limits<float>::quiet_NaN()), 0);
        QCOMPARE(floatToDateNumber(3e38f), 0);
        QCOMPARE(floatToTimeNumber(91600.0f), 91600);
        QVERIFY(isValidDateNumber(20240229));
        QVERIFY(!isValidDateNumber(20230229));
        QVERIFY(!isValidDateNumber(20241301));
        QVERIFY(!isValidDateNumber(20240100));
        QVERIFY(!isValidDateNumber(18991231));
    }

    // A date is storable when the reader gives it back from the MBF of a data file and the IEEE
    // single of EMASTER: the first and last such dates, and the ones just across.
    void storableDates_data()
    {
        QTest::addColumn<qint32>("date");
        QTest::addColumn<bool>("storable");
        QTest::newRow("first") << 19000101 << true;
        QTest::newRow("day before the first") << 18991231 << false;
        QTest::newRow("last") << 28991231 << true;
        QTest::newRow("day after the last") << 29000101 << false;
        QTest::newRow("3000-01-01") << 30000101 << false;
        QTest::newRow("3577-12-31 (24 bits)") << 35771231 << false;
        QTest::newRow("2200-02-29, no leap day") << 22000229 << false;
        QTest::newRow("2896-02-29") << 28960229 << true;
    }
    void storableDates()
    {
        QFETCH(qint32, date);
        QFETCH(bool, storable);
        QCOMPARE(isStorableDate(date), storable);
        if (!isValidDateNumber(date) || date < 19000101)
            return;
        std::uint8_t b[4];
        floatToMbf(dateNumberToFloat(date), b);
        const std::int32_t fromMbf = floatToDateNumber(mbfToFloat(b));
        putIeee(b, dateNumberToFloat(date));
        const std::int32_t fromIeee = floatToDateNumber(getIeee(b));
        // Past the last, the float still holds the number; the reader takes it for no date.
        QCOMPARE(fromMbf, storable ? date : 0);
        QCOMPARE(fromIeee, storable ? date : 0);
    }

    void windows1252()
    {
        // Every byte survives the trip to UTF-8 and back.
        std::string all;
        for (int b = 1; b < 256; ++b)
            all += char(b);
        QCOMPARE(utf8ToCp1252(cp1252ToUtf8(all), "name"), all);

        QCOMPARE(QString::fromStdString(cp1252ToUtf8("Soci\xE9t\xE9 G\xE9n\xE9rale \x80")),
                 QStringLiteral("Société Générale €"));
        QCOMPARE(utf8ToCp1252("Nestlé €", "name"), std::string("Nestl\xE9 \x80"));
        QVERIFY_THROWS_EXCEPTION(StoreError, utf8ToCp1252("漢字", "name"));
        QVERIFY_THROWS_EXCEPTION(StoreError, utf8ToCp1252("\xC3", "name"));     // cut short
        QVERIFY_THROWS_EXCEPTION(StoreError, utf8ToCp1252("\xFF\xFE", "name")); // not UTF-8
    }

    void fieldTexts()
    {
        const std::uint8_t spaced[6] = {'A', 'B', ' ', ' ', ' ', ' '};
        const std::uint8_t nulled[6] = {'A', 'B', 0, 'x', 'y', 0};
        QCOMPARE(fieldText(spaced, 6), std::string("AB"));
        QCOMPARE(fieldText(nulled, 6), std::string("AB")); // stale bytes after the NUL
    }
};

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
