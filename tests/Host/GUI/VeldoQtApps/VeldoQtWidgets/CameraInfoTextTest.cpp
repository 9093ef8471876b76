#include "CameraInfoText.h"

#include "QStringPrinter.h"

#include <DeviceInfo.h>

#include <gtest/gtest.h>

namespace {

// "Kamera Süd" in UTF-8.
const char* const utf8Name = "Kamera S\xC3\xBC" "d";

// The device class is set only for a non-null argument, so device(nullptr) gives an info object
// with no class at all.
Veldo::CDeviceInfo device(const char* deviceClass)
{
    Veldo::CDeviceInfo info;
    if (deviceClass) {
        info.SetDeviceClass(deviceClass);
    }
    return info;
}

// Each name set here outranks the ones set before it: full name, then model name, then friendly
// name. A friendly name that is present but empty still wins, so the result is an empty string and
// not a fallback.
TEST(CameraDisplayName, TakesTheFirstNameTheObjectHas)
{
    Veldo::CDeviceInfo info = device("KorvelGigE");
    EXPECT_EQ(cameraDisplayName(&info), QStringLiteral("???"));
    info.SetFullName("GigE/Nivra ToF 1234");
    EXPECT_EQ(cameraDisplayName(&info), QStringLiteral("GigE/Nivra ToF 1234"));
    info.SetModelName("Nivra ToF");
    EXPECT_EQ(cameraDisplayName(&info), QStringLiteral("Nivra ToF"));
    info.SetFriendlyName("Nivra ToF (1234)");
    EXPECT_EQ(cameraDisplayName(&info), QStringLiteral("Nivra ToF (1234)"));
    EXPECT_EQ(cameraDisplayName(&info, cdnQuoteName), QStringLiteral("\"Nivra ToF (1234)\""));
    info.SetFriendlyName("");
    EXPECT_EQ(cameraDisplayName(&info), QString());  // present, though empty
    EXPECT_EQ(cameraDisplayName(nullptr, cdnQuoteName), QString());
}

// The same bytes decode two ways. Under the GigE class the UTF-8 pair becomes one character, ü.
// Under another class it is read as Latin-1 and becomes two characters, Ã and ¼.
TEST(CameraDisplayName, DecodesGigENamesAsUtf8AndOthersAsLatin1)
{
    Veldo::CDeviceInfo gige = device("KorvelGigE");
    gige.SetFriendlyName(utf8Name);
    EXPECT_EQ(cameraDisplayName(&gige), QStringLiteral("Kamera S\u00FCd"));

    Veldo::CDeviceInfo usb = device("KorvelUsb");
    usb.SetFriendlyName(utf8Name);
    EXPECT_EQ(cameraDisplayName(&usb, cdnQuoteName), QStringLiteral("\"Kamera S\u00C3\u00BCd\""));

    // Any info object will do, not only a device's.
    Veldo::CInfoBase base;
    EXPECT_EQ(cameraDisplayName(&base), QStringLiteral("???"));
    base.SetPropertyValue("ModelName", "Generic");
    EXPECT_EQ(cameraDisplayName(&base), QStringLiteral("Generic"));
}

// The match is exact and case-sensitive. A class with no value and a null pointer both give false.
TEST(IsGigEDevice, ComparesTheDeviceClassExactly)
{
    const Veldo::CDeviceInfo gige = device("KorvelGigE");
    const Veldo::CDeviceInfo lower = device("korvelgige");
    const Veldo::CDeviceInfo longer = device("KorvelGigE2");
    const Veldo::CDeviceInfo none = device(nullptr);
    EXPECT_TRUE(isGigEDevice(&gige));
    EXPECT_FALSE(isGigEDevice(&lower));
    EXPECT_FALSE(isGigEDevice(&longer));
    EXPECT_FALSE(isGigEDevice(&none));
    EXPECT_FALSE(isGigEDevice(nullptr));
}

// No device class is set here, yet the value is still read as UTF-8. A missing property, a null
// name and a null info object each give an empty string.
TEST(PropertyText, ReadsUtf8Values)
{
    Veldo::CDeviceInfo info;
    info.SetUserDefinedName(utf8Name);
    EXPECT_EQ(propertyText(&info, "UserDefinedName"), QStringLiteral("Kamera S\u00FCd"));
    EXPECT_EQ(propertyText(&info, "SerialNumber"), QString());
    EXPECT_EQ(propertyText(&info, nullptr), QString());
    EXPECT_EQ(propertyText(nullptr, "UserDefinedName"), QString());
}

}  // namespace
