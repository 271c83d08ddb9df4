// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBox.h"

#include <QMessageBox>

namespace {

MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

MsgResult show(QWidget* parent, const MessageRequest& request);

} // namespace

MsgResult showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                      const QString& title)
{
    return show(parent, {text, icon, buttons, title});
}

MsgResult askDefaultNo(QWidget* parent, const QString& text)
{
    return show(parent,
                {text, MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("Tarnwick"), true});
}

namespace {

MsgResult show(QWidget* parent, const MessageRequest& request)
{
    const QString& text = request.text;
    const MsgIcon icon = request.icon;
    const MsgButtons buttons = request.buttons;
    const QString& title = request.title;
    if (handler())
        return handler()(request);

    QMessageBox box(toQt(icon), title, text,
                    buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : QMessageBox::Ok,
                    parent);
    if (request.defaultNo)
        box.setDefaultButton(QMessageBox::No);
    const int answer = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

} // namespace

void setMessageBoxHandler(MessageBoxHandler h)
{
    handler() = std::move(h);
}
