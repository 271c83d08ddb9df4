// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "quotes/QuoteSourceInfo.h"

#include <QList>
#include <QString>

// The account-key boxes of the settings window: one row for each source that needs a key, in the
// order the sources are given. A stored key is never handed out, only whether there is one; a key
// typed replaces it when saved, and Remove deletes it when saved. Keys live under Services in the
// program's settings.
class AccountKeyForm
{
public:
    struct Row
    {
        QString settingKey; // Services/<settingKey>: "TiingoToken"
        QString label;      // "Tiingo token:"
        // The row's controls are <controlName>Label, <controlName>Edit and
        // remove<ControlName>Button, from the setting's name: "tiingoToken".
        QString controlName;
        QString labelName() const { return controlName + QStringLiteral("Label"); }
        QString editName() const { return controlName + QStringLiteral("Edit"); }
        QString removeButtonName() const;
    };

    // Reads which of these sources' keys are stored.
    explicit AccountKeyForm(const QList<QuoteSourceInfo>& sources);

    const QList<Row>& rows() const { return m_rows; }
    // What the row's empty box says: whether a key is stored, or is removed when saved.
    QString placeholder(int row) const;
    // The box's text as typed; typing takes back a Remove.
    void setTyped(int row, const QString& text);
    void remove(int row);
    // Stores each key typed (without surrounding spaces) and deletes each removed one; after it
    // nothing is typed or removed.
    void save();

private:
    struct State
    {
        bool stored = false;
        bool removing = false;
        QString typed;
    };
    QList<Row> m_rows;
    QList<State> m_states;
};
