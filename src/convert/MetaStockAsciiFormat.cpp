// SPDX-License-Identifier: GPL-3.0-or-later
#include "MetaStockAsciiFormat.h"

#include "FolderExport.h"
#include "NumberText.h"

#include <charconv>
#include <cstring>

namespace {

// Two digits, leading zero.
char* putTwo(char* p, int v)
{
    *p++ = char('0' + v / 10 % 10);
    *p++ = char('0' + v % 10);
    return p;
}

class MetaStockAsciiPrinter : public ExportFormat::Printer
{
public:
    void appendRows(QByteArray& out, const ExportedSecurity& security,
                    const std::vector<ms::Record>& rows) override
    {
        // The ticker and period open every line: worked out once.
        QByteArray lead = tickerField(security.symbol);
        lead += ',';
        lead += security.periodicity;
        lead += ',';
        // A date, a time and six numbers of at most ~50 characters each.
        const qsizetype lineMax = lead.size() + 8 + 1 + 6 + 6 * 51 + 2;
        out.reserve(out.size() + qsizetype(rows.size()) * (lead.size() + 60));
        for (const ms::Record& r : rows) {
            if (out.capacity() - out.size() < lineMax)
                out.reserve(out.capacity() * 2 + lineMax);
            const qsizetype used = out.size();
            out.resize(used + lineMax);
            char* const begin = out.data() + used;
            char* p = begin;
            std::memcpy(p, lead.constData(), std::size_t(lead.size()));
            p += lead.size();
            p = std::to_chars(p, p + 12, r.date).ptr;
            *p++ = ',';
            const int time = r.time > 0 && r.time < 1000000 ? r.time : 0;
            p = putTwo(p, time / 10000);
            p = putTwo(p, time / 100 % 100);
            p = putTwo(p, time % 100);
            for (const float v : {r.open, r.high, r.low, r.close, r.volume, r.openInterest}) {
                *p++ = ',';
                p = m_printed.put(p, v, plainText);
            }
            *p++ = '\r';
            *p++ = '\n';
            out.resize(used + (p - begin));
        }
    }

private:
    // The symbol, in double quotes (a quote doubled) when it holds a separator or a quote.
    static QByteArray tickerField(const QString& symbol)
    {
        const QByteArray text = symbol.toUtf8();
        if (!text.contains(',') && !text.contains(';') && !text.contains('"'))
            return text;
        QByteArray quoted = text;
        quoted.replace('"', "\"\"");
        return '"' + quoted + '"';
    }

    KeptTexts m_printed;
};

} // namespace

QString MetaStockAsciiFormat::fileName(const QString& name, const QString& symbol) const
{
    return csvFileName(name, symbol);
}

QByteArray MetaStockAsciiFormat::header() const
{
    return "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\r\n";
}

std::unique_ptr<ExportFormat::Printer> MetaStockAsciiFormat::printer() const
{
    return std::make_unique<MetaStockAsciiPrinter>();
}
