// The file-name separator and infixes, which no control shows: read from the settings when
// the first file name of the process is composed, written back at once, and not read again.
// The case checks a fresh process of its own, so that it composes that process's first name.
#include "SaveDialog.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/SettingsFile.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

namespace {

void composeTheFirstNamesOfTheProcess()
{
    settingsfile::useViewerIdentity();
    {
        QSettings settings;
        settings.setValue("SaveDialog/separator", "_");
        settings.setValue("SaveDialog/infixImageIntensity", "int");
    }
    SaveDialog dialog;
    QSignalSpy spy(&dialog, &SaveDialog::saveRequest);
    EXPECT_FALSE(settingsfile::values().contains("SaveDialog/infixRangeMapGray"));

    dialog.save();
    ASSERT_EQ(spy.count(), 1);
    const FileSaveInfo first = spy.at(0).at(0).value<FileSaveInfo>();
    EXPECT_EQ(first.fileNames.value(FileSaveInfo::ImageIntensity), "{ModelName}-{SerialNumber}_0000_int.tiff");
    EXPECT_EQ(first.fileNames.value(FileSaveInfo::RangeMapGray), "{ModelName}-{SerialNumber}_0000_range_gray.tiff");

    // Written back before the dialog goes, the defaults included.
    const QMap<QString, QString> stored = settingsfile::values();
    EXPECT_EQ(stored.value("SaveDialog/separator"), "_");
    const std::pair<const char*, const char*> infixes[] = {
        {"infixPointCloudColor", "points_color"}, {"infixPointCloudIntensity", "points_intensity"},
        {"infixRangeMapGray", "range_gray"},      {"infixRangeMapColor", "range_color"},
        {"infixImageIntensity", "int"},           {"infixImageConfidence", "confidence"},
        {"infixDeviceSettings", "device_settings"}};
    for (const auto& [key, value] : infixes) {
        EXPECT_EQ(stored.value(QStringLiteral("SaveDialog/") + key), value) << key;
    }

    {
        QSettings settings;
        settings.setValue("SaveDialog/separator", "+");
    }
    SaveDialog another;
    QSignalSpy anotherSpy(&another, &SaveDialog::saveRequest);
    another.save();
    ASSERT_EQ(anotherSpy.count(), 1);
    EXPECT_EQ(anotherSpy.at(0).at(0).value<FileSaveInfo>().fileNames.value(FileSaveInfo::ImageIntensity),
              "{ModelName}-{SerialNumber}_0000_int.tiff");
}

TEST(SaveDialogFileNameParts, AreReadOncePerProcessAndWrittenBackAtOnce)
{
    EXPECT_IN_A_FRESH_PROCESS(composeTheFirstNamesOfTheProcess);
}

}  // namespace
