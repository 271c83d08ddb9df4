// SPDX-License-Identifier: GPL-3.0-or-later
// Threads 1 against Threads 5: 500 securities from a chart service that takes 50 ms an answer
// (running in a thread of its own, as a remote service would), pacing off. Both runs must leave
// byte-identical folders; the target is Threads 5 at least 4x faster.
#include "QuietProgress.h"
#include "common/Clock.h"
#include "common/SettingsStore.h"
#include "download/DownloadEngine.h"
#include "download/DownloadSelection.h"
#include "store/MetaStockWriter.h"
#include "support/FakeChartService.h"
#include "support/TestFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QList<int> numbers = numberArguments(argc, argv); // [N] [LATENCY_MS]
    const int securities = numbers.value(0, 500);
    const int latencyMs = numbers.value(1, 50);
    QTemporaryDir home;
    qputenv("TARNWICK_HOME", QFile::encodeName(home.path()));
    SettingsStore::save("Tarnwick", "Network", "RequestsPerSecondPerHost", "0");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDate today(2024, 12, 31);
    Clock::setTodayForTests(today);

    QList<FakeQuoteService::DailyRow> days =
        FakeQuoteService::generateDays(QDate(2024, 1, 1), today);
    days = days.mid(days.size() - 250);

    // The service lives in its own thread, so it answers while the engine writes.
    QThread serverThread;
    QObject inServerThread;
    inServerThread.moveToThread(&serverThread);
    serverThread.start();
    FakeChartService* service = nullptr;
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            service = new FakeChartService;
            service->setDelayMs(latencyMs);
            FakeChartService::Security s;
            s.bars = FakeChartService::barsFrom(days);
            for (int i = 0; i < securities; ++i)
                service->setSecurity(QStringLiteral("S%1").arg(i), s);
        },
        Qt::BlockingQueuedConnection);

    const QString source = home.filePath("source");
    for (int i = 0; i < securities; ++i)
        addSecurity(source, QStringLiteral("S%1").arg(i), days.mid(0, 200));

    double ms[2] = {};
    QMap<QString, QByteArray> files[2];
    int completed[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const QString dir = home.filePath(QStringLiteral("run%1").arg(pass));
        copyFolder(source, dir);
        SelectionRows rows = listFolderRows(dir, today);
        for (SelectionRow& r : rows)
            r.checked = true;
        shared().DownloadList = buildDownloadList(rows, today);

        QuietProgress quiet;
        DownloadEngine engine(quiet);
        engine.source = "chart";
        engine.chartUrl = service->baseUrl();
        engine.threads = pass == 0 ? 1 : 5;
        QElapsedTimer t;
        t.start();
        engine.runDownload();
        ms[pass] = double(t.nsecsElapsed()) / 1e6;
        completed[pass] = engine.completedCount;
        files[pass] = folderBytes(dir);
    }
    QMetaObject::invokeMethod(
        &inServerThread, [&] { delete service; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    const bool same = files[0] == files[1];
    const double speedup = ms[0] / ms[1];
    QTextStream out(stdout);
    out << "securities " << securities << ", " << latencyMs << " ms an answer, 50 new days each\n"
        << "Threads 1: " << ms[0] << " ms (" << completed[0] << " OK)\n"
        << "Threads 5: " << ms[1] << " ms (" << completed[1] << " OK)\n"
        << "speed-up " << speedup << "x (target 4x): " << (speedup >= 4 ? "met" : "NOT met") << '\n'
        << "folders byte-identical: " << (same ? "yes" : "NO") << '\n';
    return same && completed[0] == securities && completed[1] == securities ? 0 : 1;
}
