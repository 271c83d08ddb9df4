// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteSourceOptions.h"

#include "QuoteSources.h"

#include "common/SettingsStore.h"

QuoteSourceOptions QuoteSourceOptions::fromOptions(const QString& source,
                                                   const QHash<QString, QString>& byOption)
{
    QuoteSourceOptions o{source, {}};
    for (const QuoteSourceInfo& info : QuoteSources::all())
        for (const QuoteSourceSetting& address : info.addresses)
            if (!address.option.isEmpty() && !byOption.value(address.option).isEmpty())
                o.addresses.insert(address.key, byOption.value(address.option));
    return o;
}

QuoteServices QuoteServices::fromSettings()
{
    QuoteServices s;
    s.sources = Config::quoteSources();
    for (const QuoteSourceInfo& source : QuoteSources::all()) {
        for (const QuoteSourceSetting& address : source.addresses)
            s.settings.insert(address.key, Config::quoteSourceSetting(address.key));
        if (source.needsKey())
            s.settings.insert(source.accountKey.key,
                              Config::quoteSourceSetting(source.accountKey.key));
    }
    s.http = NetworkSettings::fromSettings();
    return s;
}

QuoteServices QuoteServices::with(const QuoteSourceOptions& o) const
{
    QuoteServices s = *this;
    QStringList names;
    if (QuoteSources::parse(o.source, names))
        s.sources = names;
    for (auto it = o.addresses.cbegin(); it != o.addresses.cend(); ++it)
        if (!it.value().isEmpty())
            s.settings.insert(it.key(), it.value());
    return s;
}
