// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of long reads (datasheet, chart, CSV export). The caller drives it between
// records on the UI thread and polls ProgressCancelled; destroying it removes the window.
class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    void showProgress();
    void closeProgress();
    void setProgressRange(qint32 minimum, qint32 maximum);
    void setProgressCaption(const QString& text);
    void setProgressMessage(const QString& text);
    void setProgressStep(qint32 step);
    void stepProgress();
    // Handles pending events first, so a click on Cancel made since the last call is seen.
    bool progressCancelled();

    qint32 value() const;

protected:
    void reject() override; // Escape and the close box ask to stop, like Cancel

private:
    void requestCancel();

    QLabel* m_messageLabel;
    QProgressBar* m_progressBar;
    QPushButton* m_cancelButton;
    void showValue();

    qint32 m_step = 1;
    qint64 m_value = 0; // the position; the bar shows it when it moved visibly
    qint64 m_shownValue = -1;
    bool m_cancelled = false;
    QElapsedTimer m_sinceEvents;
};
