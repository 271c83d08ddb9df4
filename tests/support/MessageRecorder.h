// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/MessageBox.h"

#include <QList>

// Records every message box shown while it lives and answers from a script (default: OK for
// notices, Yes for questions).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();

    void answerNext(MsgResult result) { m_answers.append(result); }
    const QList<MessageRequest>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<MessageRequest> m_shown;
    QList<MsgResult> m_answers;
};
