// A save request: which kinds of data of the latest frame to write, each in which file
// format and under which file name, into which folder. The save dialog builds it, the data
// serializer fills in the camera's name placeholders ("{ModelName}", "{SerialNumber}") and
// the data writer executes it. A value type, copied freely, also through queued signals.
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

struct FileSaveInfo {
    // The kinds of data a request can ask for; bits of the mask `dataTypes`.
    enum DataType : int {
        PointCloudColor = 1,      // points coloured by the colour range map
        PointCloudIntensity = 2,  // points coloured by the intensity image
        RangeMapGray = 4,         // 16-bit grey range map
        RangeMapColor = 8,        // colour range map
        ImageIntensity = 16,
        ImageConfidence = 32,
        DeviceSettings = 64,      // the camera's features as a feature file
    };

    // The file format of one kind of data.
    enum FileType : int {
        TiffGray16 = 0,
        TiffGray8 = 1,
        PngGray8 = 2,
        PngGray16 = 3,
        TiffRgb8 = 4,
        PngRgb8 = 5,
        PcdBinary = 6,
        PcdText = 7,
        PlyBinary = 8,
        PlyText = 9,
        DeviceSettingsFile = 10,
    };

    int dataTypes = 0;              // OR of the DataType bits requested
    QString folder;                 // absolute, native separators, ending in one separator; empty: none chosen
    QMap<int, QString> fileNames;   // DataType -> file name without folder
    QMap<int, int> fileTypes;       // DataType -> FileType code
    bool radialDistances = false;   // range maps of the radial distance instead of z
    bool invertZAxis = true;        // point clouds with y and z negated
};

Q_DECLARE_METATYPE(FileSaveInfo)

// Registers FileSaveInfo under its name for queued connections and signal spies; returns
// its type id. Safe to call any number of times.
int registerFileSaveInfoMetaType();

// The name of each data type ("PointCloudColor", ...), untranslated: used in messages and
// in settings keys.
const QMap<FileSaveInfo::DataType, QString>& dataTypeNames();
// The keys of dataTypeNames in ascending order: every walk over all kinds of data goes
// through this list, so files are written and requests built in this order.
const QList<FileSaveInfo::DataType>& allDataTypes();

// The extension of a file type's files, with its dot (".tiff", ".png", ".pcd", ".ply",
// ".vfs"); empty for a code that names no file type.
QString fileTypeExtension(int fileType);
