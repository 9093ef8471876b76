// What a fake transport-layer library saw, read by the tests through its extra export
// "GetFakeTlObservations".
#pragma once

struct FakeTlObservations {
    int infoRequests = 0;
    int transportLayersCreated = 0;
    int transportLayersDestroyed = 0;
    long references = 0;
    int devicesCreated = 0;
    int devicesDestroyed = 0;
    int filterProperty = -1;  // -1: never set
};

extern "C" {
using GetFakeTlObservationsFunction = FakeTlObservations* (*)();
}
