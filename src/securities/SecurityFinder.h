// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

class ProgressWindow;

// The finder's "no (more) matches", error number 1603.
class FinderError : public std::runtime_error
{
public:
    explicit FinderError(int number) : std::runtime_error("no more matches"), m_number(number) {}
    int number() const { return m_number; }

private:
    int m_number;
};

// Searches a folder (and optionally every folder below it) for securities whose symbol or name
// fits a pattern; '*' stands for any run of characters, letter case does not matter, an empty
// pattern fits all. MetaStock folders are those holding a MASTER, EMASTER or XMASTER file;
// unreadable folders are skipped and a folder reached twice through links is walked once.
class SecurityFinder
{
public:
    SecurityFinder();
    ~SecurityFinder();

    void showFindProgress(bool show) { m_showProgress = show; }
    void includeSubfolders(bool include) { m_subfolders = include; }
    void setFindMessage(const QString& message) { m_message = message; }

    // Throw FinderError(1603) when there is no (further) match.
    void findFirst(const QString& pattern, const QString& folder);
    void findNext();
    void endFind();

    QString foundName() const;
    QString foundSymbol() const;
    QString foundFileName() const; // the data file's full path

    static bool matches(const QString& pattern, const QString& text);

private:
    struct Match
    {
        QString name, symbol, file;
    };
    void walk(const QString& folder, const QString& pattern);

    bool m_showProgress = false;
    bool m_subfolders = false;
    QString m_message;
    QList<Match> m_matches;
    qsizetype m_current = -1;
    std::unique_ptr<ProgressWindow> m_progress;
};
