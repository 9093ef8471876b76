#include "NodeDebug.h"

#include <QSettings>

#include <optional>

namespace {

// A change takes effect at the next start: widgets built before and after a change would
// otherwise disagree about the levels they offer.
std::optional<bool>& readSetting()
{
    static std::optional<bool> enabled;
    return enabled;
}

}  // namespace

bool isNodeDebugEnabled()
{
    std::optional<bool>& enabled = readSetting();
    if (!enabled) {
        enabled = QSettings().value(QStringLiteral("EnableNodeDebug"), false).toBool();
    }
    return *enabled;
}

void forgetNodeDebugSetting()
{
    readSetting().reset();
}
