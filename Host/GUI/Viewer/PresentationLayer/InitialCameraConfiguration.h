// What every freshly opened camera is given before it is announced: the image components in
// the shape the frame intake checks every frame against (range as Coord3D_ABC32f points,
// intensity as Mono16, confidence as Confidence16 or else Mono16), the component enables and
// pixel formats locked against change in the feature tree, the camera's own 3-D processing
// on and triggering off, so that it free-runs. The component selector stays writable, so the
// user can still look at each component's enable and format.
//
// A camera without "ComponentSelector" or "ComponentEnable" is left untouched. A required
// component (range, intensity) the camera lacks, or a GenICam failure while one component is
// set up, is a Warning row of the message log and the next component is set up all the same.
// Whatever else fails ends the configuration where it stands (nothing is rolled back) and is
// reported through the error queue as "Failed to apply initial camera configuration".
// GUI thread; never throws.
#pragma once

#include <GenApi/Interfaces.h>

void configureCameraInitially(GenApi::INodeMap* deviceNodeMap) noexcept;
