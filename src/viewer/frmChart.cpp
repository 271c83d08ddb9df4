#include "frmChart.h"

#include "SecurityRead.h"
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

const QPixmap& ChartSurface::glyphFor(QChar ch, const QFontMetrics& metrics)
{
    auto it = m_glyphs.find(ch);
    if (it != m_glyphs.end())
        return *it;
    QPixmap glyph(std::max(1, metrics.horizontalAdvance(ch)), metrics.height());
    glyph.fill(Qt::transparent);
    QPainter g(&glyph);
    g.setFont(font());
    g.setPen(Qt::black);
    g.drawText(0, metrics.ascent(), QString(ch));
    g.end();
    return *m_glyphs.insert(ch, glyph);
}

void ChartSurface::setDrawing(ChartDrawing drawing)
{
    m_drawing = std::move(drawing);
    update();
}

namespace {

// A tiny rasteriser for the chart's thin lines and boxes: a chart of 30,000 records is 100,000
// primitives, which a general painter draws in a tenth of a second; this draws them in a few ms.
class Raster
{
public:
    explicit Raster(QImage& image)
        : m_bits(image.bits()), m_stride(image.bytesPerLine()), m_w(image.width()),
          m_h(image.height())
    {
    }

    void line(int x0, int y0, int x1, int y1, QRgb c)
    {
        if (x0 == x1) {
            if (x0 < 0 || x0 >= m_w)
                return;
            const int top = std::max(0, std::min(y0, y1)),
                      bottom = std::min(m_h - 1, std::max(y0, y1));
            for (int y = top; y <= bottom; ++y)
                row(y)[x0] = c;
            return;
        }
        if (y0 == y1) {
            if (y0 < 0 || y0 >= m_h)
                return;
            const int left = std::max(0, std::min(x0, x1)),
                      right = std::min(m_w - 1, std::max(x0, x1));
            QRgb* r = row(y0);
            for (int x = left; x <= right; ++x)
                r[x] = c;
            return;
        }
        // Bresenham for the line chart's slopes.
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            dot(x0, y0, c);
            if (x0 == x1 && y0 == y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    void box(int x0, int y0, int x1, int y1, QRgb c, bool filled)
    {
        if (!filled) {
            line(x0, y0, x1, y0, c);
            line(x0, y1, x1, y1, c);
            line(x0, y0, x0, y1, c);
            line(x1, y0, x1, y1, c);
            return;
        }
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            line(x0, y, x1, y, c);
    }

private:
    QRgb* row(int y) { return reinterpret_cast<QRgb*>(m_bits + qsizetype(y) * m_stride); }
    void dot(int x, int y, QRgb c)
    {
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            row(y)[x] = c;
    }

    uchar* m_bits;
    qsizetype m_stride;
    int m_w, m_h;
};

} // namespace

void ChartSurface::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    auto px = [](double twips) { return int(std::floor(twips / TwipsPerPixel + 0.5)); };
    Raster raster(image);
    for (const ChartPrimitive& c : m_drawing.primitives) {
        const QRgb colour = 0xFF000000u | c.rgb;
        switch (c.kind) {
        case ChartPrimitive::Line:
            raster.line(px(c.x1), px(c.y1), px(c.x2), px(c.y2), colour);
            break;
        case ChartPrimitive::Rect:
        case ChartPrimitive::FilledRect:
            raster.box(px(c.x1), px(c.y1), px(c.x2), px(c.y2), colour,
                       c.kind == ChartPrimitive::FilledRect);
            break;
        case ChartPrimitive::Text:
            break;
        }
    }
    // Labels lie below and right of the plot, where no line of the series goes: drawn last, from
    // pictures of their characters (a long chart has a thousand date labels; shaping each one
    // anew would take longer than the rest of the chart).
    QPainter p(&image);
    const QFontMetrics metrics(font());
    for (const ChartPrimitive& c : m_drawing.primitives) {
        if (c.kind != ChartPrimitive::Text)
            continue;
        int x = px(c.x1);
        const int y = px(c.y1); // the text's top-left corner
        for (const QChar ch : c.text) {
            const QPixmap& glyph = glyphFor(ch, metrics);
            p.drawPixmap(x, y, glyph);
            x += glyph.width();
        }
    }
    p.end();
    QPainter(this).drawImage(0, 0, image);
}

frmChart::frmChart(const QString& folder, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_folder(folder), m_symbol(symbol), m_surface(new ChartSurface(this)),
      m_line(new QRadioButton(QStringLiteral("Line"))),
      m_bar(new QRadioButton(QStringLiteral("Bar"))),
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
        const int n = StartSecurityRead(progress, reader, m_folder, m_symbol);
        reader.SetReadMode(2);
        m_records.reserve(n);
        // Every record is held (a full file's 65,534 too), volumes as they come.
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            m_records.append({reader.RecordDate(), ChartPrice(reader.RecordOpen()),
                              ChartPrice(reader.RecordHigh()), ChartPrice(reader.RecordLow()),
                              ChartPrice(reader.RecordClose()),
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
