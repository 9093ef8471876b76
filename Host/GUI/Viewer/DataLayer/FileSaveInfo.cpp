/*
 * Backs the save requests with lookup tables: the meta-type registration of FileSaveInfo, the name
 * of each data type, the list of all data types and the extension of each file type code. Each
 * table is a function-local static, built on the first call and shared by every later one.
 */
#include "FileSaveInfo.h"

int registerFileSaveInfoMetaType()
{
    return qRegisterMetaType<FileSaveInfo>("FileSaveInfo");
}

const QMap<FileSaveInfo::DataType, QString>& dataTypeNames()
{
    static const QMap<FileSaveInfo::DataType, QString> names{
        {FileSaveInfo::PointCloudColor, QStringLiteral("PointCloudColor")},
        {FileSaveInfo::PointCloudIntensity, QStringLiteral("PointCloudIntensity")},
        {FileSaveInfo::RangeMapGray, QStringLiteral("RangeMapGray")},
        {FileSaveInfo::RangeMapColor, QStringLiteral("RangeMapColor")},
        {FileSaveInfo::ImageIntensity, QStringLiteral("ImageIntensity")},
        {FileSaveInfo::ImageConfidence, QStringLiteral("ImageConfidence")},
        {FileSaveInfo::DeviceSettings, QStringLiteral("DeviceSettings")},
    };
    return names;
}

const QList<FileSaveInfo::DataType>& allDataTypes()
{
    // QMap keys come out in ascending key order, so this is 1, 2, 4, ... 64. A new data type needs
    // only its entry in dataTypeNames.
    static const QList<FileSaveInfo::DataType> keys = dataTypeNames().keys();
    return keys;
}

QString fileTypeExtension(int fileType)
{
    static const QMap<int, QString> extensions{
        {FileSaveInfo::TiffGray16, QStringLiteral(".tiff")}, {FileSaveInfo::TiffGray8, QStringLiteral(".tiff")},
        {FileSaveInfo::PngGray8, QStringLiteral(".png")},    {FileSaveInfo::PngGray16, QStringLiteral(".png")},
        {FileSaveInfo::TiffRgb8, QStringLiteral(".tiff")},   {FileSaveInfo::PngRgb8, QStringLiteral(".png")},
        {FileSaveInfo::PcdBinary, QStringLiteral(".pcd")},   {FileSaveInfo::PcdText, QStringLiteral(".pcd")},
        {FileSaveInfo::PlyBinary, QStringLiteral(".ply")},   {FileSaveInfo::PlyText, QStringLiteral(".ply")},
        {FileSaveInfo::DeviceSettingsFile, QStringLiteral(".vfs")},
    };
    // QMap::value gives a default-constructed, empty QString for a missing key, so a code such as
    // 11 or -1 yields "".
    return extensions.value(fileType);
}
