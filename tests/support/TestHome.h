// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away installation folder for one test: sets TARNWICK_HOME (so the settings file, TIP.TXT
// and symbols.mdb live there) and test mode for QStandardPaths, and restores both on destruction.
// Its settings start with request pacing off.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};
