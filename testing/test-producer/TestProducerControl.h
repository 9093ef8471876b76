// Test-only functions that ProducerTest.cti exports next to the GenTL functions, to
// script the world that its devices live in. A test binds them with dlsym by name.
#pragma once

#include <cstdint>

extern "C" {

// Marks the device with this ID ("<vendor> <model> (<serial>)") or serial number lost.
// An open device module reports the loss at once, on the calling thread and without
// any module lock, through its module event (ID 0x1234) when its EventNotification
// says so; *pDelivered (may be null) then tells whether an event was delivered. The
// next device-list update drops the device unless it is open. 0, or -1007 for an
// unknown device, -1009 for a null text.
int32_t TestProducerLoseDevice(const char* idOrSerial, int32_t* pDelivered);

// Adds a device (or brings a lost one back) for the next device-list update. 0, -1004
// when a device with that ID is present already, -1009 for a null text.
int32_t TestProducerAddDevice(const char* vendor, const char* model, const char* serial);

}

using PTestProducerLoseDevice = int32_t (*)(const char*, int32_t*);
using PTestProducerAddDevice = int32_t (*)(const char*, const char*, const char*);
