// Keeps a window's position and size in the application's settings ("pos" or, relative to
// a reference widget, "pos_r", and "size") and puts it back only where a screen shows it.
#pragma once

class QSettings;
class QWidget;

// False only for a null settings object or widget.
bool saveWidgetGeometry(QSettings* settings, QWidget* widget, QWidget* reference = nullptr);
// Resizes to the stored size and moves to the stored position when the window would be
// visible on some screen there; true only when it was moved. False, changing nothing, when
// no position is stored.
bool restoreWidgetGeometry(QSettings* settings, QWidget* widget, QWidget* reference = nullptr);

// The same inside a group of the application's settings; false for a null or empty group.
bool saveWidgetGeometry(const wchar_t* group, QWidget* widget, QWidget* reference = nullptr);
bool restoreWidgetGeometry(const wchar_t* group, QWidget* widget, QWidget* reference = nullptr);
