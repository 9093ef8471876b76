// Texts about cameras from the base library's info objects. GenICam exceptions of the
// property reads pass to the caller.
#pragma once

#include <QString>

namespace Veldo {
class CInfoBase;
class IProperties;
}  // namespace Veldo

// Flag of cameraDisplayName: put the name in double quotes.
const int cdnQuoteName = 2;

// The first of FriendlyName, ModelName and FullName the object has, "???" without any;
// empty for a null object. UTF-8 for GigE devices, Latin-1 for others.
QString cameraDisplayName(const Veldo::CInfoBase* info, int flags = 0);

// The property's value decoded as UTF-8; empty when an argument is null or it is absent.
QString propertyText(const Veldo::IProperties* properties, const char* name);

// True for a non-null object of device class "KorvelGigE".
bool isGigEDevice(const Veldo::CInfoBase* info);
