// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteSourceOptions.h"

#include "QuoteSources.h"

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
