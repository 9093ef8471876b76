#include "FeatureTreeResources.h"

#include <QtGlobal>

// At global scope, where the resource's initialiser is declared.
static void registerFeatureTreeResources()
{
    Q_INIT_RESOURCE(FeatureTreeResources);
}

void initFeatureTreeResources()
{
    static const bool registered = [] {
        registerFeatureTreeResources();
        return true;
    }();
    Q_UNUSED(registered);
}
