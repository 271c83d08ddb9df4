// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteServices.h"

#include "QuoteSources.h"

#include "common/SettingsStore.h"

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
