// Keeps the state of a header view (column order, widths, sort indicator) in the settings,
// under "header", with the caller's version number of that layout under "headerver".
#pragma once

class QHeaderView;
class QSettings;

// Writes the version and the header's state into the current group of `settings`.
// False, writing nothing, when either pointer is null.
bool saveHeaderState(QSettings* settings, int version, QHeaderView* header);

// Restores the header from the current group of `settings` when a state is stored and its
// version (0 when none is stored) equals `version`; true exactly then. A state of another
// version, or a null pointer, leaves the header as it is and gives false.
bool restoreHeaderState(QSettings* settings, int version, QHeaderView* header);

// The same in the group `group` of the application's settings; false when the group is
// null or empty or the header is null.
bool saveHeaderState(const wchar_t* group, int version, QHeaderView* header);
bool restoreHeaderState(const wchar_t* group, int version, QHeaderView* header);
