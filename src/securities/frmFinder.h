#pragma once

#include <QDialog>

namespace Ui {
class frmFinder;
}

// Security Finder: securities whose symbol or name fits a pattern, in a folder and below it.
class frmFinder : public QDialog
{
    Q_OBJECT
public:
    explicit frmFinder(QWidget* parent = nullptr);
    ~frmFinder() override;

    void search();

private:
    Ui::frmFinder* ui;
};
