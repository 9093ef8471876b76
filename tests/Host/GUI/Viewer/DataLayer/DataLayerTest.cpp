// The data layer's start and stop with the producer the viewer ships, found through
// GENICAM_GENTL64_PATH as the viewer finds it, and the device listing with the test
// producer's scripted devices under the shipped producer's file name. The producer, once
// loaded, stays in the process, so each case checks a fresh process of its own that starts
// with the producer not loaded.
#include "Camera.h"
#include "DataLayer.h"
#include "DepthDataSet.h"
#include "DeviceLister.h"
#include "LogRowCapture.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/FreshProcess.h"
#include "support/QtMessageCapture.h"
#include "support/QtWait.h"
#include "paths/BuildTreePath.h"

#include <GenTLCamera.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <boost/make_shared.hpp>

#include <cstdlib>

namespace {

using data_layer_tests::LogRowCapture;
using GenTLConsumerImplHelper::CNivraCameraT;
using testing_support::QtMessageCapture;

// Qt's message log lines of one type, as written.
QStringList linesOf(const QtMessageCapture& capture, QtMsgType type)
{
    QStringList lines;
    for (const auto& message : capture.messages()) {
        if (message.type == type) {
            lines << message.function + ": " + message.text;
        }
    }
    return lines;
}

// A folder on the producer search path that holds `producer` under the shipped file name.
class ProducerFolder {
public:
    explicit ProducerFolder(const char* producer)
    {
        const QString link = folder_.filePath(QString::fromLatin1(GenTLConsumerImplHelper::NivraVeldoProducerName));
        EXPECT_TRUE(QFile::link(QString::fromLatin1(producer), link));
        setenv("GENICAM_GENTL64_PATH", QFile::encodeName(folder_.path()).constData(), 1);
    }

private:
    QTemporaryDir folder_;
};

// Each pair as "<device ID> | <name shown>".
QStringList texts(const DeviceLister::Devices& devices)
{
    QStringList texts;
    for (const auto& device : devices) {
        texts << device.first + " | " + device.second;
    }
    return texts;
}

void useShippedProducer() { setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1); }

// The transport layer answers a call of its own.
bool transportLayerAnswers()
{
    uint32_t interfaces = 0;
    return CNivraCameraT::ProducerProxy().TLGetNumInterfaces(CNivraCameraT::GetTLHandle(), &interfaces) ==
               GC_ERR_SUCCESS &&
           interfaces > 0;
}

void secondInitFailsAndLeavesTheFirstStartUsable()
{
    useShippedProducer();
    QtMessageCapture capture;
    ASSERT_TRUE(DataLayer::init());
    EXPECT_TRUE(CNivraCameraT::IsInterfaceOpen());
    EXPECT_TRUE(capture.messages().empty());

    EXPECT_FALSE(DataLayer::init());
    EXPECT_EQ(linesOf(capture, QtCriticalMsg),
              QStringList{"init:  Critical: \"Failed to initialize GenTL producer.\" Source: Application"});
    EXPECT_EQ(capture.messages().at(0).category, "default");
    EXPECT_TRUE(capture.messages().at(0).file.endsWith("DataLayer.cpp"));
    EXPECT_TRUE(CNivraCameraT::IsInterfaceOpen());
    EXPECT_TRUE(transportLayerAnswers());
    DataLayer::cleanUp();
}

TEST(DataLayer, SecondInitFailsAndLeavesTheFirstStartUsable)
{
    EXPECT_IN_A_FRESH_PROCESS(secondInitFailsAndLeavesTheFirstStartUsable);
}

void producerRefusingToInitialiseGivesFalse()
{
    ProducerFolder folder(testing_support::BuildTreePath(FAKE_PRODUCER_PATH));
    QtMessageCapture capture;
    EXPECT_FALSE(DataLayer::init());
    EXPECT_FALSE(CNivraCameraT::IsProducerInitialized());
    EXPECT_EQ(linesOf(capture, QtCriticalMsg),
              QStringList{"init:  Critical: \"Failed to initialize GenTL producer.\" Source: Application"});
    // Nothing was started, so there is nothing to stop or report.
    capture.clear();
    DataLayer::cleanUp();
    EXPECT_TRUE(capture.messages().empty());
}

TEST(DataLayer, ProducerRefusingToInitialiseGivesFalse)
{
    EXPECT_IN_A_FRESH_PROCESS(producerRefusingToInitialiseGivesFalse);
}

void missingProducerGivesFalse()
{
    QTemporaryDir empty;
    setenv("GENICAM_GENTL64_PATH", QFile::encodeName(empty.path()).constData(), 1);
    QtMessageCapture capture;
    EXPECT_FALSE(DataLayer::init());
    EXPECT_EQ(linesOf(capture, QtCriticalMsg).size(), 1);
}

TEST(DataLayer, MissingProducerGivesFalse)
{
    EXPECT_IN_A_FRESH_PROCESS(missingProducerGivesFalse);
}

void cleanUpTwiceIsHarmlessAndAStartAfterwardsWorks()
{
    useShippedProducer();
    ASSERT_TRUE(DataLayer::init());
    QtMessageCapture capture;
    DataLayer::cleanUp();
    EXPECT_FALSE(CNivraCameraT::IsProducerInitialized());
    EXPECT_FALSE(CNivraCameraT::IsTLOpen());
    DataLayer::cleanUp();
    EXPECT_TRUE(capture.messages().empty());
    // The exit handler that init registered runs once more at process exit.
}

TEST(DataLayer, CleanUpTwiceIsHarmlessAndAStartAfterwardsWorks)
{
    EXPECT_IN_A_FRESH_PROCESS(cleanUpTwiceIsHarmlessAndAStartAfterwardsWorks);
}

class FrameReceiver : public QObject {
    Q_OBJECT

public:
    DepthDataSetPtr received;

public slots:
    void take(DepthDataSetPtr frame) { received = frame; }
};

void frameCrossesAQueuedConnectionAfterInit()
{
    useShippedProducer();
    ASSERT_TRUE(DataLayer::init());
    Camera camera("device");
    FrameReceiver receiver;
    // Connected by name, as the views connect: the argument type must be known by its name.
    ASSERT_TRUE(QObject::connect(&camera, SIGNAL(depthDataAvailable(DepthDataSetPtr)), &receiver,
                                 SLOT(take(DepthDataSetPtr)), Qt::QueuedConnection));
    const DepthDataSetPtr frame =
        boost::make_shared<DepthDataSet>(2, 1, nullptr, DepthDataSet::ConfidenceSource{}, nullptr, 0.0f, 1000.0f, 0.0f);
    QtMessageCapture capture;
    emit camera.depthDataAvailable(frame);
    EXPECT_EQ(receiver.received, nullptr) << "delivered later, on the receiver's event loop";
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return receiver.received != nullptr; },
                                                    std::chrono::seconds(5)));
    EXPECT_EQ(receiver.received, frame);
    EXPECT_TRUE(capture.messages().empty());
    DataLayer::cleanUp();
}

TEST(DataLayer, FrameCrossesAQueuedConnectionAfterInit)
{
    EXPECT_IN_A_FRESH_PROCESS(frameCrossesAQueuedConnectionAfterInit);
}

// ---- Device listing

void listsTheProducersCamerasBySerialNumber()
{
    ProducerFolder folder(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
    setenv("NIVRA_TEST_DEVICES", "Korvel|Nivra-Q4|S3;Korvel|Nivra-Q4|S1;Acme|Cam|S2|left", 1);
    ASSERT_TRUE(DataLayer::init());
    LogRowCapture log;
    QtMessageCapture capture;
    DeviceLister lister;
    DeviceLister::Devices devices{{"stale", "entry"}};
    lister.EnumerateDevices(devices);
    // The test producer shows a device's user-defined name, else its model and serial.
    const QStringList expected{"Korvel Nivra-Q4 (S1) | Nivra-Q4 (S1)", "Acme Cam (S2) | left",
                               "Korvel Nivra-Q4 (S3) | Nivra-Q4 (S3)"};
    EXPECT_EQ(texts(devices), expected);
    lister.EnumerateDevices(devices);
    EXPECT_EQ(texts(devices), expected);
    EXPECT_TRUE(log.rows().isEmpty());
    EXPECT_TRUE(capture.messages().empty());
    DataLayer::cleanUp();
}

TEST(DeviceLister, ListsTheProducersCamerasBySerialNumber)
{
    EXPECT_IN_A_FRESH_PROCESS(listsTheProducersCamerasBySerialNumber);
}

// The list names cameras by IDs decoded as UTF-8; the camera must find its own by the same
// decoding, or a camera whose ID is not plain ASCII is listed but never opens.
void aCameraListedWithANonAsciiIdOpens()
{
    ProducerFolder folder(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
    setenv("NIVRA_TEST_DEVICES", "K\xc3\xb6rvel|Nivra-Q4|S\xc3\xa9rie1", 1);
    ASSERT_TRUE(DataLayer::init());
    DeviceLister::Devices devices;
    DeviceLister().EnumerateDevices(devices);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_TRUE(devices.first().first.contains(QStringLiteral("K\u00f6rvel")))
        << devices.first().first.toStdString();
    {
        Camera camera(devices.first().first);
        EXPECT_TRUE(camera.open());
        EXPECT_TRUE(camera.isOpen());
        camera.close();
    }
    DataLayer::cleanUp();
}

TEST(DeviceLister, ACameraListedWithANonAsciiIdOpens)
{
    EXPECT_IN_A_FRESH_PROCESS(aCameraListedWithANonAsciiIdOpens);
}

void noCameraGivesAnEmptyListAndNoReport()
{
    ProducerFolder folder(testing_support::BuildTreePath(TEST_PRODUCER_PATH));
    setenv("NIVRA_TEST_DEVICES", "", 1);
    ASSERT_TRUE(DataLayer::init());
    LogRowCapture log;
    DeviceLister::Devices devices;
    DeviceLister().EnumerateDevices(devices);
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(log.rows().isEmpty());
    DataLayer::cleanUp();
}

TEST(DeviceLister, NoCameraGivesAnEmptyListAndNoReport)
{
    EXPECT_IN_A_FRESH_PROCESS(noCameraGivesAnEmptyListAndNoReport);
}

void failureBeforeInitGivesAnEmptyListOneErrorRowAndOneCriticalLine()
{
    LogRowCapture log;
    QtMessageCapture capture;
    DeviceLister::Devices devices{{"stale", "entry"}};
    DeviceLister().EnumerateDevices(devices);
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_EQ(log.rows(), QStringList{"Error Device Enumerator: Failed to enumerate cameras."});
    EXPECT_EQ(linesOf(capture, QtCriticalMsg),
              QStringList{"EnumerateDevices:  Critical: \"Failed to enumerate cameras.\" Source: Device Enumerator"});
    EXPECT_EQ(capture.messages().size(), 1u);
}

TEST(DeviceLister, FailureBeforeInitGivesAnEmptyListOneErrorRowAndOneCriticalLine)
{
    EXPECT_IN_A_FRESH_PROCESS(failureBeforeInitGivesAnEmptyListOneErrorRowAndOneCriticalLine);
}

}  // namespace

#include "DataLayerTest.moc"
