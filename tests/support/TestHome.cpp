// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestHome.h"

#include "common/SettingsStore.h"

#include <QFile>
#include <QStandardPaths>

TestHome::TestHome()
    : m_previous(qgetenv("TARNWICK_HOME")),
      m_hadPrevious(qEnvironmentVariableIsSet("TARNWICK_HOME"))
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TARNWICK_HOME", QFile::encodeName(m_dir.path()));
    // Requests to the test's own service on loopback need no pacing; the tests of pacing turn it
    // on.
    SettingsStore::save(QStringLiteral("Tarnwick"), QStringLiteral("Network"),
                        QStringLiteral("RequestsPerSecondPerHost"), QStringLiteral("0"));
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("TARNWICK_HOME", m_previous);
    else
        qunsetenv("TARNWICK_HOME");
}
