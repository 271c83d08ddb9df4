// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QWidget;

// The one download run of the application. While it runs, a second one does not start and the
// tools that write folders refuse; the main window greys them out.
class ActiveDownload : public QObject
{
    Q_OBJECT
public:
    static ActiveDownload& instance();

    static bool running();
    // `owner` is the run's window; `stop` asks the run to end after the security it is on.
    static void begin(const QObject* owner, std::function<void()> stop);
    // Ends the run of `owner` (nothing when another one runs).
    static void end(const QObject* owner);
    static void requestStop();
    // Runs `then` once the run has ended (at once when none runs).
    static void whenEnded(std::function<void()> then);

    // true (after saying so in a message) while a run goes on: the caller writes nothing.
    static bool refuse(QWidget* parent);

Q_SIGNALS:
    void runningChanged(bool running);

private:
    bool m_running = false;
    const QObject* m_owner = nullptr;
    std::function<void()> m_stop;
    QList<std::function<void()>> m_then;
};
