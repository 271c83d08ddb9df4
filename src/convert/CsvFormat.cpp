// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvFormat.h"

#include "FolderExport.h"
#include "NumberText.h"

#include "common/LocaleDates.h"

#include <QLocale>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// One thread's printer: its own copy of the compiled date pattern, and for patterns that need
// QLocale (month names, other digits) the texts of the dates it has met.
class CsvPrinter : public ExportFormat::Printer
{
public:
    CsvPrinter(const DatePattern& dates, const QByteArray& decimalPoint)
        : m_dates(dates), m_decimalPoint(decimalPoint)
    {
    }

    void appendRows(QByteArray& out, const ExportedSecurity&,
                    const std::vector<ms::Record>& rows) override
    {
        // A line is at most a date and five numbers of at most ~60 characters each.
        const qsizetype lineMax = 64 + 5 * (2 + 340 + 8) + 2;
        // Room for lines of up to 100 characters (the pages a shorter text leaves untouched cost
        // no memory), so the text is not copied while it grows.
        out.reserve(out.size() + qsizetype(rows.size()) * 100);
        for (const ms::Record& r : rows) {
            if (out.capacity() - out.size() < lineMax)
                out.reserve(out.capacity() * 2 + lineMax);
            const qsizetype used = out.size();
            out.resize(used + lineMax);
            char* const begin = out.data() + used;
            char* p =
                m_dateTexts.put(begin, std::uint32_t(r.date), [this](char* at, std::uint32_t d) {
                    const std::string_view date = dateText(std::int32_t(d));
                    std::memcpy(at, date.data(), date.size());
                    return at + date.size();
                });
            for (const float v : {r.open, r.high, r.low, r.close, r.volume}) {
                *p++ = ',';
                p = printed(p, v);
            }
            *p++ = '\r';
            *p++ = '\n';
            out.resize(used + (p - begin));
        }
    }

private:
    char* printed(char* p, float v)
    {
        return m_printed.put(
            p, v, [this](char* at, float value) { return printStored(at, value, m_decimalPoint); });
    }

    std::string_view dateText(std::int32_t date)
    {
        if (m_dates.needsLocale()) {
            auto it = m_others.find(date);
            if (it == m_others.end())
                it = m_others.emplace(date, m_dates.format(date).toUtf8().left(63).toStdString())
                         .first;
            return it->second;
        }
        m_date.clear();
        m_dates.append(m_date, date);
        return std::string_view(m_date).substr(0, 63);
    }

    KeptTexts m_printed, m_dateTexts;
    const DatePattern m_dates; // a copy each: QLocale is reentrant, not thread-safe
    const QByteArray m_decimalPoint;
    std::string m_date;
    std::unordered_map<std::int32_t, std::string> m_others;
};

} // namespace

CsvFormat::CsvFormat()
    : m_dates(localeShortDatePattern(), QLocale()),
      m_decimalPoint(QString(QLocale().decimalPoint()).toUtf8())
{
}

QString CsvFormat::fileName(const QString& name, const QString& symbol) const
{
    return csvFileName(name, symbol);
}

std::unique_ptr<ExportFormat::Printer> CsvFormat::printer() const
{
    return std::make_unique<CsvPrinter>(m_dates, m_decimalPoint);
}
