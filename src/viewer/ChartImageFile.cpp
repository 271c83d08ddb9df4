// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartImageFile.h"

#include <QImage>
#include <QImageWriter>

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
