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

} // namespace

MsgResult ShowMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                      const QString& title)
{
    const MessageRequest request{text, icon, buttons, title};
    if (handler())
        return handler()(request);

    QMessageBox box(toQt(icon), title, text,
                    buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : QMessageBox::Ok,
                    parent);
    const int answer = box.exec();
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

void SetMessageBoxHandler(MessageBoxHandler h)
{
    handler() = std::move(h);
}
