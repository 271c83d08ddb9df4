#include "store/Codec.h"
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
    }
    void mbfRefusesWhatItCannotHold()
    {
        QFETCH(double, value);
        QVERIFY(!fitsMbf(value));
        std::uint8_t b[4];
        QVERIFY_THROWS_EXCEPTION(StoreError, floatToMbf(value, b));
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
