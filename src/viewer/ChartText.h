// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <array>

// The size of label text on the chart, in twips, measured the way the surface draws it: one
// picture per character, each as wide as the character's advance.
class ChartTextMetrics
{
public:
    explicit ChartTextMetrics(const QFont& font = QFont());

    const QFont& font() const { return m_font; }
    int charPixels(QChar ch) const;
    double height() const { return m_heightPixels * 15.0; }
    double width(const QString& text) const;

private:
    QFont m_font;
    QFontMetrics m_metrics;
    std::array<int, 128> m_ascii{};
    int m_heightPixels = 0;
};
