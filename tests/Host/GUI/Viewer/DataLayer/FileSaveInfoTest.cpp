// The save request's defaults and tables, which the dialog, the serializer and the writer
// all walk.
#include "FileSaveInfo.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {

// A zero dataTypes bitmask means no data type is requested, and an empty folder and empty per-type
// tables mean nothing is named yet. Of the two flags, only invertZAxis starts switched on.
TEST(FileSaveInfo, DefaultsAskForNothingAndInvertZ)
{
    const FileSaveInfo info;
    EXPECT_EQ(info.dataTypes, 0);
    EXPECT_TRUE(info.folder.isEmpty());
    EXPECT_TRUE(info.fileNames.isEmpty());
    EXPECT_TRUE(info.fileTypes.isEmpty());
    EXPECT_FALSE(info.radialDistances);
    EXPECT_TRUE(info.invertZAxis);
}

TEST(FileSaveInfo, DataTypesAreWalkedInAscendingBitOrderWithTheirNames)
{
    const QList<FileSaveInfo::DataType> expected{
        FileSaveInfo::PointCloudColor, FileSaveInfo::PointCloudIntensity, FileSaveInfo::RangeMapGray,
        FileSaveInfo::RangeMapColor,   FileSaveInfo::ImageIntensity,      FileSaveInfo::ImageConfidence,
        FileSaveInfo::DeviceSettings};
    // allDataTypes must list the types in exactly this order, because the loop below pairs each
    // index with both a bit and a name.
    EXPECT_EQ(allDataTypes(), expected);
    const QStringList names{"PointCloudColor", "PointCloudIntensity", "RangeMapGray",   "RangeMapColor",
                            "ImageIntensity",  "ImageConfidence",     "DeviceSettings"};
    for (int i = 0; i < expected.size(); ++i) {
        // Each type is a single bit equal to 1 << i, so the types can be OR-ed into dataTypes
        // without clashing. For example, DeviceSettings at index 6 must be 64.
        EXPECT_EQ(int(expected[i]), 1 << i);
        EXPECT_EQ(dataTypeNames().value(expected[i]), names[i]);
    }
}

TEST(FileSaveInfo, ExtensionsByFileType)
{
    const char* const extensions[] = {".tiff", ".tiff", ".png", ".png", ".tiff", ".png",
                                      ".pcd",  ".pcd",  ".ply", ".ply", ".vfs"};
    // File type codes run from 0 to 10. Neighbouring codes share an extension, so each pair maps
    // to the same suffix, and code 10 alone gives ".vfs".
    for (int code = 0; code <= 10; ++code) {
        EXPECT_EQ(fileTypeExtension(code), QString::fromLatin1(extensions[code])) << code;
    }
    // A code outside 0 to 10 on either side gives an empty string rather than an error.
    EXPECT_EQ(fileTypeExtension(11), QString());
    EXPECT_EQ(fileTypeExtension(-1), QString());
}

TEST(FileSaveInfo, TravelsAsAVariant)
{
    // Registration comes first because the lookup by name at the end finds the type only after it
    // has been registered.
    registerFileSaveInfoMetaType();
    FileSaveInfo info;
    info.dataTypes = FileSaveInfo::ImageIntensity;
    info.fileNames.insert(FileSaveInfo::ImageIntensity, "a.tiff");
    info.fileTypes.insert(FileSaveInfo::ImageIntensity, FileSaveInfo::TiffGray16);
    const FileSaveInfo copy = QVariant::fromValue(info).value<FileSaveInfo>();
    EXPECT_EQ(copy.dataTypes, info.dataTypes);
    EXPECT_EQ(copy.fileNames, info.fileNames);
    EXPECT_EQ(copy.fileTypes, info.fileTypes);
    EXPECT_GT(QMetaType::type("FileSaveInfo"), 0);
}

}  // namespace
