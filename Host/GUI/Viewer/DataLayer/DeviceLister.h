// The cameras the device selector offers: one pair per camera of the producer's interface,
// its device ID (by which Camera opens it) and the name shown, in the consumer helper's
// order (serial numbers ascending). The only place where the viewer lists devices.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DeviceLister {
public:
    using Devices = QList<QPair<QString, QString>>;

    // Replaces the list's entries with (device ID, display name) of every camera. A failure
    // leaves the list empty and is reported ("Failed to enumerate cameras." as an Error row
    // of the message log and a critical line); nothing is thrown.
    void EnumerateDevices(Devices& devices);
};
