// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SettingsStore.h"
#include "support/TestHome.h"
#include "ui/WindowGeometry.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

QString stored(const QString& name)
{
    return SettingsStore::get("Tarnwick", "Geometry", name);
}

} // namespace

class TestWindowGeometry : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<WindowGeometry> m_keeper;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_keeper = std::make_unique<WindowGeometry>();
    }
    void cleanup()
    {
        m_keeper.reset();
        m_home.reset();
    }

    // Closed at one place and size, opened again there, per window name.
    void dialogComesBackWhereItWas()
    {
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        const QRect placed(available.topLeft() + QPoint(40, 60), QSize(420, 310));
        {
            QDialog d;
            d.setObjectName("ConverterDialog");
            d.show();
            d.setGeometry(placed);
            d.hide();
        }
        // The key on disk is the one earlier releases wrote.
        QVERIFY(!stored("frmConvert").isEmpty());
        QDialog again;
        again.setObjectName("ConverterDialog");
        again.resize(200, 100);
        again.move(available.center()); // where it would place itself
        again.show();
        QCOMPARE(again.geometry(), placed);

        QDialog other; // another window keeps its own place
        other.setObjectName("SecurityFinderDialog");
        other.setGeometry(QRect(available.topLeft() + QPoint(300, 200), QSize(250, 150)));
        other.show();
        QCOMPARE(other.geometry().size(), QSize(250, 150));
    }

    void mainWindowSavedAtTheEnd()
    {
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        const QRect placed(available.topLeft() + QPoint(10, 20), QSize(800, 600));
        {
            QMainWindow main;
            main.setObjectName("MainWindow");
            main.show();
            main.setGeometry(placed);
            WindowGeometry::saveAll(); // as the program ends, windows still up
        }
        QMainWindow main;
        main.setObjectName("MainWindow");
        main.show();
        QCOMPARE(main.geometry(), placed);
    }

    void whichWindows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("key"); // as earlier releases stored it
        QTest::newRow("main") << "MainWindow" << false << true << "frmMain";
        QTest::newRow("about") << "AboutDialog" << false << true << "Form3";
        QTest::newRow("splash, frameless") << "SplashScreen" << true << false << "SplashScreen";
        QTest::newRow("no name") << "" << false << false << "";
        QTest::newRow("Qt's own") << "qt_scrollarea_viewport" << false << false << "x";
        QTest::newRow("the progress window") << "ProgressWindow" << false << false << "x";
        QTest::newRow("an old name as object name") << "frmMain" << false << false << "frmMain";
    }
    void whichWindows()
    {
        QFETCH(QString, name);
        QFETCH(bool, frameless);
        QFETCH(bool, remembered);
        QFETCH(QString, key);
        QDialog d(nullptr, frameless ? Qt::FramelessWindowHint : Qt::WindowFlags());
        d.setObjectName(name);
        QCOMPARE(WindowGeometry::remembered(&d), remembered);
        d.show();
        d.hide();
        QCOMPARE(!stored(key).isEmpty(), remembered);

        QWidget inside(&d); // a child widget is never a window of its own
        inside.setObjectName("DatasheetWindow");
        QVERIFY(!WindowGeometry::remembered(&inside));
        QMessageBox box;
        QVERIFY(!WindowGeometry::remembered(&box));
    }

    // Garbage in the settings (an edited file): the window places itself.
    void unusableStoredValue()
    {
        SettingsStore::save("Tarnwick", "Geometry", "DeleteDataDialog", "not a geometry!");
        QDialog d;
        d.setObjectName("DeleteDataDialog");
        const QRect own(QApplication::primaryScreen()->availableGeometry().topLeft() +
                            QPoint(100, 100),
                        QSize(300, 200));
        d.setGeometry(own);
        QVERIFY(!WindowGeometry::restore(&d));
        d.show();
        QCOMPARE(d.geometry(), own);
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
