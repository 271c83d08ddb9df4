// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One windowed Tarnwick per user and installation folder: a second start asks the running one to
// come to the front and ends. The two meet at a local socket in the user's runtime folder whose
// name comes from the installation folder, so runs with their own TARNWICK_HOME stay apart.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket for this user and the current installation folder.
    static QString serverName();

    // Asks the running instance to come to the front: true when one answered, and this start
    // should end. Otherwise this object listens for later starts; a failure to listen is kept in
    // error() and the program runs on alone.
    bool handOver();
    QString error() const { return m_error; }

Q_SIGNALS:
    void activationRequested();

private:
    void accept();

    QString m_name;
    QLocalServer* m_server = nullptr;
    QString m_error;
};

// Brings the main window (and a dialog open over it) to the front, out of the minimized state.
void bringMainWindowToFront();
