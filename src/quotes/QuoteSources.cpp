// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuoteSources.h"

#include "QuoteSourceList.h"

namespace {

// Only the descriptions: this file is Qt Core only, the sources' fetching is not linked here.
template <class... Source> QList<QuoteSourceInfo> descriptions(QuoteSourceTypes<Source...>)
{
    return {Source::description()...};
}

QString joinedNames()
{
    return QuoteSources::joined(QuoteSources::names());
}

} // namespace

namespace QuoteSources {

const QList<QuoteSourceInfo>& all()
{
    static const QList<QuoteSourceInfo> list = descriptions(RegisteredQuoteSources{});
    return list;
}

QStringList names()
{
    QStringList n;
    for (const QuoteSourceInfo& s : all())
        n << s.name;
    return n;
}

const QuoteSourceInfo* find(const QString& name)
{
    for (const QuoteSourceInfo& s : all())
        if (s.name == name)
            return &s;
    return nullptr;
}

const QuoteSourceSetting* setting(const QString& key)
{
    for (const QuoteSourceInfo& s : all()) {
        for (const QuoteSourceSetting& a : s.addresses)
            if (a.key == key)
                return &a;
        if (s.needsKey() && s.accountKey.key == key)
            return &s.accountKey;
    }
    return nullptr;
}

bool isAccountKey(const QString& key)
{
    for (const QuoteSourceInfo& s : all())
        if (s.needsKey() && s.accountKey.key == key)
            return true;
    return false;
}

QString joined(const QStringList& words, const QString& conjunction)
{
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + u' ' + conjunction + u' ' +
           words.last();
}

bool parse(const QString& text, QStringList& sources, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QStringList list;
    for (const QString& part : text.split(u',')) {
        const QString name = part.trimmed().toLower();
        if (name.isEmpty())
            continue;
        if (!find(name))
            return fail(
                QStringLiteral("unknown source '%1' (%2)").arg(part.trimmed(), joinedNames()));
        if (list.contains(name))
            return fail(QStringLiteral("source '%1' is named twice").arg(name));
        list << name;
    }
    if (list.isEmpty())
        return fail(QStringLiteral("no source named (%1)").arg(joinedNames()));
    sources = list;
    return true;
}

} // namespace QuoteSources
