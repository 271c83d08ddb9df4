// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Pending events are handled at most this often while stepping, so a tight reading loop
// repaints the bar and sees a Cancel click without spending its time in the event loop.
constexpr qint64 EventIntervalMs = 25;
} // namespace

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent), m_messageLabel(new QLabel(this)), m_progressBar(new QProgressBar(this)),
      m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("ProgressWindow"));
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_progressBar->setObjectName(QStringLiteral("recordsProgressBar"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));

    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_messageLabel->setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressWindow::requestCancel);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::showProgress()
{
    show();
    raise();
    QCoreApplication::processEvents();
    m_sinceEvents.start();
}

void ProgressWindow::closeProgress()
{
    hide();
}

void ProgressWindow::setProgressRange(qint32 minimum, qint32 maximum)
{
    // An empty range (no records) shows an empty bar rather than a busy indicator.
    if (maximum <= minimum)
        maximum = minimum + 1;
    m_progressBar->setRange(minimum, maximum);
    m_value = minimum;
    showValue();
}

void ProgressWindow::setProgressCaption(const QString& text)
{
    setWindowTitle(text);
}

void ProgressWindow::setProgressMessage(const QString& text)
{
    m_messageLabel->setText(text);
}

void ProgressWindow::setProgressStep(qint32 step)
{
    m_step = step;
}

void ProgressWindow::stepProgress()
{
    m_value =
        std::clamp<qint64>(m_value + m_step, m_progressBar->minimum(), m_progressBar->maximum());
    // Redrawing the bar for every record would cost more than reading it: only when it moves by
    // a visible amount (a two-hundredth of the range) or reaches the end.
    const qint64 span =
        std::max<qint64>(1, qint64(m_progressBar->maximum()) - m_progressBar->minimum());
    if (m_value == m_progressBar->maximum() || (m_value - m_shownValue) * 200 >= span)
        showValue();
}

void ProgressWindow::showValue()
{
    m_progressBar->setValue(int(m_value));
    m_shownValue = m_value;
}

bool ProgressWindow::progressCancelled()
{
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= EventIntervalMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.start();
    }
    return m_cancelled;
}

qint32 ProgressWindow::value() const
{
    return qint32(m_value);
}

void ProgressWindow::reject()
{
    requestCancel();
}

void ProgressWindow::requestCancel()
{
    m_cancelled = true;
    m_cancelButton->setEnabled(false);
}
