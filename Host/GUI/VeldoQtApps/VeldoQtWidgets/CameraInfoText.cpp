/*
 * Builds display texts from camera info objects: a name taken from the first available of several
 * properties and decoded by device class, and any property's value as text.
 */
#include "CameraInfoText.h"

#include <Info.h>

namespace {

const char* const gigEDeviceClass = "KorvelGigE";
const char* const nameProperties[] = {"FriendlyName", "ModelName", "FullName"};

}  // namespace

QString cameraDisplayName(const Veldo::CInfoBase* info, int flags)
{
    if (!info) {
        return QString();
    }
    GenICam::gcstring name("???");
    for (const char* property : nameProperties) {
        if (info->GetPropertyAvailable(property)) {
            info->GetPropertyValue(property, name);
            break;
        }
    }
    // Only GigE devices get UTF-8 decoding; for any other device each byte above 127 maps to its
    // Latin-1 character.
    QString text = isGigEDevice(info) ? QString::fromUtf8(name.c_str(), int(name.size()))
                                      : QString::fromLatin1(name.c_str(), int(name.size()));
    if (flags & cdnQuoteName) {
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString propertyText(const Veldo::IProperties* properties, const char* name)
{
    GenICam::gcstring value;
    if (!properties || !name || !properties->GetPropertyValue(name, value)) {
        return QString();
    }
    return QString::fromUtf8(value.c_str(), int(value.size()));
}

bool isGigEDevice(const Veldo::CInfoBase* info)
{
    return info && info->GetDeviceClass() == gigEDeviceClass;
}
