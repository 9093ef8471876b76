/*
 * Starts and stops the camera producer. init clears the kept explanation, initializes the producer
 * and registers the frame pointer type; on any failure it writes one critical line and keeps an
 * explanation from the producer search for initFailure. cleanUp terminates the producer and logs a
 * critical line only when that throws.
 */
#include "DataLayer.h"

#include "DepthDataSet.h"
#include "LogSourceNames.h"
#include "ReportLine.h"
#include "producer_search/ProducerSearch.h"

#include <GenICam/GCException.h>
#include <GenTLCamera.h>

#include <QObject>

#include <cstdlib>
#include <exception>
#include <string>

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
    // Cleared first so that a later successful init leaves initFailure empty.
    failureExplained().clear();
    // Whatever the failure (GenICam, standard or other), the log line is the same and the
    // exception's own text stays out of it; the user learns it from initFailure.
    std::string failure;
    try {
        GenTLConsumerImplHelper::CNivraCameraT::InitProducer();
        registerDepthDataSetPtrMetaType();
        return true;
    } catch (const GenICam::GenericException& exception) {
        failure = exception.GetDescription();
    } catch (const std::exception& exception) {
        failure = exception.what();
    } catch (...) {
    }
    VIEWER_CRITICAL_LINE(QObject::tr("Failed to initialize GenTL producer."), applicationSource());
    failureExplained() = QString::fromLocal8Bit(
        ProducerSearch::Explain(GenTLConsumerImplHelper::NivraVeldoProducerName,
                                std::getenv(ProducerSearch::kSearchPathVariable), failure)
            .c_str());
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
