// SPDX-License-Identifier: GPL-3.0-or-later
// The independent reader against what another program's reader decodes from the same real folders.
#include "support/IndependentReader.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

const QString kData = QStringLiteral("/work/shared/msdata");

QList<QByteArray> xzLines(const QString& path)
{
    QProcess xz;
    xz.start(QStringLiteral("xz"), {QStringLiteral("-dc"), path});
    if (!xz.waitForFinished(60000) || xz.exitCode() != 0)
        return {};
    QList<QByteArray> lines = xz.readAllStandardOutput().split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.removeFirst(); // the column names
    return lines;
}

QStringList csvFields(const QByteArray& line)
{
    QStringList out;
    QString field;
    bool quoted = false;
    const QString text =
        IndependentReader::text(line); // the files hold the folders' own 8-bit text
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += c, ++i;
            else if (c == u'"')
                quoted = false;
            else
                field += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            out << field;
            field.clear();
        } else {
            field += c;
        }
    }
    out << field;
    return out;
}

QString isoDate(qint32 d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d / 10000, 4, 10, QLatin1Char('0'))
        .arg(d / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(d % 100, 2, 10, QLatin1Char('0'));
}

QString noNegativeZero(QString line)
{
    return line.replace(QStringLiteral("-0.00000"), QStringLiteral("0.00000"));
}

} // namespace

class TestIndependentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>(
            "problems"); // the start of each problem the folder really has
        const QStringList none;
        QTest::newRow("asx") << "asx"
                             << "asx" << none;
        QTest::newRow("bbfinance")
            << "bbfinance"
            << "bbfinance" << QStringList{"MASTER record 2 is F36", "XMASTER: not an XMASTER file"};
        QTest::newRow("equis_b") << "equis_b"
                                 << "equis_b" << none;
        QTest::newRow("italy_xmaster") << "italy_xmaster"
                                       << "italy_xmaster" << none;
        QTest::newRow("italy_xmaster/Intraday") << "italy_xmaster/Intraday"
                                                << "italy_xmaster_Intraday" << none;
        QTest::newRow("mininge_6field") << "mininge_6field"
                                        << "mininge_6field" << none;
        QTest::newRow("premium_heating_oil") << "premium_heating_oil"
                                             << "premium_heating_oil" << none;
        QTest::newRow("stooq_intraday7") << "stooq_intraday7"
                                         << "stooq_intraday7" << none;
    }
    void realFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QFETCH(QStringList, problems);
        const QString dir = kData + u'/' + folder;
        if (!QDir(dir).exists())
            QSKIP("the real folders are not on this machine");
        const IndependentReader::Folder f = IndependentReader::read(dir);

        QList<IndependentReader::Security> mine = f.securities;
        std::stable_sort(mine.begin(), mine.end(),
                         [](const auto& a, const auto& b) { return a.fileNumber < b.fileNumber; });
        const QList<QByteArray> symbols =
            xzLines(kData + "/expected/" + expected + ".symbols.csv.xz");
        QVERIFY(!symbols.isEmpty());
        QCOMPARE(mine.size(), symbols.size());
        for (qsizetype i = 0; i < mine.size(); ++i) {
            const IndependentReader::Security& s = mine[i];
            const QString got = QStringList{s.symbol,
                                            s.name,
                                            QString(QLatin1Char(s.periodicity)),
                                            isoDate(s.firstDate),
                                            isoDate(s.lastDate),
                                            QString::number(s.fileNumber),
                                            s.fileName,
                                            QString::number(s.bitset),
                                            QString::number(s.recordNumber),
                                            QString(QLatin1Char(s.kind))}
                                    .join(u'|');
            QCOMPARE(got, csvFields(symbols[i]).join(u'|'));
        }

        QStringList lines;
        for (const IndependentReader::Security& s : mine)
            for (const QString& l : IndependentReader::dataLines(s))
                lines << noNegativeZero(s.symbol + u',' + l);
        const QList<QByteArray> data = xzLines(kData + "/expected/" + expected + ".data.csv.xz");
        QCOMPARE(lines.size(), data.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i] != noNegativeZero(QString::fromLatin1(data[i])))
                QFAIL(qPrintable(QStringLiteral("data line %1: %2, expected %3")
                                     .arg(i + 1)
                                     .arg(lines[i], QString::fromLatin1(data[i]))));

        QCOMPARE(f.problems.size(), problems.size());
        for (qsizetype i = 0; i < problems.size(); ++i)
            QVERIFY2(f.problems[i].startsWith(problems[i]), qPrintable(f.problems.join('\n')));
    }

    // What the reader reports on folders it is shown broken.
    void reportsDamage()
    {
        const QString dir = kData + "/asx";
        if (!QDir(dir).exists())
            QSKIP("the real folders are not on this machine");
        QTemporaryDir tmp;
        for (const QString& n : QDir(dir).entryList(QDir::Files))
            QFile::copy(QDir(dir).filePath(n), tmp.filePath(n));
        QFile::setPermissions(tmp.filePath("MASTER"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(tmp.filePath("F2.DAT"), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(IndependentReader::read(tmp.path(), false).clean());
        {
            QFile m(tmp.filePath("MASTER"));
            QVERIFY(m.open(QIODevice::ReadWrite));
            QVERIFY(m.resize(53 * 100 + 20));
        }
        QFile::remove(tmp.filePath("F5.DAT"));
        {
            QFile d(tmp.filePath("F2.DAT"));
            QVERIFY(d.open(QIODevice::ReadWrite));
            QVERIFY(d.resize(28 * 10));
        }
        const IndependentReader::Folder f = IndependentReader::read(tmp.path(), false);
        QCOMPARE(f.securities.size(), 215); // the rest from EMASTER
        const QString all = f.problems.join(u'\n');
        QVERIFY2(
            all.contains("MASTER: header lists 215 securities, the file holds 99 and 20 bytes"),
            qPrintable(all));
        QVERIFY2(all.contains("F5.DAT (AMX): data file missing"), qPrintable(all));
        QVERIFY2(all.contains("F2.DAT (ABC): header counts 6555 rows, the file holds 9"),
                 qPrintable(all));
    }

    // Two index records naming one data file, and an EMASTER that no longer matches MASTER.
    void reportsSharedFiles()
    {
        const QString dir = kData + "/equis_b";
        if (!QDir(dir).exists())
            QSKIP("the real folders are not on this machine");
        QTemporaryDir tmp;
        for (const QString& n : QDir(dir).entryList(QDir::Files))
            QFile::copy(QDir(dir).filePath(n), tmp.filePath(n));
        for (const char* n : {"MASTER", "EMASTER", "XMASTER"})
            QFile::setPermissions(tmp.filePath(n), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(IndependentReader::read(tmp.path(), false).clean());
        {
            QFile m(tmp.filePath("MASTER")); // record 2 (F2) now names F1
            QVERIFY(m.open(QIODevice::ReadWrite) && m.seek(2 * 53) && m.write("\x01", 1) == 1);
            QFile e(tmp.filePath("EMASTER")); // and EMASTER lists one security fewer
            QVERIFY(e.open(QIODevice::ReadWrite) && e.write("\x01", 1) == 1);
        }
        const QString all = IndependentReader::read(tmp.path(), false).problems.join(u'\n');
        QVERIFY2(all.contains("F1 is named by two index records"), qPrintable(all));
        QVERIFY2(all.contains("MASTER lists 2 securities, EMASTER 1"), qPrintable(all));
    }
};

QTEST_GUILESS_MAIN(TestIndependentReader)
#include "tst_independentreader.moc"
