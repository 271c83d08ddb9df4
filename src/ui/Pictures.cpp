// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include <QFile>

QIcon picture(const QString& name)
{
    const QString base = QStringLiteral(":/icons/") + name;
    QIcon icon(base + QStringLiteral(".png"));
    // QIcon looks for an @2x file only for the screen scale at start; a window moved to another
    // screen needs both.
    if (QFile::exists(base + QStringLiteral("@2x.png")))
        icon.addFile(base + QStringLiteral("@2x.png"));
    return icon;
}
