// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

enum class MsgIcon
{
    Information,
    Question,
    Exclamation,
    Critical
};
enum class MsgButtons
{
    Ok,
    YesNo
};
enum class MsgResult
{
    Ok,
    Yes,
    No
};

struct MessageRequest
{
    QString text;
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
    QString title;
    bool defaultNo = false; // Enter answers No
};

// Every message box of the program goes through here. The title is "Tarnwick" unless a caller
// names another.
MsgResult showMessage(QWidget* parent, const QString& text, MsgIcon icon = MsgIcon::Information,
                      MsgButtons buttons = MsgButtons::Ok,
                      const QString& title = QStringLiteral("Tarnwick"));

// A Yes/No question whose default answer is No: for actions that cannot be undone.
MsgResult askDefaultNo(QWidget* parent, const QString& text);

// Tests replace the real box with a handler that records the request and answers it. An empty
// function restores the real box.
using MessageBoxHandler = std::function<MsgResult(const MessageRequest&)>;
void setMessageBoxHandler(MessageBoxHandler handler);
