// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "QuoteSourceInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QuoteSource;
struct QuoteServices;

// The quote sources this program knows, in the order the settings window lists them. Everything
// that offers, checks or describes a source reads this list; the sources themselves are named in
// QuoteSourceList.h alone.
namespace QuoteSources {

const QList<QuoteSourceInfo>& all();
QStringList names(); // "chart", "tiingo", "classic"
// Null for a name that is no source.
const QuoteSourceInfo* find(const QString& name);
// The setting with this key under Services, of whichever source reads it; null when none does.
const QuoteSourceSetting* setting(const QString& key);
// Whether the setting with this key is a source's account key.
bool isAccountKey(const QString& key);
// Words as a sentence lists them: "chart, tiingo or classic" (with "and": "a and b").
QString joined(const QStringList& words, const QString& conjunction = QStringLiteral("or"));
// Reads a list such as "chart,tiingo" (case and spaces do not matter). false, with `error`
// naming the problem, for an unknown or repeated name or an empty list.
bool parse(const QString& text, QStringList& sources, QString* error = nullptr);

// The source of this name, fetching with the run's services; null for a name that is no source.
// In the quotes library (QtNetwork), unlike the rest of this list.
std::unique_ptr<QuoteSource> create(const QString& name, const QuoteServices& services);

} // namespace QuoteSources
