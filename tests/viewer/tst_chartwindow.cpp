// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/LocaleDates.h"
#include "support/Controls.h"
#include "support/MessageRecorder.h"
#include "support/TestFolders.h"
#include "support/TestHome.h"
#include "ui/SaveFileDialog.h"
#include "viewer/ChartImageFile.h"
#include "viewer/ChartReadout.h"
#include "viewer/ChartWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

#include <QWheelEvent>
#include <cstring>

#include <memory>

using Row = FakeQuoteService::DailyRow;

namespace {

// `n` days from 2 January 2024, the high climbing one a day, the volume `volume` + i.
QList<Row> climbing(int n, qint64 volume)
{
    QList<Row> rows;
    QDate d(2024, 1, 2);
    for (int i = 0; i < n; ++i, d = d.addDays(1))
        rows.append({d, 10.0 + i, 11.0 + i, 9.0 + i, 10.5 + i, volume ? volume + i : 0});
    return rows;
}

int px(double twips)
{
    return int(std::floor(twips / 15 + 0.5));
}

// The pixel where a record stands, at height y.
QPoint pointAt(const ChartWindow& chart, qsizetype record, int y = 60)
{
    return {px(chartRecordX(chart.surface()->drawing(), record)), y};
}

qsizetype recordAt(const ChartWindow& chart, QPoint p)
{
    return chartRecordAt(chart.surface()->drawing(), p.x() * 15.0, p.y() * 15.0);
}

void hover(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void wheel(QWidget* w, QPoint at, int angle)
{
    QWheelEvent e(at, w->mapToGlobal(at), {}, {0, angle}, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

int countOfColour(const ChartDrawing& d, quint32 rgb)
{
    int n = 0;
    for (const ChartPrimitive& p : d.primitives)
        n += p.kind != ChartPrimitive::Text && p.rgb == rgb;
    return n;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    return p;
}

} // namespace

class TestChartWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestHome> m_home;
    QString m_dir;
    QPalette m_desktop;

    std::unique_ptr<ChartWindow> open(const QString& symbol, QSize size = {800, 500})
    {
        auto chart = std::make_unique<ChartWindow>(m_dir, symbol);
        chart->resize(size);
        chart->show();
        if (!chart->load())
            qFatal("%s does not load", qPrintable(symbol));
        return chart;
    }

private Q_SLOTS:
    void initTestCase() { m_desktop = QApplication::palette(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_dir = m_home->file("data");
        addSecurity(m_dir, "IBM",
                    {{QDate(2024, 1, 2), 10.5, 11, 10, 10.75, 1500},
                     {QDate(2024, 1, 4), 11, 12.25, 10.5, 12, 2500},
                     {QDate(2024, 1, 8), 12, 13, 11.5, 12.5, 3500}});
        addSecurity(m_dir, "UP", climbing(300, 1000));
        addSecurity(m_dir, "NOVOL", climbing(40, 0));
        addIntradaySecurity(m_dir, "FIB30",
                            {{20030102, 91600, 23785, 23785, 23785, 23785, 2},
                             {20030102, 91700, 23770, 23920, 23770, 23920, 58},
                             {20030103, 91600, 23915, 23950, 23915, 23950, 30}});
    }
    void cleanup()
    {
        setSaveFileDialogHandler({});
        QApplication::setPalette(m_desktop);
        m_home.reset();
    }

    // The record under the pointer, in the user's locale; nothing outside the plot.
    void readoutShowsTheRecordUnderThePointer_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_US") << "en_US"
                               << "IBM"
                               << "1/4/2024   O 11.00   H 12.25   L 10.50   C 12.00   V 2500";
        QTest::newRow("de_DE") << "de_DE"
                               << "IBM"
                               << "04.01.2024   O 11,00   H 12,25   L 10,50   C 12,00   V 2500";
        QTest::newRow("intraday")
            << "en_US"
            << "FIB30"
            << "1/2/2003 09:17   O 23770.00   H 23920.00   L 23770.00   C 23920.00   V 58";
    }
    void readoutShowsTheRecordUnderThePointer()
    {
        QFETCH(QString, locale);
        QFETCH(QString, symbol);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        auto chart = open(symbol);
        auto* readout = child<QLabel>(chart.get(), "readoutLabel");
        ChartSurface* surface = chart->surface();
        QCOMPARE(readout->text(), QString());
        const QPoint at = pointAt(*chart, 1) + QPoint(2, 0); // near the record, not on it
        hover(surface, at);
        QCOMPARE(readout->text(), expected);
        QCOMPARE(surface->cross(), std::optional<QPoint>(QPoint(at.x() - 2, at.y())));
        // The cross's date on the date axis, its price on the price scale.
        const ChartDrawing& d = surface->drawing();
        QCOMPARE(surface->crossLabels()->date, expected.section("   ", 0, 0));
        bool ok = false;
        const double price = QLocale().toDouble(surface->crossLabels()->price, &ok);
        QVERIFY2(ok, qPrintable(surface->crossLabels()->price));
        QVERIFY(qAbs(price - chartPriceAt(d, at.y() * 15.0)) <= d.labelStep / 10);
        hover(surface, QPoint(at.x(), px(d.priceH) + 3)); // in the volume strip: no price
        QVERIFY(!surface->crossLabels() || surface->crossLabels()->price.isEmpty());
        // The readout lies below the chart, not over it.
        QVERIFY(readout->geometry().top() > surface->geometry().bottom());
        QVERIFY(readout->isVisible());

        hover(surface, QPoint(px(surface->drawing().plotW) + 5, at.y())); // over the scale
        QCOMPARE(readout->text(), QString());
        QVERIFY(!surface->cross());
        hover(surface, at);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(surface, &leave);
        QCOMPARE(readout->text(), QString());
        QVERIFY(!surface->cross());
    }

    // The wheel zooms around the pointer, the keys too; dragging pans; Home shows everything; the
    // price range follows what is shown.
    void zoomAndPan()
    {
        auto chart = open("UP");
        ChartSurface* surface = chart->surface();
        chart->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chart.get()));
        QCOMPARE(chart->span(), (ChartSpan{0, 300}));
        const double fullTop = surface->drawing().top;

        QPoint at = pointAt(*chart, 200);
        QCOMPARE(recordAt(*chart, at), qsizetype(200));
        wheel(surface, at, 120);
        QCOMPARE(chart->span().count, qsizetype(240));
        QVERIFY(qAbs(recordAt(*chart, at) - 200) <= 1); // still under the pointer
        wheel(surface, at, -120);
        QCOMPARE(chart->span().count, qsizetype(300));

        // Around the early records: the scale shrinks to their prices.
        at = pointAt(*chart, 20);
        for (int i = 0; i < 8; ++i)
            wheel(surface, at, 120);
        QVERIFY(chart->span().count < 60);
        QVERIFY(qAbs(recordAt(*chart, at) - 20) <= 1);
        const ChartDrawing& zoomed = surface->drawing();
        const double visibleHigh = 11.0 + double(zoomed.first + zoomed.count - 1);
        const double visibleLow = 9.0 + zoomed.first, spare = (visibleHigh - visibleLow) / 20;
        QVERIFY(zoomed.top >= visibleHigh && zoomed.top <= visibleHigh + spare + 1e-9);
        QVERIFY(zoomed.bottom <= visibleLow && zoomed.bottom >= visibleLow - spare - 1e-9);
        QVERIFY(zoomed.top < fullTop - 100);

        // Dragging to the right brings older records in, as far as the first one.
        const ChartSpan before = chart->span();
        const double step = surface->drawing().xStep;
        const QPoint from = pointAt(*chart, before.first + 30, 100);
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + QPoint(px(3 * step), 0));
        QCOMPARE(chart->span(), (ChartSpan{before.first - 3, before.count}));
        QTest::mouseMove(surface, from + QPoint(px(500 * step), 0));
        QCOMPARE(chart->span().first, qsizetype(0));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(px(500 * step), 0));
        QTest::mouseMove(surface, from); // no button: no pan
        QCOMPARE(chart->span().first, qsizetype(0));

        // Keys zoom around the pointer too; Home shows everything again.
        const qsizetype count = chart->span().count;
        QTest::keyClick(chart.get(), Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(chart->span().count > count);
        QTest::keyClick(chart.get(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(chart.get(), Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY(chart->span().count < count);
        QTest::keyClick(chart.get(), Qt::Key_Home);
        QCOMPARE(chart->span(), (ChartSpan{0, 300}));
        QCOMPARE(surface->drawing().top, fullTop);

        // The span holds through a style change and a resize.
        wheel(surface, pointAt(*chart, 150), 240);
        const ChartSpan zoomedSpan = chart->span();
        QTest::mouseClick(child<QRadioButton>(chart.get(), "candleButton"), Qt::LeftButton);
        chart->resize(900, 600);
        QCOMPARE(chart->span(), zoomedSpan);
        QCOMPARE(surface->drawing().count, zoomedSpan.count);
    }

    // A fifth of the plot for volume bars, none for a security without volume.
    void volumePane_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("pane");
        QTest::newRow("with volume") << "UP" << true;
        QTest::newRow("without volume") << "NOVOL" << false;
    }
    void volumePane()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, pane);
        auto chart = open(symbol);
        const ChartDrawing& d = chart->surface()->drawing();
        const int bars = countOfColour(d, ChartColours().volume);
        if (!pane) {
            QCOMPARE(d.priceH, d.plotH);
            QCOMPARE(bars, 0);
            return;
        }
        QCOMPARE(d.plotH - d.priceH, std::round(d.plotH / 5 / 15) * 15);
        QCOMPARE(bars, int(chart->records().size()));
        // Bars stand on the date axis; the tallest is the largest volume, below the price plot.
        double tallest = 0;
        for (const ChartPrimitive& p : d.primitives)
            if (p.rgb == ChartColours().volume) {
                QVERIFY(std::max(p.y1, p.y2) < d.plotH && std::min(p.y1, p.y2) > d.priceH);
                tallest = std::max(tallest, std::abs(p.y2 - p.y1));
            }
        QCOMPARE(tallest, d.plotH - d.priceH - 30);
        // The series stays above the pane.
        for (const ChartPrimitive& p : d.primitives)
            if (p.kind == ChartPrimitive::Line && p.rgb == 0 && p.x1 != 0 && p.x1 != d.plotW)
                QVERIFY(std::max(p.y1, p.y2) <= d.priceH);
    }

    // The default light palette keeps the classic colours; a dark one gives a dark chart.
    void coloursFollowThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("application");
        QTest::newRow("default") << false << false;
        QTest::newRow("dark window") << true << false;
        QTest::newRow("dark desktop") << true << true;
    }
    void coloursFollowThePalette()
    {
        QFETCH(bool, dark);
        QFETCH(bool, application);
        auto chart = open("UP");
        if (dark && application) {
            QApplication::setPalette(darkPalette());
            QApplication::processEvents();
        } else if (dark)
            chart->setPalette(darkPalette());
        const ChartDrawing& d = chart->surface()->drawing();
        const quint32 background = dark ? 0x202020 : 0xFFFFFF;
        const quint32 foreground = dark ? 0xE0E0E0 : 0x000000;
        const quint32 grid = dark ? 0x323232 : ChartGridColour; // a tenth of the way to the text
        QCOMPARE(d.background, background);
        QCOMPARE(d.primitives.first().rgb, foreground); // the date axis
        QVERIFY(countOfColour(d, grid) > 0);
        const ChartColours colours = chartColoursFrom(chart->surface()->palette());
        QCOMPARE(colours.up, dark ? 0x3FB950u : 0x1A7F37u);
        QCOMPARE(colours.down, dark ? 0xF85149u : 0xCF222Eu);
        for (const ChartPrimitive& p : d.primitives)
            QVERIFY(p.rgb == foreground || p.rgb == grid || p.rgb == background ||
                    p.rgb == colours.volume || p.rgb == colours.up || p.rgb == colours.down);
        const QImage image = chart->surface()->chartImage();
        QCOMPARE(image.pixel(image.width() - 2, 2) & 0xFFFFFF, background); // right of the scale
        QCOMPARE(image.pixel(0, px(d.plotH)) & 0xFFFFFF, foreground);
        // The chart types stand in a tool bar above the chart, covering none of it.
        auto* toolBar = child<QToolBar>(chart.get(), "chartToolBar");
        for (const char* type : {"lineButton", "barButton", "candleButton"})
            QCOMPARE(child<QRadioButton>(chart.get(), type)->parentWidget(), toolBar);
        QVERIFY(toolBar->geometry().bottom() < chart->surface()->geometry().top());
    }

    // Each control's name says the role the user sees it in.
    void controlsAreNamedForTheirRole()
    {
        ChartWindow chart(m_dir, "IBM");
        const struct
        {
            const char *control, *shown;
        } controls[] = {{"lineButton", "Line"},
                        {"barButton", "Bar"},
                        {"candleButton", "Candle"},
                        {"zoomInAction", "Zoom In"},
                        {"zoomOutAction", "Zoom Out"},
                        {"showAllAction", "Show All"},
                        {"saveChartAsAction", "Save Chart As..."}};
        for (const auto& c : controls)
            QCOMPARE(shownText(child<QObject>(&chart, c.control)), QString::fromLatin1(c.shown));
        QCOMPARE(chart.surface()->objectName(), QStringLiteral("chartSurface"));
        QVERIFY(child<QLabel>(&chart, "readoutLabel")->text().isEmpty()); // no pointer yet
    }

    // Save Chart As... writes the chart as shown, as a PNG file; failures are told with the reason.
    void saveChartAs()
    {
        MessageRecorder messages;
        auto chart = open("IBM", {700, 450});
        auto* action = child<QAction>(chart.get(), "saveChartAsAction");
        QCOMPARE(action->text(), QStringLiteral("Save Chart As..."));
        QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(chart->actions().contains(action));

        QString title, suggested, answer = m_home->file("ibm chart");
        setSaveFileDialogHandler([&](QWidget*, const QString& t, const QString& s) {
            title = t;
            suggested = s;
            return answer;
        });
        action->trigger();
        QCOMPARE(title, QStringLiteral("Save Chart As"));
        QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("IBM.png"));
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
        // The chart as shown below a title line of the security's name and the dates shown.
        QImage saved = QImage(answer + ".png").convertToFormat(QImage::Format_RGB32);
        const QImage shown = chart->surface()->chartImage().convertToFormat(QImage::Format_RGB32);
        const int titleH = saved.height() - shown.height();
        QCOMPARE(saved.width(), shown.width());
        QVERIFY(titleH >= chart->fontMetrics().height());
        QCOMPARE(saved.copy(0, titleH, shown.width(), shown.height()), shown);
        int inked = 0;
        for (int x = 0; x < saved.width(); ++x)
            for (int y = 0; y < titleH; ++y)
                inked += (saved.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        QVERIFY(inked > 20);
        QCOMPARE(chartTitle("IBM", chart->records().first(), chart->records().last(), false),
                 QStringLiteral("IBM, 1/2/2024 to 1/8/2024"));
        QFile png(answer + ".png");
        QVERIFY(png.open(QIODevice::ReadOnly));
        QVERIFY(png.read(8).startsWith("\x89PNG"));

        // A folder that is not there: the message names the file and why.
        answer = m_home->file("gone/chart.png");
        action->trigger();
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().icon, MsgIcon::Exclamation);
        const QString text = messages.texts().first();
        QVERIFY2(text.startsWith("Could not save the chart to " + answer + ": "), qPrintable(text));
        QVERIFY2(text.size() > QString("Could not save the chart to " + answer + ": ").size() + 3,
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(answer));
        QCOMPARE(QDir(m_home->path()).entryList({"*.png"}, QDir::Files),
                 QStringList{"ibm chart.png"}); // nothing half written beside it

        // A folder under the file's name is not replaced: the reason is told, and no temporary
        // stays beside it.
        answer = m_home->file("taken.png");
        QVERIFY(QDir().mkpath(answer));
        action->trigger();
        QCOMPARE(messages.shown().size(), 2);
        QVERIFY2(
            messages.texts().last().startsWith("Could not save the chart to " + answer + ": ") &&
                messages.texts().last().contains(QString(strerror(EISDIR))),
            qPrintable(messages.texts().last()));
        QVERIFY(QFileInfo(answer).isDir());
        QCOMPARE(QDir(m_home->path()).entryList({"*.tmp", "*.png.*"}, QDir::Files | QDir::Hidden),
                 QStringList());

        answer.clear(); // cancelled
        action->trigger();
        QCOMPARE(messages.shown().size(), 2);
    }

    void chartFileNames_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << " IBM "
                               << "IBM.png";
        QTest::newRow("dotted") << "BHP.AX"
                                << "BHP.AX.png";
        QTest::newRow("a path") << "../../etc/x"
                                << "_._.._etc_x.png";
        QTest::newRow("index") << "^GSPC"
                               << "_GSPC.png";
        QTest::newRow("empty") << ""
                               << "chart.png";
    }
    void chartFileNames()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, name);
        QCOMPARE(chartFileName(symbol), name);
    }
};

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
