// The views the sandbox can host, by name. Each entry makes one counted view without parent
// (the sandbox's MDI area takes it, as the viewer's main window does). A new kind of view is
// one more entry in ViewCatalog.cpp, wrapped in InstrumentedView.
#pragma once

#include "ViewBase.h"
#include "ViewStats.h"

#include <QString>

#include <functional>
#include <vector>

struct ViewKind {
    QString name;         // on the command line
    QString title;        // of its window
    QString description;  // for --list
    std::function<ViewBase*(ViewStats&)> create;
};

const std::vector<ViewKind>& viewKinds();
// Null when no kind has that name.
const ViewKind* findViewKind(const QString& name);
