// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QDialog;

// Shows a dialog modally and returns its result. Windows open their modal children through
// here, so a test can answer a dialog without an event loop (fill its fields, return Accepted).
int runModal(QDialog& dialog);

using ModalHandler = std::function<int(QDialog& dialog)>;
// An empty function restores QDialog::exec.
void setModalHandler(ModalHandler handler);
