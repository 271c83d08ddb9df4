// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartGeometry.h"
#include "ChartSpan.h"
#include "ChartText.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QRadioButton;
class QToolBar;

// The pointer's cross and what it points at, shown on the scales.
struct ChartCross
{
    QPoint at;     // in pixels
    QString price; // on the price scale; empty below the price plot
    QString date;  // on the date axis
    bool operator==(const ChartCross&) const = default;
};

// The surface the chart is painted on: the chart's primitives scaled from twips into a picture
// kept until the drawing changes, and the pointer's cross over it. Pointer actions are passed
// on as signals.
class ChartSurface : public QWidget
{
    Q_OBJECT
public:
    explicit ChartSurface(QWidget* parent = nullptr);
    void setDrawing(ChartDrawing drawing);
    const ChartDrawing& drawing() const { return m_drawing; }
    // The cross at a point in pixels, with its price and date on the scales; none hides it.
    void setCross(std::optional<ChartCross> cross);
    std::optional<QPoint> cross() const;
    const std::optional<ChartCross>& crossLabels() const { return m_cross; }
    // The chart as painted, without the cross.
    const QImage& chartImage();

Q_SIGNALS:
    void pointerMoved(QPoint at, Qt::MouseButtons buttons);
    void pointerPressed(QPoint at);
    void pointerLeft();
    void wheelTurned(QPoint at, int angle);
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QPixmap& glyphFor(QChar ch, QRgb colour);
    void drawText(QPainter& p, QPoint at, const QString& text, QRgb colour);
    QRect crossTag(const QString& text, QPoint centre) const;
    void paintChart();

    ChartDrawing m_drawing;
    QImage m_image;
    bool m_stale = true;
    std::optional<ChartCross> m_cross;
    std::optional<ChartTextMetrics> m_text;
    QHash<QPair<QRgb, QChar>, QPixmap> m_glyphs; // label characters, drawn once in each colour
};

// A line, bar or candle chart of one security, drawn from the records read once at load.
class ChartWindow : public QWidget
{
    Q_OBJECT
public:
    ChartWindow(const QString& folder, const QString& symbol, QWidget* parent = nullptr);

    // Reads every record (cancellable); false when reading stopped early or failed.
    bool load();
    void drawChartSecurity();

    const QList<ChartRecord>& records() const { return m_records; }
    ChartSurface* surface() const { return m_surface; }
    ChartSpan span() const { return m_span; }
    QSize sizeHint() const override { return {720, 480}; }

    void zoom(double factor);
    void showAll();
    void saveChartAs();
    // The chart as saved: a title line of the security's name and the dates shown above it.
    QImage titledImage();

protected:
    void changeEvent(QEvent* event) override;

private:
    ChartOptions options() const;
    void pointerMoved(QPoint at, Qt::MouseButtons buttons);
    void pointerPressed(QPoint at);
    void pointerLeft();
    void wheelTurned(QPoint at, int angle);
    void zoomAround(double factor, qsizetype anchor);
    void setSpan(ChartSpan span);
    void showReadout(std::optional<QPoint> at);

    QString m_folder, m_symbol, m_name;
    QList<ChartRecord> m_records;
    bool m_intraday = false, m_hasVolume = false;
    ChartSpan m_span;
    std::optional<QPoint> m_pointer;  // over the surface, in pixels
    std::optional<QPoint> m_dragFrom; // where a pan started
    ChartSpan m_dragSpan;
    ChartSurface* m_surface;
    QToolBar* m_toolBar;
    QRadioButton* m_lineButton;
    QRadioButton* m_barButton;
    QRadioButton* m_candleButton;
    QLabel* m_readoutLabel;
};
