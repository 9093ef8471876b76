// The controllers that use the camera controller live until the program exits, made on first
// use. Statics are destroyed at exit in reverse order of their completion, so the camera
// controller, made first here, outlives every controller made through this.
#pragma once

#include "CameraController.h"

#include <memory>

// `make` returns the controller as a std::unique_ptr; one controller per call site, since
// each lambda has a type of its own.
template <typename Controller, typename Make>
Controller* controllerAfterCamera(Make make)
{
    static const std::unique_ptr<Controller> controller = [&] {
        CameraController::instance();
        return make();
    }();
    return controller.get();
}
