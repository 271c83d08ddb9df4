// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateBox.h"

#include "MessageBox.h"

#include "common/Clock.h"
#include "common/LocaleDates.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

DateBox::DateBox(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)),
      m_calendar(new QCalendarWidget(this))
{
    m_edit->setObjectName(QStringLiteral("dateEdit"));
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setToolTip(QStringLiteral("Calendar"));
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setGridVisible(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(formatLocaleDate(20281228)) +
                            16);
    connect(m_button, &QToolButton::clicked, this, &DateBox::showCalendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        m_calendar->hide();
        setDate(d);
        m_edit->setFocus();
    });
    connect(m_calendar, &QCalendarWidget::activated, m_calendar, &QWidget::hide);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // A readable text is shown again in the user's form, so it can be checked at a glance.
        const QDate d = date();
        if (d.isValid() && formatLocaleDate(dateToDateNumber(d)) != m_edit->text()) {
            m_edit->setText(formatLocaleDate(dateToDateNumber(d)));
            Q_EMIT dateChanged(d);
        }
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (const QDate d = date(); d.isValid())
            Q_EMIT dateChanged(d);
    });
}

QDate DateBox::date() const
{
    return parseLocaleDate(m_edit->text());
}

void DateBox::setDate(const QDate& d)
{
    m_edit->setText(formatLocaleDate(dateToDateNumber(d)));
    if (d.isValid())
        Q_EMIT dateChanged(d);
}

QString DateBox::text() const
{
    return m_edit->text();
}

void DateBox::setText(const QString& text)
{
    m_edit->setText(text);
}

QDate DateBox::checkedDate(QWidget* messageParent)
{
    const QDate d = date();
    if (d.isValid())
        return d;
    const QString example = formatLocaleDate(dateToDateNumber(Clock::today()));
    showMessage(messageParent,
                QStringLiteral("\"%1\" is not a date. Please type it as %2 (for example %3).")
                    .arg(m_edit->text().trimmed(), localeShortDatePattern(), example),
                MsgIcon::Exclamation);
    m_edit->setFocus();
    m_edit->selectAll();
    return {};
}

void DateBox::showCalendar()
{
    const QDate d = date();
    m_calendar->setSelectedDate(d.isValid() ? d : Clock::today());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}
