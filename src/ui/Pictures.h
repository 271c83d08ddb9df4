// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// One of the program's pictures (":/icons/<name>.png"), with its twice-as-large rendering
// (<name>@2x.png) for scaled screens, so it stays sharp at 1x and 2x.
QIcon picture(const QString& name);
