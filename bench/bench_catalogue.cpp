// SPDX-License-Identifier: GPL-3.0-or-later
// The symbol catalogue's search as the Symbol Catalogue window asks it, once a keystroke, over
// 150,000 securities: by symbol prefix, by the start of a word of the name, by ISIN. The target
// is under 20 ms a keystroke. Also the import of a directory that size.
#include "lookup/CatalogueSearch.h"
#include "symboldb/SymbolCatalogue.h"
#include "symboldb/SymbolDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Entries = 150000;
const QString Password = QStringLiteral("806PLOVER270");

// Pronounceable words from a fixed seed: 3,000 of them, so that a word's first letters match
// as many names as a real directory's do.
QStringList vocabulary()
{
    static const char* const onsets[] = {"b", "br", "c", "ch", "d", "f", "g",  "gr",
                                         "h", "k",  "l", "m",  "n", "p", "pr", "r",
                                         "s", "st", "t", "tr", "v", "w"};
    static const char* const vowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou"};
    QStringList words;
    quint32 x = 12345;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7fff;
    };
    while (words.size() < 3000) {
        QString w;
        const int syllables = 2 + int(next() % 3);
        for (int s = 0; s < syllables; ++s)
            w += QLatin1String(onsets[next() % std::size(onsets)]) +
                 QLatin1String(vowels[next() % std::size(vowels)]);
        w[0] = w[0].toUpper();
        words << w;
    }
    return words;
}

QString symbolOf(int i)
{
    QString s;
    int n = i;
    do {
        s.prepend(QChar(u'A' + n % 26));
        n = n / 26 - 1;
    } while (n >= 0);
    return s;
}

ExchangeDirectory directory()
{
    static const char* const suffixes[] = {"", ".AX", ".DE", ".PA", ".L", ".TO"};
    static const char* const forms[] = {"Inc.", "Corp.", "Holdings", "Group", "plc", "AG"};
    const QStringList words = vocabulary();
    ExchangeDirectory d;
    d.origin = QStringLiteral("bench");
    quint32 x = 777;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x >> 16) & 0x7fff;
    };
    for (int i = 0; i < Entries; ++i) {
        CatalogueEntry e;
        e.listedAs = symbolOf(i);
        e.symbol = e.listedAs + QLatin1String(suffixes[i % std::size(suffixes)]);
        e.name = words[next() % words.size()] + u' ' + words[next() % words.size()] + u' ' +
                 QLatin1String(forms[next() % std::size(forms)]);
        e.exchange = QStringLiteral("Bench");
        e.type = QStringLiteral("stock");
        e.currency = QStringLiteral("USD");
        e.isin = QStringLiteral("US%1").arg(i, 10, 10, QChar(u'0'));
        d.entries << e;
    }
    return d;
}

struct Catalogue
{
    QTemporaryDir dir;
    std::unique_ptr<SymbolDatabase> db;
    std::unique_ptr<SymbolCatalogue> catalogue;
};

Catalogue& filled()
{
    static Catalogue c = [] {
        Catalogue made;
        const QString path = made.dir.filePath(QStringLiteral("symbols.mdb"));
        SymbolDatabase::create(path, Password, {});
        made.db = std::make_unique<SymbolDatabase>(path, Password);
        made.catalogue = std::make_unique<SymbolCatalogue>(*made.db);
        made.catalogue->importDirectory(directory(), QDate(2026, 12, 19));
        return made;
    }();
    return c;
}

// Every keystroke of typing `text`: the search of each prefix, as the window runs it. Items are
// keystrokes.
void typing(benchmark::State& state, const QString& text)
{
    SymbolCatalogue& catalogue = *filled().catalogue;
    qint64 found = 0;
    for (auto _ : state)
        for (qsizetype n = 1; n <= text.size(); ++n)
            found += catalogue.search(text.left(n), CatalogueSearch::Limit).size();
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * text.size());
}

} // namespace

static void Search_SymbolPrefix_150000(benchmark::State& state)
{
    typing(state, QStringLiteral("ABCD"));
}
BENCHMARK(Search_SymbolPrefix_150000)->Unit(benchmark::kMillisecond);

static void Search_NameWord_150000(benchmark::State& state)
{
    typing(state, vocabulary()[17]);
}
BENCHMARK(Search_NameWord_150000)->Unit(benchmark::kMillisecond);

static void Search_TwoNameWords_150000(benchmark::State& state)
{
    typing(state, vocabulary()[17] + u' ' + vocabulary()[900]);
}
BENCHMARK(Search_TwoNameWords_150000)->Unit(benchmark::kMillisecond);

// A short word that starts many names beside one that starts none: the search must not walk
// every name the first one starts.
static void Search_CommonAndAbsentWord_150000(benchmark::State& state)
{
    typing(state, QStringLiteral("b q"));
}
BENCHMARK(Search_CommonAndAbsentWord_150000)->Unit(benchmark::kMillisecond);

static void Search_Isin_150000(benchmark::State& state)
{
    typing(state, QStringLiteral("US0000123456"));
}
BENCHMARK(Search_Isin_150000)->Unit(benchmark::kMillisecond);

static void Search_NoMatch_150000(benchmark::State& state)
{
    typing(state, QStringLiteral("Qzx"));
}
BENCHMARK(Search_NoMatch_150000)->Unit(benchmark::kMillisecond);

static void Import_150000(benchmark::State& state)
{
    const ExchangeDirectory d = directory();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("symbols.mdb"));
        SymbolDatabase::create(path, Password, {});
        SymbolDatabase db(path, Password);
        SymbolCatalogue catalogue(db);
        benchmark::DoNotOptimize(catalogue.importDirectory(d, QDate(2026, 12, 19)));
    }
    state.SetItemsProcessed(state.iterations() * Entries);
}
BENCHMARK(Import_150000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
