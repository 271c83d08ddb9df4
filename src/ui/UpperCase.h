// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;

// Symbol boxes: every character typed turns into upper case (the cursor stays where it was).
void makeUpperCase(QLineEdit* box);
