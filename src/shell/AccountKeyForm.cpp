// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccountKeyForm.h"

#include "common/SettingsStore.h"

namespace {
const QString App = QStringLiteral("Tarnwick");
const QString Services = QStringLiteral("Services");

bool isStored(const QString& key)
{
    return !SettingsStore::get(App, Services, key).trimmed().isEmpty();
}
} // namespace

QString AccountKeyForm::Row::removeButtonName() const
{
    QString name = controlName;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return QStringLiteral("remove") + name + QStringLiteral("Button");
}

AccountKeyForm::AccountKeyForm(const QList<QuoteSourceInfo>& sources)
{
    for (const QuoteSourceInfo& source : sources) {
        if (!source.needsKey())
            continue;
        Row row;
        row.settingKey = source.accountKey.key;
        row.label =
            (source.keyCaption.isEmpty() ? source.caption : source.keyCaption) + QLatin1Char(':');
        row.controlName = row.settingKey;
        row.controlName[0] = row.controlName[0].toLower();
        m_rows << row;
        State state;
        state.stored = isStored(row.settingKey);
        m_states << state;
    }
}

QString AccountKeyForm::placeholder(int row) const
{
    const State& state = m_states.at(row);
    if (state.removing)
        return QStringLiteral("removed when applied");
    return state.stored ? QStringLiteral("stored (type to replace)")
                        : QStringLiteral("none: the source is skipped");
}

void AccountKeyForm::setTyped(int row, const QString& text)
{
    m_states[row].typed = text;
    m_states[row].removing = false;
}

void AccountKeyForm::remove(int row)
{
    m_states[row].typed.clear();
    m_states[row].removing = true;
}

void AccountKeyForm::save()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        State& state = m_states[i];
        const QString key = state.typed.trimmed();
        if (!key.isEmpty()) {
            SettingsStore::save(App, Services, m_rows[i].settingKey, key);
            state.stored = true;
        } else if (state.removing) {
            SettingsStore::Remove(App, Services, m_rows[i].settingKey);
            state.stored = false;
        }
        state.removing = false;
        state.typed.clear();
    }
}
