// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun
{
    int status = -1; // -1: crashed or killed
    QString out;
    QString err;
};

// Runs a program to its end (killed after a minute) with this process's event loop running, so
// that a fake service living here answers meanwhile. `input` is its standard input.
ProgramRun runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                      const QString& cwd = {},
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
