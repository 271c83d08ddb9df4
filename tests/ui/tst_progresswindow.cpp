// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

class TestProgressWindow : public QObject
{
    Q_OBJECT

    static QProgressBar* bar(ProgressWindow& w)
    {
        return w.findChild<QProgressBar*>("recordsProgressBar");
    }
    static QPushButton* cancel(ProgressWindow& w)
    {
        return w.findChild<QPushButton*>("cancelButton");
    }

private Q_SLOTS:
    void showsCaptionMessageAndBar()
    {
        ProgressWindow w;
        w.showProgress();
        QVERIFY(w.isVisible());
        w.setProgressRange(0, 4);
        w.setProgressCaption(QStringLiteral("Read Security data..."));
        w.setProgressMessage(QStringLiteral("Progress...."));
        w.setProgressStep(1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Read Security data..."));
        QCOMPARE(w.findChild<QLabel*>("messageLabel")->text(), QStringLiteral("Progress...."));
        QCOMPARE(bar(w)->minimum(), 0);
        QCOMPARE(bar(w)->maximum(), 4);

        w.stepProgress();
        w.stepProgress();
        QCOMPARE(w.value(), 2);
        // Stepping past the end stays at the end.
        for (int i = 0; i < 5; ++i)
            w.stepProgress();
        QCOMPARE(w.value(), 4);
        QVERIFY(!w.progressCancelled());

        w.closeProgress();
        QVERIFY(!w.isVisible());
    }

    void emptyRangeIsNotABusyBar()
    {
        ProgressWindow w;
        w.showProgress();
        w.setProgressRange(0, 0);
        QVERIFY(bar(w)->maximum() > bar(w)->minimum());
        QCOMPARE(w.value(), 0);
    }

    // A click waiting in the event queue is seen by the next poll.
    void cancelClickIsSeen()
    {
        ProgressWindow w;
        w.showProgress();
        w.setProgressRange(0, 100000);
        QMetaObject::invokeMethod(cancel(w), &QPushButton::click, Qt::QueuedConnection);
        bool stopped = false;
        for (int i = 0; i < 100000 && !stopped; ++i) {
            w.stepProgress();
            stopped = w.progressCancelled();
            if (!stopped)
                QTest::qWait(1);
        }
        QVERIFY(stopped);
        QVERIFY(w.isVisible()); // the caller closes it
    }

    void escapeAndCloseBoxAskToStop_data()
    {
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("escape") << true;
        QTest::newRow("close box") << false;
    }
    void escapeAndCloseBoxAskToStop()
    {
        QFETCH(bool, useEscape);
        ProgressWindow w;
        w.showProgress();
        if (useEscape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
        QTest::qWait(30);
        QVERIFY(w.progressCancelled());
    }

    void releasingRemovesTheWindow()
    {
        QPointer<ProgressWindow> seen;
        {
            auto w = std::make_unique<ProgressWindow>();
            w->showProgress();
            seen = w.get();
            QVERIFY(QApplication::topLevelWidgets().contains(w.get()));
        }
        QVERIFY(seen.isNull());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ProgressWindow*>(top));
    }
};

QTEST_MAIN(TestProgressWindow)
#include "tst_progresswindow.moc"
