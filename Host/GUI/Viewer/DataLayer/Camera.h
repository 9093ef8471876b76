// The viewer's object for one time-of-flight camera, bound for its whole life to the GenTL
// device ID it was made with: it can be opened, closed and opened again (after the camera
// was unplugged, say). Each open finds the device on the producer's interface, opens it,
// prepares the depth features that frames need (the invalid-data value of z, the depth
// range, the exposure time), checks the recommended host version and watches
// "Rectification" and "Scan3dInvalidDataValue" through node callbacks. While open it grabs
// continuously on a thread of its own and publishes every complete frame, can choose
// exposure and depth range by itself (the automatic configuration), gives the rest of the
// viewer its node maps and identity texts, saves and loads feature files and starts the
// camera's diagnostic archive.
//
// Threads: the slots, accessors and file operations run on the GUI thread. Frames are
// checked, built and emitted on the grab thread, where the automatic configuration runs
// too; `depthDataAvailable` reaches direct receivers on that thread. The node callbacks
// run on whichever thread changes the node, inside its node map's lock; the removal
// callback on the thread whose device access found the camera gone (the grab thread, when
// its liveness check after a silent wait finds it). So `removed` and `useRadialDistances`
// arrive from foreign threads: connect them queued or automatic. Feature access of several
// threads is serialised by the node map's own lock; what the grab thread shares with the
// GUI thread is atomic.
//
// Accessors that need an open device throw the consumer helper's LogicalErrorException
// ("Camera must be opened first.") when it is not.
#pragma once

#include "DepthDataSet.h"
#include "GrabThread.h"

#include <GenApi/Pointer.h>
#include <GenApi/Types.h>
#include <GenTLCamera.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Camera : public QObject {
    Q_OBJECT

public:
    using Device = GenTLConsumerImplHelper::CNivraCameraT;

    // Which module a node map describes, kept in the user data of its "Root" node.
    enum NodeMapKind : int { RemoteDevice = 0, DeviceModule = 1, DataStream = 2, UnknownNodeMap = 4 };

    // Touches no device.
    explicit Camera(const QString& uniqueId);
    // Closes the camera when it is open.
    ~Camera() override;

    bool isOpen() const;
    // True from startContinuousGrab until stopContinuousGrab, and only while the grab loop
    // runs: a loop that ended by itself (the device gone, a failure) answers false.
    bool isGrabbing() const;
    // Asks the device (a real register read) while the camera counts as connected; a device
    // found gone stays disconnected until the next open.
    bool isConnected();
    // Arms the automatic exposure and depth-range configuration; the grab thread runs it
    // over the next frames. Arming during a run changes nothing.
    void startAutoConfiguration();

    // Null before the first open.
    GenApi::INodeMap* getDeviceNodeMap() const;
    GenApi::INodeMap* getDeviceModuleNodeMap() const;
    GenApi::INodeMap* getDataStreamNodeMap() const;

    // The device ID it was made with.
    const QString& getUniqueId() const { return uniqueId; }
    // "N/A" before the first open.
    QString getDisplayName() const;
    std::string getModelName() const;
    std::string getSerialNumber() const;
    std::string getIpAddress() const;

    // The camera's settings to or from a feature file; failures are reported to the user.
    void saveFeatures(const char* fileName);
    void loadFeatures(const char* fileName);
    // Starts the camera's diagnostic archive and returns without waiting for it; a refused
    // command is a warning line.
    void generateDiagnosticData();

    // The invalid-data value of z that frames carry: NaN when the camera names none.
    float getInvalidValue() const { return invalidValue.load(); }

    // What open does once the device is open, on the node maps given (a null module or
    // stream map is left unmarked): the two node callbacks, the invalid-data value with
    // the coordinate selector put back as found, the node-map kinds, the depth and exposure
    // features and the recommended-version check. GenICam exceptions other than those of
    // the invalid-data steps pass to the caller.
    void prepareFeatures(GenApi::INodeMap* deviceNodeMap, GenApi::INodeMap* deviceModuleNodeMap,
                         GenApi::INodeMap* dataStreamNodeMap);

public slots:
    // True when the device is open afterwards. An ID that is not on the interface gives
    // false without a report; any other failure is reported as "Failed to open the
    // camera.".
    bool open();
    // Stops grabbing and closes the device; the device object stays for the next open.
    void close();
    // Starts the grab thread unless one is running; always true. A loop that ended by
    // itself is replaced by a new one.
    bool startContinuousGrab();
    // Returns once the grab thread has ended (up to one 3000 ms wait for a buffer). Ends
    // an automatic configuration in progress.
    void stopContinuousGrab();

signals:
    // Once per complete frame, on the grab thread; direct receivers must be thread-safe
    // and hold up the next buffer while they run.
    void depthDataAvailable(DepthDataSetPtr);
    // Once per removal of the device, with this camera.
    void removed(Camera*);
    // The radial-distance state, process-wide: true while "Rectification" is "Off".
    void useRadialDistances(bool val);

private:
    friend class GrabThread;
    // Tests and benchmarks feed the frame intake crafted buffers through this.
    friend struct CameraTestAccess;

    using GrabResult = GenTLConsumerImplHelper::GrabResult;
    using PartInfo = GenTLConsumerImplHelper::PartInfo;

    // The grab callback: checks, configures, builds and emits one buffer. False ends the
    // grab loop (a stop request, or a wait that timed out on a device that is gone).
    bool onImageGrabbed(GrabResult result, std::vector<PartInfo> parts);
    // False, and a message, for the first part that is not the multi-part frame expected.
    bool checkParts(const std::vector<PartInfo>& parts);
    // Whether part `index` has that format and the frame's geometry; a part of that
    // format but another geometry is logged.
    bool checkPart(const std::vector<PartInfo>& parts, size_t index, uint64_t expectedFormat, size_t width,
                   size_t height);
    // The frame's depth range: the camera's while it can be read, else 0 to 13325.
    void readDepthRange(float& minimum, float& maximum);

    // One step of the automatic configuration for an accepted frame (range points of
    // width x height pixels).
    void takeAutoConfigurationStep(int64_t timestamp, uint64_t width, uint64_t height, const float* points);
    void setUpAutoConfiguration();
    void finishAutoConfiguration();
    // Disarms a run, puts "TemporalFilter" back when the run had turned it off, and
    // clears the run's state, so that the next arm starts with a new set-up.
    void abandonAutoConfiguration();
    // The run's counter, latch, best and observed values as before any run.
    void resetAutoConfigurationRun();
    // The frame's score: 3 for each valid point inside the central window (0.2 of the size
    // around the centre), 1 for each outside; widens the observed depths by the valid z.
    static int32_t scoreFrame(uint64_t width, uint64_t height, const float* points, int32_t& observedMinDepth,
                              int32_t& observedMaxDepth, float invalidValue);

    void onRemoved(GenTLConsumerImplHelper::CGenTLCamera<GenTLConsumerImplHelper::NivraVeldoProducerName>& device);
    void onRectificationParameterChanged(GenApi::INode* node);
    void onScan3dInvalidDataValueChanged(GenApi::INode* node);

    void watchRectification(GenApi::INodeMap* deviceNodeMap);
    void determineInvalidValue(GenApi::INodeMap* deviceNodeMap);
    // The invalid-data value with the selector on CoordinateC (steps of determineInvalidValue).
    void readInvalidValueAtCoordinateC(GenApi::INodeMap* deviceNodeMap);
    void lookUpDepthFeatures(GenApi::INodeMap* deviceNodeMap);
    void checkRecommendedHostVersion(GenApi::INodeMap* deviceNodeMap);

    const QString uniqueId;
    std::unique_ptr<Device> device;
    // The acquisition thread; guarded, since the thread deletes itself once its run ended.
    QPointer<GrabThread> grabThread;
    std::atomic<bool> connected{false};
    bool grabbing = false;
    GenApi::CIntegerPtr depthMin;
    GenApi::CIntegerPtr depthMax;
    GenApi::CFloatPtr invalidDataValue;
    GenApi::CEnumerationPtr coordinateSelector;
    GenApi::CFloatPtr exposureTime;
    std::atomic<bool> depthRangeReadable{false};
    std::atomic<float> invalidValue{0.0f};
    GenApi::CallbackHandleType rectificationCallback = 0;
    GenApi::CallbackHandleType invalidValueCallback = 0;
    // The automatic configuration's run.
    std::atomic<bool> autoConfigArmed{false};
    int32_t autoConfigFrames = 0;
    int64_t latchTimestamp = 0;
    int32_t bestExposure = 1000;
    int32_t bestScore = 0;
    int32_t observedMaxDepth = -1;
    int32_t observedMinDepth = -1;
    bool savedTemporalFilter = false;
    GenApi::CBooleanPtr temporalFilter;
    // Set while the run's set-up has "TemporalFilter" switched off.
    bool temporalFilterTurnedOff = false;
    GenApi::CCommandPtr timestampLatch;
    GenApi::CIntegerPtr timestampLatchValue;
};

// The kind a node's map carries (Camera::NodeMapKind): UnknownNodeMap for a null node, a
// map without a "Root" that keeps user data, a stored value beyond DataStream, or a failure
// (written as a critical line). A map whose kind was never set reads RemoteDevice.
int getNodeMapType(GenApi::INode* node);
// Stores the kind in the user data of the map's "Root" node, when it has one that keeps
// user data. Exceptions pass to the caller.
void setNodeMapType(GenApi::INodeMap* nodeMap, int kind);
