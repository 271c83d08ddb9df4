#include "frmChart.h"

#include "store/MetaStockReader.h"
#include "store/StoreError.h"
#include "ui/ProgressWindow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>

#include <cmath>

namespace {
constexpr double TwipsPerPixel = 15.0;
}

void ChartSurface::setDrawing(ChartDrawing drawing)
{
    m_drawing = std::move(drawing);
    update();
}

void ChartSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.scale(1.0 / TwipsPerPixel, 1.0 / TwipsPerPixel);
    QPen pen(Qt::black);
    pen.setCosmetic(true); // one pixel wide whatever the scale
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * TwipsPerPixel);
    p.setFont(f);
    const QFontMetricsF metrics(f);
    for (const ChartPrimitive& c : m_drawing.primitives) {
        pen.setColor(QColor::fromRgb(c.rgb));
        p.setPen(pen);
        switch (c.kind) {
        case ChartPrimitive::Line:
            p.drawLine(QPointF(c.x1, c.y1), QPointF(c.x2, c.y2));
            break;
        case ChartPrimitive::Rect:
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(QPointF(c.x1, c.y1), QPointF(c.x2, c.y2)).normalized());
            break;
        case ChartPrimitive::FilledRect:
            p.setBrush(Qt::black);
            p.drawRect(QRectF(QPointF(c.x1, c.y1), QPointF(c.x2, c.y2)).normalized());
            break;
        case ChartPrimitive::Text:
            p.drawText(QPointF(c.x1, c.y1 + metrics.ascent()), c.text); // (x, y) is the top-left corner
            break;
        }
    }
}

frmChart::frmChart(const QString& folder, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_folder(folder), m_symbol(symbol), m_surface(new ChartSurface(this)),
      m_line(new QRadioButton(QStringLiteral("Line"))), m_bar(new QRadioButton(QStringLiteral("Bar"))),
      m_candle(new QRadioButton(QStringLiteral("Candle")))
{
    setObjectName(QStringLiteral("frmChart"));
    setWindowTitle(QStringLiteral("Chart"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_surface->setObjectName(QStringLiteral("picChart"));
    m_surface->move(6, 7); // (90, 105) twips
    m_line->setObjectName(QStringLiteral("Option1"));
    m_bar->setObjectName(QStringLiteral("Option2"));
    m_candle->setObjectName(QStringLiteral("Option3"));
    m_line->setChecked(true);
    auto* options = new QWidget(m_surface);
    options->setAutoFillBackground(true);
    QPalette white = options->palette();
    white.setColor(QPalette::Window, Qt::white);
    options->setPalette(white);
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(4, 2, 4, 2);
    for (QRadioButton* b : {m_line, m_bar, m_candle}) {
        row->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &frmChart::DrawChartSecurity);
    }
    options->move(2, 2);
    resize(640, 420);
}

bool frmChart::load()
{
    ProgressWindow progress(this);
    progress.ShowProgress();
    try {
        ms::MetaStockReader reader;
        reader.OpenDirectory(m_folder.trimmed().toStdString());
        reader.OpenSecurityBySymbol(m_symbol.trimmed().toStdString());
        const int n = reader.RecordCount();
        progress.SetProgressRange(0, n);
        progress.SetProgressStep(1);
        progress.SetProgressCaption(QStringLiteral("Read Security data..."));
        progress.SetProgressMessage(QStringLiteral("Progress...."));
        reader.SetReadMode(2);
        m_records.reserve(n);
        // Every record is held (a full file's 65,534 too), volumes as they come.
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            m_records.append({reader.RecordDate(), ChartPrice(reader.RecordOpen()), ChartPrice(reader.RecordHigh()),
                              ChartPrice(reader.RecordLow()), ChartPrice(reader.RecordClose()),
                              std::nearbyint(reader.RecordVolume())});
            progress.StepProgress();
            if (progress.ProgressCancelled()) {
                progress.CloseProgress();
                return false;
            }
        }
    } catch (const ms::StoreError&) {
        return false; // what was read is drawn at the next resize
    }
    DrawChartSecurity();
    return true;
}

void frmChart::DrawChartSecurity()
{
    const ChartType type = m_line->isChecked()     ? ChartType::Line
                           : m_bar->isChecked()    ? ChartType::Bar
                           : m_candle->isChecked() ? ChartType::Candle
                                                   : ChartType::None;
    m_surface->setDrawing(ComputeChart(m_records, type, m_surface->width() * TwipsPerPixel,
                                       m_surface->height() * TwipsPerPixel));
}

void frmChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 350 and 600 twips narrower and lower than the window.
    m_surface->resize(std::max(1, int((width() * TwipsPerPixel - 350) / TwipsPerPixel)),
                      std::max(1, int((height() * TwipsPerPixel - 600) / TwipsPerPixel)));
    DrawChartSecurity();
}
