#include "DataLayer.h"

#include "DepthDataSet.h"
#include "LogSourceNames.h"
#include "ProducerSearch.h"
#include "ReportLine.h"

#include <GenICam/GCException.h>
#include <GenTLCamera.h>

#include <QObject>

#include <cstdlib>
#include <exception>

namespace DataLayer {

namespace {

const QString& applicationSource()
{
    static const QString source = VeldoViewer::LogSourceNames::translated().application;
    return source;
}

QString& failureExplained()
{
    static QString text;
    return text;
}

}  // namespace

bool init()
{
    failureExplained().clear();
    // Whatever the failure (GenICam, standard or other), the log line is the same and the
    // exception's own text stays out of it; the user learns it from initFailure.
    QString failure;
    try {
        GenTLConsumerImplHelper::CNivraCameraT::InitProducer();
        registerDepthDataSetPtrMetaType();
        return true;
    } catch (const GenICam::GenericException& exception) {
        failure = QString::fromLocal8Bit(exception.GetDescription());
    } catch (const std::exception& exception) {
        failure = QString::fromLocal8Bit(exception.what());
    } catch (...) {
    }
    VIEWER_CRITICAL_LINE(QObject::tr("Failed to initialize GenTL producer."), applicationSource());
    failureExplained() = ProducerSearch::explain(GenTLConsumerImplHelper::NivraVeldoProducerName,
                                                 std::getenv(ProducerSearch::kSearchPathVariable), failure);
    return false;
}

QString initFailure() { return failureExplained(); }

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
