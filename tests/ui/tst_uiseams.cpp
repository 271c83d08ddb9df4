// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LocaleDates.h"
#include "support/MessageRecorder.h"
#include "support/ModalDriver.h"
#include "ui/ActiveDownload.h"
#include "ui/DateBox.h"
#include "ui/FolderDialog.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialog.h"
#include "ui/SaveFileDialog.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestUiSeams : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The one download run: a stop request reaches it, what waits for its end runs then, and
    // writing tools refuse meanwhile; another window's end does not end it.
    void downloadRunState()
    {
        MessageRecorder messages;
        QObject run, other;
        bool stopAsked = false;
        int ended = 0;
        QList<bool> changes;
        connect(&ActiveDownload::instance(), &ActiveDownload::runningChanged, this,
                [&](bool r) { changes << r; });
        QVERIFY(!ActiveDownload::refuse(nullptr));
        ActiveDownload::begin(&run, [&] { stopAsked = true; });
        QVERIFY(ActiveDownload::running());
        QVERIFY(ActiveDownload::refuse(nullptr));
        QCOMPARE(messages.texts(),
                 QStringList{"A download is running. Please wait until it has finished."});
        ActiveDownload::whenEnded([&] { ++ended; });
        ActiveDownload::requestStop();
        QVERIFY(stopAsked);
        ActiveDownload::end(&other);
        QVERIFY(ActiveDownload::running());
        QCOMPARE(ended, 0);
        ActiveDownload::end(&run);
        QVERIFY(!ActiveDownload::running());
        QCOMPARE(ended, 1);
        ActiveDownload::whenEnded([&] { ++ended; }); // none runs: at once
        QCOMPARE(ended, 2);
        QCOMPARE(changes, QList<bool>({true, false}));
        disconnect(&ActiveDownload::instance(), nullptr, this, nullptr);
    }

    // A day picked in the calendar is the box's date, shown in the user's form.
    void dateBoxCalendarPick()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        DateBox box;
        box.show();
        box.setDate(QDate(2020, 6, 15));
        QCOMPARE(box.text(), QStringLiteral("15/06/2020"));
        QTest::mouseClick(box.findChild<QWidget*>(QStringLiteral("calendarButton")),
                          Qt::LeftButton);
        QVERIFY(box.calendar()->isVisible());
        QCOMPARE(box.calendar()->selectedDate(), QDate(2020, 6, 15));
        Q_EMIT box.calendar()->clicked(QDate(2011, 1, 1));
        QVERIFY(!box.calendar()->isVisible());
        QCOMPARE(box.date(), QDate(2011, 1, 1));
        QCOMPARE(box.text(), QStringLiteral("01/01/2011"));
        // Typed without leading zeros: shown again in full once the box is left.
        box.lineEdit()->setText(QStringLiteral("5/1/05"));
        Q_EMIT box.lineEdit()->editingFinished();
        QCOMPARE(box.text(), QStringLiteral("05/01/2005"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The real box: icon, title, buttons and the answer the user clicks.
    void realMessageBox_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("question");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("expected");
        QTest::newRow("notice") << int(MsgIcon::Information) << false << "Tarnwick"
                                << int(QMessageBox::Ok) << int(MsgResult::Ok);
        QTest::newRow("question yes") << int(MsgIcon::Question) << true << "Tarnwick"
                                      << int(QMessageBox::Yes) << int(MsgResult::Yes);
        QTest::newRow("question no") << int(MsgIcon::Question) << true << "Tarnwick"
                                     << int(QMessageBox::No) << int(MsgResult::No);
        QTest::newRow("failure, own title") << int(MsgIcon::Exclamation) << false << "Hyperlink"
                                            << int(QMessageBox::Ok) << int(MsgResult::Ok);
    }
    void realMessageBox()
    {
        QFETCH(int, icon);
        QFETCH(bool, question);
        QFETCH(QString, title);
        QFETCH(int, click);
        QFETCH(int, expected);

        QString seenTitle, seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        whenModalShows([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            box->button(QMessageBox::StandardButton(click))->click();
        });
        const MsgResult r =
            showMessage(nullptr, QStringLiteral("Directory Not Found."), MsgIcon(icon),
                        question ? MsgButtons::YesNo : MsgButtons::Ok, title);
        QCOMPARE(int(r), expected);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, QStringLiteral("Directory Not Found."));
        const QMessageBox::Icon want = MsgIcon(icon) == MsgIcon::Question ? QMessageBox::Question
                                       : MsgIcon(icon) == MsgIcon::Exclamation
                                           ? QMessageBox::Warning
                                           : QMessageBox::Information;
        QCOMPARE(seenIcon, want);
    }

    void recorderAnswersFromScript()
    {
        MessageRecorder rec;
        rec.answerNext(MsgResult::No);
        QCOMPARE(
            showMessage(nullptr, "Do You Want Create It?", MsgIcon::Question, MsgButtons::YesNo),
            MsgResult::No);
        QCOMPARE(showMessage(nullptr, "Already Exists."), MsgResult::Ok);
        QCOMPARE(rec.texts(), QStringList({"Do You Want Create It?", "Already Exists."}));
        QCOMPARE(rec.shown().at(0).title, QStringLiteral("Tarnwick"));
        QCOMPARE(rec.shown().at(0).icon, MsgIcon::Question);
    }

    void browseForFolderCleansTheChoice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cancel") << ""
                                << "";
        QTest::newRow("plain") << "/data/us"
                               << "/data/us";
        QTest::newRow("trailing separator") << "/data/us/"
                                            << "/data/us";
        QTest::newRow("root stays") << "/"
                                    << "/";
        QTest::newRow("doubled separators") << "/data//us//"
                                            << "/data/us";
    }
    void browseForFolderCleansTheChoice()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QString seenTitle;
        setFolderDialogHandler([&](QWidget*, const QString& title) {
            seenTitle = title;
            return chosen;
        });
        QCOMPARE(browseForFolder(nullptr, QStringLiteral("Browse For Folder")), expected);
        QCOMPARE(seenTitle, QStringLiteral("Browse For Folder"));
        setFolderDialogHandler({});
    }

    // The real picker: cancelling gives "", even after a folder was highlighted.
    void realFolderDialogCancel()
    {
        QString seenTitle;
        whenModalShows([&](QWidget* w) {
            seenTitle = w->windowTitle();
            if (auto* dialog = qobject_cast<QFileDialog*>(w))
                dialog->selectFile(QDir::tempPath());
            static_cast<QDialog*>(w)->reject();
        });
        QCOMPARE(browseForFolder(nullptr, QStringLiteral("Select Source Folder")), QString());
        QCOMPARE(seenTitle, QStringLiteral("Select Source Folder"));
    }

    // The save dialog: a test answers it; the real one starts at the suggested file and gives ""
    // when cancelled.
    void saveFileDialog()
    {
        QString seenTitle, seenSuggested;
        setSaveFileDialogHandler([&](QWidget*, const QString& title, const QString& suggested) {
            seenTitle = title;
            seenSuggested = suggested;
            return QStringLiteral("/tmp/chart.png");
        });
        QCOMPARE(
            browseForSaveFile(nullptr, "Save Chart As", "/home/me/IBM.png", "PNG images (*.png)"),
            QStringLiteral("/tmp/chart.png"));
        QCOMPARE(seenTitle, QStringLiteral("Save Chart As"));
        QCOMPARE(seenSuggested, QStringLiteral("/home/me/IBM.png"));
        setSaveFileDialogHandler({});

        QString shownFile;
        whenModalShows([&](QWidget* w) {
            seenTitle = w->windowTitle();
            if (auto* dialog = qobject_cast<QFileDialog*>(w))
                shownFile = dialog->selectedFiles().value(0);
            static_cast<QDialog*>(w)->reject();
        });
        const QString suggested = QDir::temp().filePath("IBM.png");
        QCOMPARE(browseForSaveFile(nullptr, "Save Chart As", suggested, "PNG images (*.png)"),
                 QString());
        QCOMPARE(seenTitle, QStringLiteral("Save Chart As"));
        QCOMPARE(shownFile, suggested);
    }

    // Several folders: each cleaned, each once; the real picker lets the user select several.
    void browseForSeveralFolders()
    {
        setFoldersDialogHandler([](QWidget*, const QString&) {
            return QStringList{"/data/us/", "", "/data//us", "/data/india"};
        });
        QCOMPARE(browseForFolders(nullptr, QStringLiteral("Choose")),
                 QStringList({"/data/us", "/data/india"}));
        setFoldersDialogHandler({});

        QList<QAbstractItemView::SelectionMode> modes;
        whenModalShows([&](QWidget* w) {
            for (auto* view : w->findChildren<QAbstractItemView*>())
                if (view->objectName() == u"listView" || view->objectName() == u"treeView")
                    modes << view->selectionMode();
            static_cast<QDialog*>(w)->reject();
        });
        QCOMPARE(browseForFolders(nullptr, QStringLiteral("Choose")), QStringList());
        QCOMPARE(modes,
                 QList<QAbstractItemView::SelectionMode>(
                     {QAbstractItemView::ExtendedSelection, QAbstractItemView::ExtendedSelection}));
    }

    void modalHandlerAnswersDialogs()
    {
        QDialog dialog;
        setModalHandler([](QDialog& d) {
            d.setObjectName(QStringLiteral("driven"));
            return int(QDialog::Accepted);
        });
        QCOMPARE(runModal(dialog), int(QDialog::Accepted));
        QCOMPARE(dialog.objectName(), QStringLiteral("driven"));
        setModalHandler({});

        // Without a handler the dialog really runs.
        whenModalShows([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        QCOMPARE(runModal(dialog), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestUiSeams)
#include "tst_uiseams.moc"
