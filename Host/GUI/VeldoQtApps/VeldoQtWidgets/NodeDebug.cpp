#include "NodeDebug.h"

#include <QSettings>

bool isNodeDebugEnabled()
{
    // A change takes effect at the next start: widgets built before and after a change
    // would otherwise disagree about the levels they offer.
    static const bool enabled = QSettings().value(QStringLiteral("EnableNodeDebug"), false).toBool();
    return enabled;
}
