// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageRecorder.h"

#include <QStringList>

MessageRecorder::MessageRecorder()
{
    setMessageBoxHandler([this](const MessageRequest& request) {
        m_shown.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    });
}

MessageRecorder::~MessageRecorder()
{
    setMessageBoxHandler({});
}

QStringList MessageRecorder::texts() const
{
    QStringList t;
    for (const MessageRequest& r : m_shown)
        t << r.text;
    return t;
}
