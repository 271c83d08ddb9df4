// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartText.h"

#include <algorithm>

ChartTextMetrics::ChartTextMetrics(const QFont& font)
    : m_font(font), m_metrics(font), m_heightPixels(m_metrics.height())
{
    for (int c = 0; c < int(m_ascii.size()); ++c)
        m_ascii[c] = std::max(1, m_metrics.horizontalAdvance(QChar(c)));
}

int ChartTextMetrics::charPixels(QChar ch) const
{
    if (ch.unicode() < m_ascii.size())
        return m_ascii[ch.unicode()];
    return std::max(1, m_metrics.horizontalAdvance(ch));
}

double ChartTextMetrics::width(const QString& text) const
{
    int pixels = 0;
    for (const QChar ch : text)
        pixels += charPixels(ch);
    return pixels * 15.0;
}
