#include "DataLayer.h"

#include "DepthDataSet.h"
#include "LogSourceNames.h"
#include "ReportLine.h"

#include <GenTLCamera.h>

#include <QObject>

namespace DataLayer {

namespace {

const QString& applicationSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().application;
    return source;
}

}  // namespace

bool init()
{
    // Whatever the failure (GenICam, standard or other), the report is the same and the
    // exception's own text stays out of it.
    try {
        GenTLConsumerImplHelper::CNivraCameraT::InitProducer();
        registerDepthDataSetPtrMetaType();
        return true;
    } catch (...) {
    }
    VIEWER_CRITICAL_LINE(QObject::tr("Failed to initialize GenTL producer."), applicationSource());
    return false;
}

void cleanUp()
{
    try {
        GenTLConsumerImplHelper::CNivraCameraT::TerminateProducer();
        return;
    } catch (...) {
    }
    VIEWER_CRITICAL_LINE(QObject::tr("Failed to cleanup GenTL producer."), applicationSource());
}

}  // namespace DataLayer
