#pragma once

#include "common/SharedValues.h"

#include <QDialog>

namespace Ui {
class frmComplete;
}

// The outcome of a download run: one row per security and the summary line.
class frmComplete : public QDialog
{
    Q_OBJECT
public:
    explicit frmComplete(QWidget* parent = nullptr);
    ~frmComplete() override;

    // Replaces the rows with `results` (image 2 exactly for "No Data").
    void setRows(const DownloadResultList& results);

private:
    Ui::frmComplete* ui;
};
