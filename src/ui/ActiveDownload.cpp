// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActiveDownload.h"

#include "MessageBox.h"

ActiveDownload& ActiveDownload::instance()
{
    static ActiveDownload run;
    return run;
}

bool ActiveDownload::running()
{
    return instance().m_running;
}

void ActiveDownload::begin(const QObject* owner, std::function<void()> stop)
{
    ActiveDownload& r = instance();
    r.m_running = true;
    r.m_owner = owner;
    r.m_stop = std::move(stop);
    Q_EMIT r.runningChanged(true);
}

void ActiveDownload::end(const QObject* owner)
{
    ActiveDownload& r = instance();
    if (!r.m_running || r.m_owner != owner)
        return;
    r.m_running = false;
    r.m_owner = nullptr;
    r.m_stop = {};
    Q_EMIT r.runningChanged(false);
    const QList<std::function<void()>> then = std::exchange(r.m_then, {});
    for (const auto& f : then)
        f();
}

void ActiveDownload::requestStop()
{
    if (instance().m_stop)
        instance().m_stop();
}

void ActiveDownload::whenEnded(std::function<void()> then)
{
    if (!running())
        then();
    else
        instance().m_then.append(std::move(then));
}

bool ActiveDownload::refuse(QWidget* parent)
{
    if (!running())
        return false;
    showMessage(parent,
                QStringLiteral("A download is running. Please wait until it has finished."));
    return true;
}
