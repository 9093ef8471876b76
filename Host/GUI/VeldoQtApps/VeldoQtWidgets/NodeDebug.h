// The node-debug switch: whether the feature tree offers the "Debug" user level and shows
// the links between nodes. Set by hand in the settings ("EnableNodeDebug"); read once.
// GUI thread only.
#pragma once

bool isNodeDebugEnabled();
// The next isNodeDebugEnabled() reads the settings again; for a process that starts over,
// such as a test program between its cases.
void forgetNodeDebugSetting();
