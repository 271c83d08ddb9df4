// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataDoctor.h"

#include <QMap>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The shortest text of a value as the file holds it (single precision).
QString value(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("not a number");
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, float(v)).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

QString isoDate(qint32 n)
{
    return QStringLiteral("%1-%2-%3")
        .arg(n / 10000, 4, 10, QLatin1Char('0'))
        .arg(n / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(n % 100, 2, 10, QLatin1Char('0'));
}

// "100x" for 2, "1/1000" for -3: a power of ten as the findings say it.
QString power(int exponent)
{
    const QString ten = QStringLiteral("1") + QString(std::abs(exponent), u'0');
    return exponent > 0 ? ten + u'x' : QStringLiteral("1/") + ten;
}

// "close 100x the day before", "close 1/100 of the day after".
QString against(int exponent, const QString& day)
{
    return QStringLiteral("close %1%2 %3")
        .arg(power(exponent), exponent > 0 ? QString() : QStringLiteral(" of"), day);
}

// What makes a bar one no market trades, "" when nothing does. An open of 0 is the format's
// "no open", not a price.
QString impossible(const PriceBar& b)
{
    const struct
    {
        const char* name;
        double v;
    } prices[] = {{"close", b.close}, {"high", b.high}, {"low", b.low}, {"open", b.open}};
    for (const auto& p : prices) {
        if (!std::isfinite(p.v))
            return QStringLiteral("%1 is not a number").arg(QLatin1String(p.name));
        if (p.v < 0)
            return QStringLiteral("negative %1 %2").arg(QLatin1String(p.name), value(p.v));
        if (p.v == 0 && p.name[0] != 'o')
            return QStringLiteral("zero %1").arg(QLatin1String(p.name));
    }
    if (!std::isfinite(b.volume) || b.volume < 0)
        return QStringLiteral("volume %1").arg(value(b.volume));
    if (b.high < b.low)
        return QStringLiteral("high %1 below low %2").arg(value(b.high), value(b.low));
    for (const auto& p : {prices[3], prices[0]}) {
        if (p.v == 0)
            continue;
        if (p.v > b.high)
            return QStringLiteral("%1 %2 above high %3")
                .arg(QLatin1String(p.name), value(p.v), value(b.high));
        if (p.v < b.low)
            return QStringLiteral("%1 %2 below low %3")
                .arg(QLatin1String(p.name), value(p.v), value(b.low));
    }
    return {};
}

// The power of ten (2 or 3, either sign) that the ratio of two closes is within 10 % of; 0 for
// none. Services that mix units are off by 100 (pence, cents, agorot) or 1000. A fall is judged
// as the rise it undoes, so that a spike's way back is seen as its way up was.
int tenfold(double ratio)
{
    const int sign = ratio < 1 ? -1 : 1;
    const double rise = ratio < 1 ? 1 / ratio : ratio;
    for (const int k : {2, 3})
        if (std::abs(rise / std::pow(10.0, k) - 1) <= 0.1)
            return sign * k;
    return 0;
}

// Each bar's unit as a power of ten against the first bar, by the jumps between neighbours.
std::vector<int> levels(const std::vector<const PriceBar*>& bars)
{
    std::vector<int> out(bars.size(), 0);
    for (std::size_t i = 1; i < bars.size(); ++i)
        out[i] = out[i - 1] + tenfold(bars[i]->close / bars[i - 1]->close);
    return out;
}

// The unit most of the bars are in.
int usualLevel(const std::vector<int>& levels, std::size_t from, std::size_t to)
{
    QMap<int, int> counts;
    for (std::size_t i = from; i < to; ++i)
        ++counts[levels[i]];
    int best = 0, most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most || (it.value() == most && std::abs(it.key()) < std::abs(best))) {
            best = it.key();
            most = it.value();
        }
    return best;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The split ratio (2, 3, 4, 5, 10 or an inverse) a ratio of closes is within 5 % of; 0 for none.
double splitRatio(double ratio)
{
    for (const double s : {2.0, 3.0, 4.0, 5.0, 10.0}) {
        if (std::abs(ratio * s - 1) <= 0.05)
            return 1 / s;
        if (std::abs(ratio / s - 1) <= 0.05)
            return s;
    }
    return 0;
}

// The market a security trades on, by its symbol's suffix ("BHP.AX": AX); "" for none.
QString marketOf(const QString& symbol)
{
    const qsizetype dot = symbol.lastIndexOf(u'.');
    return dot < 0 ? QString() : symbol.mid(dot + 1).toUpper();
}

} // namespace

QString Finding::kindName(Kind kind)
{
    switch (kind) {
    case Impossible:
        return QStringLiteral("impossible");
    case Spike:
        return QStringLiteral("spike");
    case UnitChange:
        return QStringLiteral("unit-change");
    case Split:
        return QStringLiteral("split");
    case Gap:
        return QStringLiteral("gap");
    case Stale:
        return QStringLiteral("stale");
    case Order:
        return QStringLiteral("order");
    }
    return {};
}

QString Finding::line() const
{
    QString text = symbol + u',' + isoDate(date);
    if (end)
        text += u',' + isoDate(end);
    return text + u',' + kindName(kind) + u',' + detail;
}

QList<Finding> DataDoctor::checkSecurity(const QString& symbol, const std::vector<PriceBar>& bars)
{
    QList<Finding> found;
    auto add = [&](qint32 date, qint32 end, Finding::Kind kind, const QString& detail) {
        found.append({symbol, date, end == date ? 0 : end, kind, detail});
    };

    // Dates twice or backwards; the other checks see the bars sorted, each date once.
    std::vector<PriceBar> sorted;
    sorted.reserve(bars.size());
    qint32 latest = 0;
    bool inOrder = true;
    for (const PriceBar& b : bars) {
        if (b.date == latest)
            add(b.date, 0, Finding::Order, QStringLiteral("the date comes twice"));
        else if (b.date < latest)
            add(b.date, 0, Finding::Order, QStringLiteral("after %1").arg(isoDate(latest)));
        inOrder = inOrder && b.date > latest;
        latest = std::max(latest, b.date);
    }
    if (inOrder) {
        sorted = bars;
    } else {
        sorted = bars;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const PriceBar& a, const PriceBar& b) { return a.date < b.date; });
        sorted.erase(
            std::unique(sorted.begin(), sorted.end(),
                        [](const PriceBar& a, const PriceBar& b) { return a.date == b.date; }),
            sorted.end());
    }

    // The bars the price checks use: the possible ones.
    std::vector<const PriceBar*> sound;
    sound.reserve(sorted.size());
    for (const PriceBar& b : sorted) {
        const QString why = impossible(b);
        if (why.isEmpty())
            sound.push_back(&b);
        else
            add(b.date, 0, Finding::Impossible, why);
    }

    // Runs of bars in another unit than most: two bars or fewer are a spike, more a block.
    const std::vector<int> level = levels(sound);
    const int usual = usualLevel(level, 0, level.size());
    for (std::size_t i = 0; i < sound.size();) {
        if (level[i] == usual) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < sound.size() && level[j] == level[i])
            ++j;
        const int off = level[i] - usual;
        const qint32 first = sound[i]->date, last = sound[j - 1]->date;
        if (j - i <= 2)
            add(first, last, Finding::Spike,
                against(off, i == 0 ? QStringLiteral("the day after")
                                    : QStringLiteral("the day before")));
        else
            add(first, last, Finding::UnitChange,
                QStringLiteral("closes %1 the rest, %2 bars").arg(power(off)).arg(j - i));
        i = j;
    }

    // A jump by a split ratio far beyond the security's own moves (a robust spread of its
    // daily changes), with the volume going the other way: a split the history was not
    // adjusted for. An adjusted split shows no jump.
    std::vector<double> moves;
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < sound.size(); ++i)
        if (level[i] == usual && level[i - 1] == usual) {
            moves.push_back(std::log(sound[i]->close / sound[i - 1]->close));
            at.push_back(i);
        }
    if (moves.size() >= 5) {
        const double centre = median(moves);
        std::vector<double> spread;
        spread.reserve(moves.size());
        for (const double m : moves)
            spread.push_back(std::abs(m - centre));
        const double limit = std::max(8 * 1.4826 * median(spread), std::log(1.5));
        for (std::size_t k = 0; k < moves.size(); ++k) {
            const std::size_t i = at[k];
            const double ratio = sound[i]->close / sound[i - 1]->close;
            const double split = splitRatio(ratio);
            if (split == 0 || std::abs(moves[k]) <= limit)
                continue;
            std::vector<double> before, after;
            for (std::size_t b = i >= 5 ? i - 5 : 0; b < i; ++b)
                before.push_back(sound[b]->volume);
            for (std::size_t a = i; a < std::min(sound.size(), i + 5); ++a)
                after.push_back(sound[a]->volume);
            const double was = median(before), is = median(after);
            if (was <= 0 || is <= 0 || (split < 1 ? is <= was : is >= was))
                continue;
            const int n = int(std::lround(split < 1 ? 1 / split : split));
            add(sound[i]->date, 0, Finding::Split,
                QStringLiteral("close %1 the day before, volume %2x: a %3 split not adjusted")
                    .arg(split < 1 ? QStringLiteral("1/%1 of").arg(n)
                                   : QStringLiteral("%1x").arg(n),
                         QString::number(is / was, 'g', 2),
                         split < 1 ? QStringLiteral("%1-for-1").arg(n)
                                   : QStringLiteral("1-for-%1").arg(n)));
        }
    }

    // The same close without trading for 5 days or more: a price carried, not quoted.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j].volume == 0 && sorted[j].close == sorted[i].close)
            ++j;
        if (j - i >= 5)
            add(sorted[i].date, sorted[j - 1].date, Finding::Stale,
                QStringLiteral("close %1 and no volume for %2 days")
                    .arg(value(sorted[i].close))
                    .arg(j - i));
        i = std::max(j, i + 1);
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const Finding& a, const Finding& b) { return a.date < b.date; });
    return found;
}

void DataDoctor::addSecurity(const QString& symbol, const std::vector<PriceBar>& bars)
{
    Security s{symbol, marketOf(symbol), {}, checkSecurity(symbol, bars)};
    s.dates.reserve(bars.size());
    for (const PriceBar& b : bars)
        s.dates.push_back(b.date);
    std::sort(s.dates.begin(), s.dates.end());
    s.dates.erase(std::unique(s.dates.begin(), s.dates.end()), s.dates.end());
    m_securities.push_back(std::move(s));
}

QList<Finding> DataDoctor::findings() const
{
    // Each market's calendar: the days on which most of its securities that were trading by
    // then (first to last bar) have a bar. A security that started later or stopped is not
    // counted before or after.
    QHash<QString, std::vector<qint32>> calendars;
    {
        QHash<QString, std::vector<const Security*>> markets;
        for (const Security& s : m_securities)
            if (!s.dates.empty())
                markets[s.market].push_back(&s);
        for (auto it = markets.cbegin(); it != markets.cend(); ++it) {
            std::vector<qint32> all, starts, ends;
            for (const Security* s : it.value()) {
                all.insert(all.end(), s->dates.begin(), s->dates.end());
                starts.push_back(s->dates.front());
                ends.push_back(s->dates.back());
            }
            std::sort(all.begin(), all.end());
            std::sort(starts.begin(), starts.end());
            std::sort(ends.begin(), ends.end());
            std::vector<qint32>& calendar = calendars[it.key()];
            for (std::size_t i = 0; i < all.size();) {
                std::size_t j = i;
                while (j < all.size() && all[j] == all[i])
                    ++j;
                const auto started =
                    std::upper_bound(starts.begin(), starts.end(), all[i]) - starts.begin();
                const auto stopped =
                    std::lower_bound(ends.begin(), ends.end(), all[i]) - ends.begin();
                if (2 * std::ptrdiff_t(j - i) > started - stopped)
                    calendar.push_back(all[i]);
                i = j;
            }
        }
    }

    QList<Finding> out;
    for (const Security& s : m_securities) {
        QList<Finding> found = s.findings;
        if (!s.dates.empty()) {
            const std::vector<qint32>& calendar = calendars[s.market];
            auto day = std::lower_bound(calendar.begin(), calendar.end(), s.dates.front());
            auto have = s.dates.begin();
            while (day != calendar.end() && *day <= s.dates.back()) {
                while (*have < *day)
                    ++have;
                if (*have == *day) {
                    ++day;
                    continue;
                }
                const qint32 first = *day;
                qint32 last = first;
                int missing = 0;
                for (; day != calendar.end() && *day < *have; ++day, ++missing)
                    last = *day;
                found.append({s.symbol, first, last == first ? 0 : last, Finding::Gap,
                              missing == 1
                                  ? QStringLiteral("1 market day missing")
                                  : QStringLiteral("%1 market days missing").arg(missing)});
            }
            std::stable_sort(found.begin(), found.end(),
                             [](const Finding& a, const Finding& b) { return a.date < b.date; });
        }
        out += found;
    }
    return out;
}

QString DataDoctor::suspectBars(const std::vector<PriceBar>& stored,
                                const std::vector<PriceBar>& fresh)
{
    for (const PriceBar& b : fresh)
        if (const QString why = impossible(b); !why.isEmpty())
            return why;
    // The unit of the last stored days, against which each new close is judged.
    std::vector<const PriceBar*> bars;
    for (auto it = stored.rbegin(); it != stored.rend() && bars.size() < 20; ++it)
        if (impossible(*it).isEmpty())
            bars.push_back(&*it);
    if (bars.empty())
        return {};
    std::reverse(bars.begin(), bars.end());
    const std::size_t held = bars.size();
    for (const PriceBar& b : fresh)
        bars.push_back(&b);
    const std::vector<int> level = levels(bars);
    const int usual = usualLevel(level, 0, held);
    for (std::size_t i = held; i < bars.size(); ++i)
        if (level[i] != usual)
            return against(level[i] - usual, QStringLiteral("the day before"));
    return {};
}
