// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExportFormat.h"

#include "common/DatePattern.h"

// Date,Open,High,Low,Close,Volume with CR LF line ends: dates in the user's short date form,
// values as printedNumber prints them (the user's decimal separator, a blank either side). One
// file per security, named by csvFileName.
class CsvFormat : public ExportFormat
{
public:
    // Takes the user's date and number settings as they are now.
    CsvFormat();

    QString name() const override { return QStringLiteral("csv"); }
    QString title() const override { return QStringLiteral("CSV"); }
    QString fileName(const QString& name, const QString& symbol) const override;
    QByteArray header() const override { return "Date,Open,High,Low,Close,Volume\r\n"; }
    std::unique_ptr<Printer> printer() const override;

private:
    DatePattern m_dates;
    QByteArray m_decimalPoint;
};
