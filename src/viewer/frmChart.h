#pragma once

#include "ChartGeometry.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

class QRadioButton;

// The surface the chart is painted on: white, the chart's primitives scaled from twips.
class ChartSurface : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setDrawing(ChartDrawing drawing);
    const ChartDrawing& drawing() const { return m_drawing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& glyphFor(QChar ch, const QFontMetrics& metrics);

    ChartDrawing m_drawing;
    QHash<QChar, QPixmap> m_glyphs; // label characters, drawn once
};

// A line, bar or candle chart of one security, drawn from the records read once at load.
class frmChart : public QWidget
{
    Q_OBJECT
public:
    frmChart(const QString& folder, const QString& symbol, QWidget* parent = nullptr);

    // Reads every record (cancellable); false when reading stopped early or failed.
    bool load();
    void DrawChartSecurity();

    const QList<ChartRecord>& records() const { return m_records; }
    ChartSurface* surface() const { return m_surface; }
    QSize sizeHint() const override { return {720, 480}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_folder, m_symbol;
    QList<ChartRecord> m_records;
    ChartSurface* m_surface;
    QRadioButton* m_line;
    QRadioButton* m_bar;
    QRadioButton* m_candle;
};
