// What a feature shows for a value whose read failed: the row's text, and the value editor
// that stands over the row, say it alike.
#pragma once

#include <QString>

inline QString unreadableValueText()
{
    return QStringLiteral("<error!>");
}
