// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecurityFinder.h"

#include "common/DataFolders.h"
#include "store/MetaStockReader.h"
#include "store/StoreError.h"
#include "ui/ProgressWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {
constexpr int NoMoreMatches = 1603;
}

SecurityFinder::SecurityFinder() = default;
SecurityFinder::~SecurityFinder() = default;

bool SecurityFinder::matches(const QString& pattern, const QString& text)
{
    const QString p = pattern.trimmed();
    if (p.isEmpty())
        return true;
    const QStringList parts = p.split(u'*');
    QString expression;
    for (qsizetype i = 0; i < parts.size(); ++i)
        expression +=
            (i > 0 ? QStringLiteral(".*") : QString()) + QRegularExpression::escape(parts[i]);
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::CaseInsensitiveOption);
    return re.match(text.trimmed()).hasMatch();
}

void SecurityFinder::walk(const QString& start, const QString& pattern)
{
    QSet<QString> seen;
    QList<QString> pending{start};
    QElapsedTimer clock;
    clock.start();
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue; // gone, or reached again through a link
        seen.insert(canonical);

        // A long walk shows where it is.
        if (m_showProgress && !m_progress && clock.elapsed() > 300) {
            m_progress = std::make_unique<ProgressWindow>();
            m_progress->setProgressCaption(QStringLiteral("Security Finder"));
            m_progress->showProgress();
        }
        if (m_progress) {
            m_progress->setProgressMessage(m_message + QStringLiteral("  ") + folder);
            m_progress->progressCancelled();
        }

        const QDir dir(folder);
        if (isMetaStockFolder(folder)) {
            try {
                ms::MetaStockReader reader;
                reader.OpenDirectory(folder.toStdString());
                while (reader.MoreSecurities() > 0) {
                    reader.NextSecurity();
                    const QString name = QString::fromStdString(reader.SecurityName());
                    const QString symbol = QString::fromStdString(reader.SecuritySymbol());
                    if (matches(pattern, symbol) || matches(pattern, name))
                        m_matches.append(
                            {name, symbol,
                             dir.filePath(QString::fromStdString(reader.SecurityFileName()))});
                }
            } catch (const ms::StoreError&) {
                // An unsound folder is passed over.
            }
        }
        if (m_subfolders)
            for (const QString& sub :
                 dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
                pending.append(dir.filePath(sub));
    }
}

void SecurityFinder::findFirst(const QString& pattern, const QString& folder)
{
    m_matches.clear();
    m_current = -1;
    walk(folder, pattern);
    findNext();
}

void SecurityFinder::findNext()
{
    if (m_current + 1 >= m_matches.size())
        throw FinderError(NoMoreMatches);
    ++m_current;
}

void SecurityFinder::endFind()
{
    m_progress.reset();
}

QString SecurityFinder::foundName() const
{
    return m_current >= 0 ? m_matches[m_current].name : QString();
}

QString SecurityFinder::foundSymbol() const
{
    return m_current >= 0 ? m_matches[m_current].symbol : QString();
}

QString SecurityFinder::foundFileName() const
{
    return m_current >= 0 ? m_matches[m_current].file : QString();
}
