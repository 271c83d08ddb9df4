// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

// A date box: the date typed in the user's short form (leading zeros, separators and a 2-digit
// year as the user likes) or picked from a calendar. The text is read only when asked, so what
// the user typed is never half-taken.
class DateBox : public QWidget
{
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The typed text read as a date; invalid when it is not one.
    QDate date() const;
    // Shows the date in the user's short form.
    void setDate(const QDate& date);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }

    // The date, or (for an unreadable text) a message saying so, the box focused, and an
    // invalid date. Windows call this before they write anything.
    QDate checkedDate(QWidget* messageParent);

    // The calendar, shown on the button; it closes when a day is picked.
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }

Q_SIGNALS:
    void dateChanged(const QDate& date);

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    QCalendarWidget* m_calendar;
};
