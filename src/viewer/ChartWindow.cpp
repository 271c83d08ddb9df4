// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartWindow.h"

#include "ChartImageFile.h"
#include "ChartReadout.h"
#include "SecurityRead.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"
#include "ui/MessageBox.h"
#include "ui/ProgressWindow.h"
#include "ui/SaveFileDialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr double TwipsPerPixel = 15.0;

// Twips to the nearest pixel; nothing a chart holds is far outside the surface, and a stray
// value must not send the rasteriser along a line of billions of pixels.
int px(double twips)
{
    const double p = std::floor(twips / TwipsPerPixel + 0.5);
    return std::isfinite(p) ? int(std::clamp(p, -100000.0, 100000.0)) : -100000;
}
} // namespace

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

ChartSurface::ChartSurface(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QPixmap& ChartSurface::glyphFor(QChar ch, QRgb colour)
{
    const QPair<QRgb, QChar> key(colour, ch);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return *it;
    QPixmap glyph(m_text->charPixels(ch), QFontMetrics(font()).height());
    glyph.fill(Qt::transparent);
    QPainter g(&glyph);
    g.setFont(font());
    g.setPen(QColor::fromRgb(colour));
    g.drawText(0, QFontMetrics(font()).ascent(), QString(ch));
    g.end();
    return *m_glyphs.insert(key, glyph);
}

void ChartSurface::drawText(QPainter& p, QPoint at, const QString& text, QRgb colour)
{
    int x = at.x();
    for (const QChar ch : text) {
        const QPixmap& glyph = glyphFor(ch, colour);
        p.drawPixmap(x, at.y(), glyph);
        x += glyph.width();
    }
}

void ChartSurface::setDrawing(ChartDrawing drawing)
{
    m_drawing = std::move(drawing);
    m_stale = true;
    update();
}

std::optional<QPoint> ChartSurface::cross() const
{
    return m_cross ? std::optional<QPoint>(m_cross->at) : std::nullopt;
}

QRect ChartSurface::crossTag(const QString& text, QPoint centre) const
{
    const QFontMetrics metrics(font());
    const int w =
        m_text ? int(m_text->width(text) / TwipsPerPixel) : metrics.horizontalAdvance(text);
    return QRect(centre.x() - w / 2 - 2, centre.y() - metrics.height() / 2, w + 4,
                 metrics.height());
}

void ChartSurface::setCross(std::optional<ChartCross> cross)
{
    if (cross == m_cross)
        return;
    // Only the lines and tags of the old and the new cross are painted again.
    for (const std::optional<ChartCross>& c : {m_cross, cross})
        if (c) {
            const int tag = QFontMetrics(font()).height() + 2;
            update(QRect(0, c->at.y() - tag, width(), 2 * tag));
            update(QRect(c->at.x(), 0, 1, height()));
            update(QRect(0, px(m_drawing.plotH), width(), tag));
        }
    m_cross = std::move(cross);
}

const QImage& ChartSurface::chartImage()
{
    if (m_stale || m_image.size() != size())
        paintChart();
    return m_image;
}

void ChartSurface::paintChart()
{
    if (!m_text || m_text->font() != font())
        m_text.emplace(font());
    m_image = QImage(size(), QImage::Format_RGB32);
    m_image.fill(QColor::fromRgb(m_drawing.background));
    Raster raster(m_image);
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
    // pictures of their characters (shaping each label anew would take longer than the rest of
    // the chart).
    QPainter p(&m_image);
    for (const ChartPrimitive& c : m_drawing.primitives) {
        if (c.kind != ChartPrimitive::Text)
            continue;
        drawText(p, QPoint(px(c.x1), px(c.y1)), c.text, 0xFF000000u | c.rgb);
    }
    p.end();
    m_stale = false;
}

void ChartSurface::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r.topLeft(), chartImage(), r);
    if (m_cross) {
        const int right = px(m_drawing.plotW), bottom = px(m_drawing.plotH);
        const QColor colour = QColor::fromRgb(m_drawing.cross);
        p.setPen(colour);
        p.drawLine(0, m_cross->at.y(), right - 1, m_cross->at.y());
        p.drawLine(m_cross->at.x(), 0, m_cross->at.x(), bottom - 1);
        // The price and the date stand on the scales in tags of the cross's colour.
        const int h = QFontMetrics(font()).height();
        const QRgb text = 0xFF000000u | m_drawing.background;
        if (!m_cross->price.isEmpty()) {
            QRect tag = crossTag(m_cross->price, QPoint(0, m_cross->at.y()));
            tag.moveLeft(right + 1);
            p.fillRect(tag, colour);
            drawText(p, tag.topLeft() + QPoint(2, 0), m_cross->price, text);
        }
        if (!m_cross->date.isEmpty()) {
            QRect tag = crossTag(m_cross->date, QPoint(m_cross->at.x(), bottom + h / 2 + 1));
            tag.moveLeft(std::clamp(tag.left(), 0, std::max(0, right - tag.width())));
            p.fillRect(tag, colour);
            drawText(p, tag.topLeft() + QPoint(2, 0), m_cross->date, text);
        }
    }
}

void ChartSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void ChartSurface::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT pointerMoved(event->position().toPoint(), event->buttons());
}

void ChartSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT pointerPressed(event->position().toPoint());
    else
        QWidget::mousePressEvent(event);
}

void ChartSurface::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    Q_EMIT pointerLeft();
}

void ChartSurface::wheelEvent(QWheelEvent* event)
{
    const int angle = event->angleDelta().y();
    if (angle == 0) {
        event->ignore();
        return;
    }
    Q_EMIT wheelTurned(event->position().toPoint(), angle);
    event->accept();
}

void ChartSurface::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_glyphs.clear();
        m_stale = true;
    }
}

ChartWindow::ChartWindow(const QString& folder, const QString& symbol, QWidget* parent)
    : QWidget(parent), m_folder(folder), m_symbol(symbol), m_surface(new ChartSurface(this)),
      m_toolBar(new QToolBar(this)), m_lineButton(new QRadioButton(QStringLiteral("Line"))),
      m_barButton(new QRadioButton(QStringLiteral("Bar"))),
      m_candleButton(new QRadioButton(QStringLiteral("Candle"))), m_readoutLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Chart"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_surface->setObjectName(QStringLiteral("chartSurface"));
    m_toolBar->setObjectName(QStringLiteral("chartToolBar"));
    m_lineButton->setObjectName(QStringLiteral("lineButton"));
    m_barButton->setObjectName(QStringLiteral("barButton"));
    m_candleButton->setObjectName(QStringLiteral("candleButton"));
    m_lineButton->setChecked(true);
    // The chart types sit in a tool bar above the plot, where they cover no record.
    for (QRadioButton* b : {m_lineButton, m_barButton, m_candleButton}) {
        m_toolBar->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &ChartWindow::drawChartSecurity);
    }
    m_readoutLabel->setObjectName(QStringLiteral("readoutLabel"));
    m_readoutLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readoutLabel->setMinimumHeight(m_readoutLabel->fontMetrics().height());
    m_surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_surface->setMinimumSize(1, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 2);
    column->setSpacing(2);
    column->addWidget(m_toolBar);
    column->addWidget(m_surface, 1);
    column->addWidget(m_readoutLabel);

    connect(m_surface, &ChartSurface::resized, this, &ChartWindow::drawChartSecurity);
    connect(m_surface, &ChartSurface::pointerMoved, this, &ChartWindow::pointerMoved);
    connect(m_surface, &ChartSurface::pointerPressed, this, &ChartWindow::pointerPressed);
    connect(m_surface, &ChartSurface::pointerLeft, this, &ChartWindow::pointerLeft);
    connect(m_surface, &ChartSurface::wheelTurned, this, &ChartWindow::wheelTurned);

    auto action = [this](const char* name, const QString& caption, const QList<QKeySequence>& keys,
                         auto slot) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, slot);
        QWidget::addAction(a);
        return a;
    };
    action("zoomInAction", QStringLiteral("Zoom In"),
           {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] { zoom(0.8); });
    action("zoomOutAction", QStringLiteral("Zoom Out"), {QKeySequence::ZoomOut},
           [this] { zoom(1.25); });
    action("showAllAction", QStringLiteral("Show All"), {QKeySequence(Qt::Key_Home)},
           [this] { showAll(); });
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    QWidget::addAction(separator);
    action("saveChartAsAction", QStringLiteral("Save Chart As..."), {}, [this] { saveChartAs(); });
    setContextMenuPolicy(Qt::ActionsContextMenu);
    resize(640, 420);
}

bool ChartWindow::load()
{
    ProgressWindow progress(this);
    progress.showProgress();
    try {
        ms::MetaStockReader reader;
        const int n = startSecurityRead(progress, reader, m_folder, m_symbol);
        m_intraday = reader.SecurityPeriodicity() == 4;
        m_name = QString::fromStdString(reader.SecurityName()).trimmed();
        reader.SetReadMode(2);
        m_records.reserve(n);
        // Every record is held (a full file's 65,534 too), volumes as they come.
        while (reader.MoreRecords() > 0) {
            reader.NextRecord();
            m_records.append({reader.RecordDate(), chartPrice(reader.RecordOpen()),
                              chartPrice(reader.RecordHigh()), chartPrice(reader.RecordLow()),
                              chartPrice(reader.RecordClose()),
                              std::nearbyint(reader.RecordVolume()), reader.RecordTime()});
            m_hasVolume = m_hasVolume || m_records.last().volume != 0;
            progress.stepProgress();
            if (progress.progressCancelled()) {
                progress.closeProgress();
                return false;
            }
        }
    } catch (const ms::StoreError&) {
        return false; // what was read is drawn at the next resize
    }
    drawChartSecurity();
    return true;
}

ChartOptions ChartWindow::options() const
{
    ChartOptions o;
    o.first = m_span.first;
    o.count = m_span.count;
    o.volumePane = m_hasVolume;
    o.intraday = m_intraday;
    o.colours = chartColoursFrom(palette()); // the surface's follows only after this window's
    return o;
}

void ChartWindow::drawChartSecurity()
{
    // A span from before records arrived (or a cancelled read) shows them all.
    if (m_span.count <= 0 || m_span.first + m_span.count > m_records.size())
        m_span = fullSpan(m_records.size());
    const ChartType type = m_lineButton->isChecked()     ? ChartType::Line
                           : m_barButton->isChecked()    ? ChartType::Bar
                           : m_candleButton->isChecked() ? ChartType::Candle
                                                         : ChartType::None;
    const ChartTextMetrics text(m_surface->font());
    ChartOptions o = options();
    o.text = &text;
    m_surface->setDrawing(computeChart(m_records, type, m_surface->width() * TwipsPerPixel,
                                       m_surface->height() * TwipsPerPixel, o));
    showReadout(m_pointer);
}

void ChartWindow::showReadout(std::optional<QPoint> at)
{
    const ChartDrawing& d = m_surface->drawing();
    const qsizetype i =
        at ? chartRecordAt(d, at->x() * TwipsPerPixel, at->y() * TwipsPerPixel) : -1;
    if (i < 0 || i >= m_records.size()) {
        m_surface->setCross({});
        m_readoutLabel->clear();
        return;
    }
    const double price = chartPriceAt(d, at->y() * TwipsPerPixel);
    m_surface->setCross(ChartCross{QPoint(px(chartRecordX(d, i)), at->y()),
                                   std::isnan(price) ? QString() : chartPriceText(d, price),
                                   chartRecordWhen(m_records[i], m_intraday)});
    m_readoutLabel->setText(chartReadoutText(m_records[i], m_intraday));
}

void ChartWindow::pointerMoved(QPoint at, Qt::MouseButtons buttons)
{
    m_pointer = at;
    if (m_dragFrom && (buttons & Qt::LeftButton)) {
        const double step = m_surface->drawing().xStep;
        if (step > 0) {
            const double records = (m_dragFrom->x() - at.x()) * TwipsPerPixel / step;
            setSpan(panSpan(m_dragSpan, m_records.size(), qsizetype(std::llround(records))));
        }
    } else {
        m_dragFrom.reset();
    }
    showReadout(at);
}

void ChartWindow::pointerPressed(QPoint at)
{
    setFocus(Qt::MouseFocusReason);
    m_dragFrom = at;
    m_dragSpan = m_span;
}

void ChartWindow::pointerLeft()
{
    m_pointer.reset();
    showReadout({});
}

void ChartWindow::wheelTurned(QPoint at, int angle)
{
    m_pointer = at;
    const qsizetype anchor =
        chartRecordAt(m_surface->drawing(), at.x() * TwipsPerPixel, at.y() * TwipsPerPixel);
    zoomAround(std::pow(0.8, angle / 120.0), anchor);
}

void ChartWindow::zoom(double factor)
{
    const qsizetype anchor =
        m_pointer ? chartRecordAt(m_surface->drawing(), m_pointer->x() * TwipsPerPixel,
                                  m_pointer->y() * TwipsPerPixel)
                  : -1;
    zoomAround(factor, anchor);
}

void ChartWindow::zoomAround(double factor, qsizetype anchor)
{
    if (anchor < 0) // the pointer is elsewhere: around the middle
        anchor = m_span.first + m_span.count / 2;
    setSpan(zoomSpan(m_span, m_records.size(), factor, anchor));
}

void ChartWindow::showAll()
{
    setSpan(fullSpan(m_records.size()));
}

void ChartWindow::setSpan(ChartSpan span)
{
    if (span == m_span)
        return;
    m_span = span;
    drawChartSecurity();
}

void ChartWindow::saveChartAs()
{
    const QString suggested = QDir::home().filePath(chartFileName(m_symbol));
    QString path = browseForSaveFile(this, QStringLiteral("Save Chart As"), suggested,
                                     QStringLiteral("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".png");
    const QString error = writeChartPng(titledImage(), path);
    if (!error.isEmpty())
        showMessage(this, error, MsgIcon::Exclamation);
}

QImage ChartWindow::titledImage()
{
    const ChartDrawing& d = m_surface->drawing();
    QString title = m_name.isEmpty() ? m_symbol.trimmed() : m_name;
    if (d.count > 0)
        title = chartTitle(title, m_records[d.first], m_records[d.first + d.count - 1], m_intraday);
    return titledChartImage(m_surface->chartImage(), title, m_surface->font(),
                            chartColoursFrom(palette()));
}

void ChartWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawChartSecurity();
}
