// Which raw planes the camera streams. With both on, the camera stacks them in one image of
// twice the host height.
#pragma once

namespace ProducerHost {

class CameraPlanes {
public:
    virtual bool cameraIntensityEnabled() const = 0;
    virtual bool cameraRangeEnabled() const = 0;

protected:
    ~CameraPlanes() = default;
};

}  // namespace ProducerHost
