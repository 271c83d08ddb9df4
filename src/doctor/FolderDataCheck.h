// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DataDoctor.h"

#include <QString>
#include <QStringList>

// The data checks of a whole folder: reads every daily security of it once and hands the bars
// to the DataDoctor. Weekly, monthly and intraday securities have no market calendar to be
// checked against and are left out.
struct FolderDataCheck
{
    QList<Finding> findings;
    int checked = 0;      // securities whose findings are listed
    QStringList problems; // why a security could not be read, or a wanted one is not there

    // The findings of `symbols` (every daily security when empty; symbols in any letter case),
    // judged against the calendar of the whole folder. Throws ms::StoreError when the folder
    // cannot be read at all or holds no index file.
    static FolderDataCheck run(const QString& dir, const QStringList& symbols = {});
};
