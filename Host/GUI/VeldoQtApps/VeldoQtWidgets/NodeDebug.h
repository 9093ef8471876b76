// The node-debug switch: whether the feature tree offers the "Debug" user level and shows
// the links between nodes. Set by hand in the settings ("EnableNodeDebug"); read once.
#pragma once

bool isNodeDebugEnabled();
