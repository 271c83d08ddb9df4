// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartImageFile.h"

#include "ChartGeometry.h"

#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include "common/SafeSave.h"

QString writeChartPng(const QImage& image, const QString& path)
{
    auto failed = [&](const QString& reason) {
        return QStringLiteral("Could not save the chart to %1: %2").arg(path, reason);
    };
    SafeSave file(path);
    if (!file.open())
        return failed(file.reason());
    QImageWriter writer(file.device(), "png");
    if (!writer.write(image)) {
        file.cancel();
        return failed(writer.errorString());
    }
    if (!file.commit())
        return failed(file.reason());
    return {};
}

QString chartFileName(const QString& symbol)
{
    QString name;
    for (const QChar c : symbol.trimmed())
        name += c.isLetterOrNumber() || c == u'-' || c == u'_' || (c == u'.' && !name.isEmpty())
                    ? c
                    : QChar(u'_');
    if (name.isEmpty())
        name = QStringLiteral("chart");
    return name + QStringLiteral(".png");
}

QImage titledChartImage(const QImage& chart, const QString& title, const QFont& font,
                        const ChartColours& colours)
{
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 8;
    QImage out(chart.width(), chart.height() + line, QImage::Format_RGB32);
    out.fill(QColor::fromRgb(colours.background));
    QPainter p(&out);
    p.drawImage(0, line, chart);
    p.setFont(font);
    p.setPen(QColor::fromRgb(colours.foreground));
    p.drawText(QRect(6, 0, chart.width() - 12, line), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(title, Qt::ElideRight, chart.width() - 12));
    p.end();
    return out;
}
