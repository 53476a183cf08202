#pragma once

#include "workspace/DesktopEntries.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace sayloft {

// Picking an installed application by its desktop file, as the settings form's "Choose App…" does:
// a file dialog on the applications folder, then the chosen file read as a desktop entry. The
// entry's Exec line is only parsed, never run. Main thread.
namespace DesktopFilePicker {

// Asks the user for a desktop file, starting in `folder`; none when cancelled. The form is given
// one (the dialog below in the program, a scripted answer in tests).
using Chooser = std::function<std::optional<QString>(QWidget* parent, const QString& folder)>;

// The folder the dialog starts in: the first system applications folder that exists (the user's
// own folder when none does).
QString applicationsFolder();

// A modal file dialog showing "*.desktop" files.
std::optional<QString> chooseWithDialog(QWidget* parent, const QString& folder);

// The chosen file as an application: its id is the desktop-file id (its path below an applications
// folder, "/" turned into "-", without ".desktop"; outside them, its name), its name the entry's
// Name. None when the file is unreadable, not an application or hidden.
std::optional<DesktopEntries::Entry> read(const QString& file);

} // namespace DesktopFilePicker
} // namespace sayloft
