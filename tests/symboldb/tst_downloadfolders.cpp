// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/DataFolders.h"
#include "support/TestFolders.h"
#include "symboldb/DownloadFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Password = QStringLiteral("806PLOVER270");
const QString RealFolders = QStringLiteral("/work/shared/msdata");

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

class TestDownloadFolders : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::unique_ptr<SymbolDatabase> database(const QString& name)
    {
        QFile::remove(path(name));
        SymbolDatabase::create(path(name), Password, {});
        return std::make_unique<SymbolDatabase>(path(name), Password);
    }

private Q_SLOTS:
    void recognition_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("metastock");
        QTest::newRow("MASTER") << QStringList{"MASTER", "F1.DAT"} << true;
        QTest::newRow("lower-case master") << QStringList{"master"} << true;
        QTest::newRow("Emaster only") << QStringList{"Emaster"} << true;
        QTest::newRow("XMASTER only") << QStringList{"XMASTER", "F256.MWD"} << true;
        QTest::newRow("data files only") << QStringList{"F1.DAT", "F2.DAT"} << false;
        QTest::newRow("a backup copy") << QStringList{"master.bak"} << false;
        QTest::newRow("a folder named MASTER") << QStringList{"MASTER/F1.DAT"} << false;
        QTest::newRow("empty") << QStringList{} << false;
    }
    void recognition()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, metastock);
        const QString dir = path(QTest::currentDataTag());
        QDir().mkpath(dir);
        for (const QString& f : files)
            touch(dir + u'/' + f);
        QCOMPARE(isMetaStockFolder(dir), metastock);
    }

    // The real folders other programs wrote, the Intraday folder inside one of them too.
    void findsTheRealFolders()
    {
        const QStringList found = findMetaStockFolders(RealFolders);
        QStringList expected;
        for (const char* f : {"asx", "bbfinance", "equis_b", "italy_xmaster", "mininge_6field",
                              "premium_heating_oil", "stooq_intraday7", "italy_xmaster/Intraday"})
            expected << RealFolders + u'/' + QLatin1String(f);
        QCOMPARE(found, expected);
        QCOMPARE(findMetaStockFolders(RealFolders + "/asx"), QStringList{RealFolders + "/asx"});
    }

    // Hidden folders below are caches or trash; a link back up is walked once; a hidden folder
    // chosen itself is looked at.
    void findPassesOverHiddenFoldersAndLoops()
    {
        const QString top = path("walk");
        touch(top + "/us/MASTER");
        touch(top + "/.trash/old/MASTER");
        touch(top + "/deep/er/still/EMASTER");
        touch(top + "/plain/notes.txt");
        QVERIFY(QFile::link(top, top + "/deep/up"));
        QVERIFY(QFile::link(top + "/us", top + "/us-again"));
        QVERIFY(QFile::link("/proc", top + "/kernel")); // endless and never data
        const QStringList found = findMetaStockFolders(top);
        QCOMPARE(found, QStringList({top + "/us", top + "/deep/er/still"}));
        QCOMPARE(findMetaStockFolders(top + "/.trash"), QStringList{top + "/.trash/old"});
        QCOMPARE(findMetaStockFolders(path("no such")), QStringList());
        QCOMPARE(findMetaStockFolders(top + "/plain/notes.txt"), QStringList());
    }

    void rememberFolders()
    {
        const QString us = path("us"), india = path("india");
        addSecurity(us, "IBM", {});
        addSecurity(india, "TCS.NS", {});
        touch(path("plain/readme"));
        touch(path("a-file"));
        QVERIFY(QFile::link(us, path("us-link")));
        auto db = database("remember.mdb");
        db->replaceFolders({"  " + india + "/  "}); // as the window may have stored it

        const QList<FolderChange> changes =
            rememberDownloadFolders(*db, {us, path("nowhere"), path("a-file"), path("plain"), india,
                                          path("us-link"), path("plain/../us/"), us});
        QStringList texts;
        for (const FolderChange& c : changes)
            texts << c.text();
        QCOMPARE(texts,
                 QStringList({"added " + us, path("nowhere") + ": no such folder",
                              path("a-file") + ": not a folder",
                              path("plain") + ": no MetaStock files (MASTER, EMASTER or XMASTER)",
                              "already listed: " + india, "already listed: " + us,
                              "already listed: " + us, "already listed: " + us}));
        QCOMPARE(db->readFolders(), QStringList({india + "/", us}));

        // Relative paths are stored absolute.
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        addSecurity(path("rel"), "X", {});
        const QList<FolderChange> relative = rememberDownloadFolders(*db, {"rel"});
        QDir::setCurrent(before);
        QCOMPARE(relative.first().text(), "added " + path("rel"));
        QCOMPARE(db->readFolders().last(), path("rel"));
    }

    // By its text or by the folder it names; a folder gone from the disk is removed by its text.
    void forgetFolders()
    {
        const QString us = path("f-us"), gone = path("f-gone");
        addSecurity(us, "IBM", {});
        QVERIFY(QFile::link(us, path("f-link")));
        auto db = database("forget.mdb");
        db->replaceFolders({us, gone, us + "/", path("kept")});
        const QList<FolderChange> changes =
            forgetDownloadFolders(*db, {path("f-link"), gone, path("unknown")});
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes[0].kind, FolderChange::Removed);
        QCOMPARE(changes[1].text(), "removed " + gone);
        QCOMPARE(changes[2].text(), path("unknown") + ": not in the list");
        QVERIFY(!changes[2].ok());
        QCOMPARE(db->readFolders(), QStringList{path("kept")});
    }

    // A change that fails half way leaves the list as it was.
    void failedChangeKeepsTheList()
    {
        auto db = database("atomic.mdb");
        db->replaceFolders({"/a", "/b"});
        QVERIFY_THROWS_EXCEPTION(SymbolDbError, db->changeFolders([](const QStringList&) {
            throw SymbolDbError("disk full");
            return QStringList();
        }));
        QCOMPARE(db->readFolders(), QStringList({"/a", "/b"}));
        db->changeFolders([](const QStringList& old) { return old + QStringList{" /c "}; });
        QCOMPARE(db->readFolders(), QStringList({"/a", "/b", "/c"}));
    }
};

QTEST_GUILESS_MAIN(TestDownloadFolders)
#include "tst_downloadfolders.moc"
