/*
 * Implements the two exported control functions as thin C wrappers over the script singleton. They
 * turn its results into GenTL error codes and catch standard exceptions at the C boundary.
 */
#include "TestProducerControl.h"

#include "TestDevice.h"
#include "TestScript.h"

#include <gentl/GenTL.h>

#include <exception>

// Keeps the functions visible in the shared library's symbol table even when the default
// visibility is hidden.
#define TEST_PRODUCER_API __attribute__((visibility("default")))

extern "C" TEST_PRODUCER_API int32_t TestProducerLoseDevice(const char* idOrSerial, int32_t* pDelivered) {
    // Cleared first, so it reads 0 on every error path.
    if (pDelivered)
        *pDelivered = 0;
    if (!idOrSerial)
        return GC_ERR_INVALID_PARAMETER;
    try {
        bool found = false;
        const std::shared_ptr<CTestDevice> device = test_producer::Script::Instance().Lose(idOrSerial, found);
        if (!found)
            return GC_ERR_INVALID_ID;
        // A lost device that was never opened, or whose module is already freed, still returns
        // success, with nothing delivered.
        const bool delivered = device && device->OnDeviceLost();
        if (pDelivered)
            *pDelivered = delivered ? 1 : 0;
        return GC_ERR_SUCCESS;
    } catch (const std::exception&) {
        return GC_ERR_ERROR;
    }
}

extern "C" TEST_PRODUCER_API int32_t TestProducerAddDevice(const char* vendor, const char* model, const char* serial) {
    if (!vendor || !model || !serial)
        return GC_ERR_INVALID_PARAMETER;
    try {
        test_producer::ScriptedDevice device;
        device.vendor = vendor;
        device.model = model;
        device.serial = serial;
        return test_producer::Script::Instance().Add(std::move(device)) ? GC_ERR_SUCCESS : GC_ERR_RESOURCE_IN_USE;
    } catch (const std::exception&) {
        return GC_ERR_ERROR;
    }
}
