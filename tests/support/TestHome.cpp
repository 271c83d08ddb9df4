#include "TestHome.h"

#include <QFile>
#include <QStandardPaths>

TestHome::TestHome()
    : m_previous(qgetenv("TARNWICK_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("TARNWICK_HOME"))
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TARNWICK_HOME", QFile::encodeName(m_dir.path()));
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("TARNWICK_HOME", m_previous);
    else
        qunsetenv("TARNWICK_HOME");
}
