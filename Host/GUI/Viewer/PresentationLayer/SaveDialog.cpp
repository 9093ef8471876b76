/*
 * Implements the save dialog. Static tables give each kind of data its offered file types, its
 * defaults and its infix, and build its settings keys; the constructor fills the controls from the
 * "SaveDialog" group with these defaults, and the destructor writes them back. save turns the
 * checked kinds into a FileSaveInfo via fileName, fileType and folderPath, emits it and then
 * advances the sequence number unless the receiver called refuseRequest during the emit. A
 * sequence is only the flag sequenceRunning: while it is set each triggerSavingDataSetInSequence
 * calls save, and stopSequence clears it and may send one device-settings request.
 */
#include "SaveDialog.h"

#include "UserFolders.h"
#include "ui_SaveDialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QShowEvent>
#include <QStandardPaths>

#include <vector>

namespace {

// The group shared by the constructor, the destructor, the geometry and the file-name parts.
const QString kGroup = QStringLiteral("SaveDialog");

// What the dialog offers for one kind of data, and what it chooses without a setting.
struct Offer {
    std::vector<int> fileTypes;  // the box's entries, in this order; empty: no box
    // Selected when no code is stored; for the device settings it is DeviceSettingsFile, the only
    // type it has.
    int defaultFileType;
    // The check box's state when the settings hold none.
    bool checkedByDefault;
    // Stored into the settings on first use and read from there afterwards.
    const char* defaultInfix;
};

const Offer& offerFor(FileSaveInfo::DataType dataType)
{
    using F = FileSaveInfo;
    // Built on the first call; each kind's fileTypes order becomes the order of its box's entries.
    static const QMap<FileSaveInfo::DataType, Offer> offers{
        {F::PointCloudColor, {{F::PcdBinary, F::PcdText, F::PlyBinary, F::PlyText}, F::PlyBinary, false, "points_color"}},
        {F::PointCloudIntensity,
         {{F::PcdBinary, F::PcdText, F::PlyBinary, F::PlyText}, F::PlyBinary, true, "points_intensity"}},
        {F::RangeMapGray, {{F::PngGray8, F::PngGray16, F::TiffGray8, F::TiffGray16}, F::TiffGray16, true, "range_gray"}},
        {F::RangeMapColor, {{F::PngRgb8, F::TiffRgb8}, F::PngRgb8, false, "range_color"}},
        {F::ImageIntensity, {{F::PngGray8, F::PngGray16, F::TiffGray8, F::TiffGray16}, F::TiffGray16, true, "intensity"}},
        {F::ImageConfidence,
         {{F::PngGray8, F::PngGray16, F::TiffGray8, F::TiffGray16}, F::TiffGray16, false, "confidence"}},
        {F::DeviceSettings, {{}, F::DeviceSettingsFile, true, "device_settings"}},
    };
    // Only kinds listed here may be passed: for any other, find returns end() and taking its value
    // is undefined.
    return offers.find(dataType).value();
}

// The file-type boxes' texts; not translated.
QString comboText(int fileType)
{
    static const QMap<int, QString> texts{
        {FileSaveInfo::TiffGray16, QStringLiteral(".tiff (16-bit gray values)")},
        {FileSaveInfo::TiffGray8, QStringLiteral(".tiff (8-bit gray values)")},
        {FileSaveInfo::PngGray8, QStringLiteral(".png (8-bit gray values)")},
        {FileSaveInfo::PngGray16, QStringLiteral(".png (16-bit gray values)")},
        {FileSaveInfo::TiffRgb8, QStringLiteral(".tiff (RGB 8)")},
        {FileSaveInfo::PngRgb8, QStringLiteral(".png (RGB 8)")},
        {FileSaveInfo::PcdBinary, QStringLiteral(".pcd (binary)")},
        {FileSaveInfo::PcdText, QStringLiteral(".pcd (text)")},
        {FileSaveInfo::PlyBinary, QStringLiteral(".ply (binary)")},
        {FileSaveInfo::PlyText, QStringLiteral(".ply (text)")},
    };
    // An unknown code gives an empty QString, so its entry shows blank.
    return texts.value(fileType);
}

// The two settings keys of every kind, made once per process.
struct SettingsKeys {
    QMap<FileSaveInfo::DataType, QString> save;      // "save" + name
    QMap<FileSaveInfo::DataType, QString> fileType;  // "fileType" + name
};

const SettingsKeys& settingsKeys()
{
    // The immediately invoked lambda runs once, on the first call; later calls return the same
    // maps.
    static const SettingsKeys keys = [] {
        SettingsKeys made;
        for (const FileSaveInfo::DataType dataType : allDataTypes()) {
            made.save.insert(dataType, QStringLiteral("save") + dataTypeNames().value(dataType));
            made.fileType.insert(dataType, QStringLiteral("fileType") + dataTypeNames().value(dataType));
        }
        return made;
    }();
    return keys;
}

// The parts of a file name no control shows. Read when the first file name of the process
// is composed and written back at once, so the user finds them in the settings file.
struct FileNameParts {
    QString separator;
    QMap<FileSaveInfo::DataType, QString> infixes;
};

const FileNameParts& fileNameParts()
{
    // Each value is written back right after it is read, so a missing key gets its default stored
    // and an existing one is rewritten unchanged; later edits take effect only in the next
    // process.
    static const FileNameParts parts = [] {
        FileNameParts read;
        QSettings settings;
        settings.beginGroup(kGroup);
        read.separator = settings.value(QStringLiteral("separator"), QStringLiteral("-")).toString();
        settings.setValue(QStringLiteral("separator"), read.separator);
        for (const FileSaveInfo::DataType dataType : allDataTypes()) {
            const QString key = QStringLiteral("infix") + dataTypeNames().value(dataType);
            const QString infix =
                settings.value(key, QString::fromLatin1(offerFor(dataType).defaultInfix)).toString();
            settings.setValue(key, infix);
            read.infixes.insert(dataType, infix);
        }
        return read;
    }();
    return parts;
}

}  // namespace

// Qt::Tool makes it a tool window; ui must exist before setupUi fills it.
SaveDialog::SaveDialog(QWidget* parent) : QDialog(parent, Qt::Tool), ui(std::make_unique<Ui_SaveDialog>())
{
    registerFileSaveInfoMetaType();
    ui->setupUi(this);
    using F = FileSaveInfo;
    // The device settings have no box: their file type is fixed in fileType.
    comboBoxes = {{F::PointCloudColor, ui->comboBoxFileTypePointCloudColor},
                  {F::PointCloudIntensity, ui->comboBoxFileTypePointCloudIntensity},
                  {F::RangeMapGray, ui->comboBoxFileTypeRangeMapGray},
                  {F::RangeMapColor, ui->comboBoxFileTypeRangeMapColor},
                  {F::ImageIntensity, ui->comboBoxFileTypeIntensity},
                  {F::ImageConfidence, ui->comboBoxFileTypeConfidence}};
    checkBoxes = {{F::PointCloudColor, ui->checkBoxSavePointCloudColor},
                  {F::PointCloudIntensity, ui->checkBoxSavePointCloudIntensity},
                  {F::RangeMapGray, ui->checkBoxSaveRangeMapGray},
                  {F::RangeMapColor, ui->checkBoxSaveRangeMapColor},
                  {F::ImageIntensity, ui->checkBoxSaveIntensity},
                  {F::ImageConfidence, ui->checkBoxSaveConfidence},
                  {F::DeviceSettings, ui->checkBoxSaveDeviceSettings}};

    QSettings settings;
    settings.beginGroup(kGroup);
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        // The box is dereferenced unchecked, so checkBoxes must hold one for every kind
        // allDataTypes returns.
        checkBoxes.value(dataType)->setChecked(
            settings.value(settingsKeys().save.value(dataType), offerFor(dataType).checkedByDefault).toBool());
    }
    ui->checkBoxRadialDistances->setChecked(settings.value(QStringLiteral("radialDistances"), false).toBool());
    ui->checkBoxInvertZAxis->setChecked(settings.value(QStringLiteral("invertZAxis"), true).toBool());
    ui->checkBoxAppendNumber->setChecked(settings.value(QStringLiteral("appendSequenceNumber"), true).toBool());
    // QSpinBox::setValue clamps the stored number into the box's range.
    ui->spinBoxSequenceNumber->setValue(settings.value(QStringLiteral("sequenceNumber"), 0).toInt());
    // No control shows the width; it comes only from the settings and is written back unchanged by
    // the destructor.
    sequenceNumberWidth = settings.value(QStringLiteral("seqNumberFieldWidth"), 4).toInt();
    // A stored folder is the user's choice, kept even when it is gone: a save creates it. A
    // blank one names none (as a start without a Pictures folder once stored it).
    const QString folder = settings.value(QStringLiteral("folder")).toString();
    ui->lineEditFolder->setText(folder.trimmed().isEmpty() ? existingUserFolder(QStandardPaths::PicturesLocation)
                                                           : folder);
    ui->lineEditFileNameBase->setText(
        settings.value(QStringLiteral("fileNameBase"), QStringLiteral("{ModelName}-{SerialNumber}")).toString());

    for (auto it = comboBoxes.cbegin(); it != comboBoxes.cend(); ++it) {
        const Offer& offer = offerFor(it.key());
        for (const int code : offer.fileTypes) {
            // Each entry carries its code as item data, which fileType reads back through
            // currentData.
            it.value()->addItem(comboText(code), code);
        }
        // findData returns -1 for a code not in the box, and index -1 clears the selection.
        const int stored = settings.value(settingsKeys().fileType.value(it.key()), offer.defaultFileType).toInt();
        // A code the kind does not offer selects nothing, and the kind saves as type 0.
        it.value()->setCurrentIndex(it.value()->findData(stored));
    }
    // Brings the enabled states in line with the restored check states.
    updateUiState();
}

SaveDialog::~SaveDialog()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    // The choices reach the settings only here, when the dialog is destroyed.
    settings.setValue(QStringLiteral("seqNumberFieldWidth"), sequenceNumberWidth);
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        settings.setValue(settingsKeys().save.value(dataType), isChecked(dataType));
    }
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        // Only kinds with a box have a stored file type.
        if (comboBoxes.contains(dataType)) {
            settings.setValue(settingsKeys().fileType.value(dataType), fileType(dataType));
        }
    }
    settings.setValue(QStringLiteral("fileNameBase"), ui->lineEditFileNameBase->text());
    settings.setValue(QStringLiteral("folder"), ui->lineEditFolder->text());
    settings.setValue(QStringLiteral("radialDistances"), ui->checkBoxRadialDistances->isChecked());
    settings.setValue(QStringLiteral("invertZAxis"), ui->checkBoxInvertZAxis->isChecked());
    settings.setValue(QStringLiteral("appendSequenceNumber"), ui->checkBoxAppendNumber->isChecked());
    settings.setValue(QStringLiteral("sequenceNumber"), ui->spinBoxSequenceNumber->value());
}

void SaveDialog::updateUiState()
{
    using F = FileSaveInfo;
    for (auto it = comboBoxes.cbegin(); it != comboBoxes.cend(); ++it) {
        it.value()->setEnabled(isChecked(it.key()));
    }
    // The radial option covers both range maps and the colour point cloud, not the intensity
    // cloud.
    ui->checkBoxRadialDistances->setEnabled(isChecked(F::RangeMapColor) || isChecked(F::RangeMapGray) ||
                                            isChecked(F::PointCloudColor));
    ui->checkBoxInvertZAxis->setEnabled(isChecked(F::PointCloudColor) || isChecked(F::PointCloudIntensity));
    const bool any = anyChecked();
    ui->pushButtonSave->setEnabled(any);
    ui->pushButtonSaveSequence->setEnabled(any);
}

void SaveDialog::save()
{
    // Also reached from a sequence trigger, which no button state guards.
    if (!anyChecked()) {
        return;
    }
    FileSaveInfo info = buildFileSaveInfo();
    if (sequenceRunning) {
        // The settings do not change from frame to frame; they are saved once, at the end.
        info.dataTypes &= ~int{FileSaveInfo::DeviceSettings};
    }
    // The data serializer writes the files, or refuses the request, before this returns.
    requestRefused = false;
    // requestRefused is cleared first so that a refuseRequest call from a directly connected
    // receiver during this emit is the only thing that can set it.
    emit saveRequest(info);
    if (ui->checkBoxAppendNumber->isChecked() && !requestRefused) {
        // E.g. 7 becomes 8, so the next names carry 0008 with the default width 4.
        ui->spinBoxSequenceNumber->setValue(ui->spinBoxSequenceNumber->value() + 1);
    }
}

void SaveDialog::startStopSaveSequence()
{
    if (sequenceRunning) {
        stopSequence();
        return;
    }
    sequenceRunning = true;
    ui->pushButtonSaveSequence->setText(tr("Stop"));
    // Forced on, since without a number every frame of the sequence would get the same file names.
    ui->checkBoxAppendNumber->setChecked(true);
    emit saveSequenceStart();
}

void SaveDialog::abortSequence()
{
    if (sequenceRunning) {
        // false: no closing device-settings request after a failed one.
        stopSequence(false);
    }
}

void SaveDialog::stopSequence(bool saveDeviceSettings)
{
    // Cleared before the stop signal, so a trigger arriving from its receivers no longer saves.
    sequenceRunning = false;
    ui->pushButtonSaveSequence->setText(tr("Save Sequence"));
    emit saveSequenceStop();
    if (saveDeviceSettings && isChecked(FileSaveInfo::DeviceSettings)) {
        // Built by hand so it carries only the device settings with fixed options. Its name uses
        // the number after the sequence's last frame: frames 0003 to 0005 leave the box at 6, so
        // the file gets 0006, and the box is not advanced.
        FileSaveInfo info;
        info.dataTypes = FileSaveInfo::DeviceSettings;
        info.folder = folderPath();
        info.fileNames.insert(FileSaveInfo::DeviceSettings, fileName(FileSaveInfo::DeviceSettings));
        info.fileTypes.insert(FileSaveInfo::DeviceSettings, FileSaveInfo::DeviceSettingsFile);
        info.radialDistances = false;
        info.invertZAxis = true;
        emit saveRequest(info);
    }
}

void SaveDialog::refuseRequest() { requestRefused = true; }

void SaveDialog::openFolderSearchDialog()
{
    // Starts at the current field text; Qt's own dialog is used rather than the native one.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Choose Folder"), ui->lineEditFolder->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog);
    // Cancel returns an empty string, which keeps the old folder.
    if (!folder.isEmpty()) {
        ui->lineEditFolder->setText(folder);
    }
}

void SaveDialog::triggerSavingDataSetInSequence()
{
    if (sequenceRunning) {
        save();
    }
}

void SaveDialog::reject()
{
    if (sequenceRunning) {
        stopSequence();
    }
    // Escape goes through reject, not closeEvent, so both store the geometry.
    storeGeometry();
    QDialog::reject();
}

void SaveDialog::showEvent(QShowEvent* event)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    // With no stored geometry the byte array is empty; restoreGeometry then returns false and the
    // default geometry stays.
    restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    QDialog::showEvent(event);
}

void SaveDialog::closeEvent(QCloseEvent* event)
{
    if (sequenceRunning) {
        stopSequence();
    }
    storeGeometry();
    QDialog::closeEvent(event);
}

void SaveDialog::storeGeometry()
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
}

bool SaveDialog::isChecked(FileSaveInfo::DataType dataType) const
{
    // QMap::value returns nullptr for a kind without a box, so such a kind counts as unchecked.
    const QCheckBox* box = checkBoxes.value(dataType);
    return box != nullptr && box->isChecked();
}

int SaveDialog::fileType(FileSaveInfo::DataType dataType) const
{
    if (dataType == FileSaveInfo::DeviceSettings) {
        return FileSaveInfo::DeviceSettingsFile;
    }
    const QComboBox* box = comboBoxes.value(dataType);
    // With nothing selected currentData is an invalid QVariant, whose toInt is 0.
    return box != nullptr ? box->currentData().toInt() : 0;
}

bool SaveDialog::anyChecked() const
{
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        if (isChecked(dataType)) {
            return true;
        }
    }
    return false;
}

QString SaveDialog::folderPath() const
{
    // A blank field names no folder, and the data serializer refuses the request: made
    // absolute, it would be the working directory of the process, which the user never chose.
    const QString text = ui->lineEditFolder->text();
    if (text.trimmed().isEmpty()) {
        return QString();
    }
    // E.g. "C:/scans" becomes "C:\scans\" on Windows; a root such as "C:/" already ends with a
    // separator and gets no second one. A relative text is resolved against the working directory.
    QString path = QDir::toNativeSeparators(QDir(text).absolutePath());
    if (!path.endsWith(QDir::separator())) {
        path += QDir::separator();
    }
    return path;
}

QString SaveDialog::fileName(FileSaveInfo::DataType dataType) const
{
    const FileNameParts& parts = fileNameParts();
    QString name = ui->lineEditFileNameBase->text();
    if (ui->checkBoxAppendNumber->isChecked()) {
        // Padded on the left, never cut; a negative stored width pads nothing.
        name += parts.separator +
                QStringLiteral("%1").arg(ui->spinBoxSequenceNumber->value(), qMax(0, sequenceNumberWidth), 10,
                                         QLatin1Char('0'));
    }
    // E.g. base "{ModelName}-{SerialNumber}", number 12, width 4, separator "-" and infix
    // "range_gray" give "{ModelName}-{SerialNumber}-0012-range_gray" followed by the extension of
    // the kind's file type.
    return name + parts.separator + parts.infixes.value(dataType) + fileTypeExtension(fileType(dataType));
}

FileSaveInfo SaveDialog::buildFileSaveInfo() const
{
    FileSaveInfo info;
    for (const FileSaveInfo::DataType dataType : allDataTypes()) {
        if (isChecked(dataType)) {
            // Each checked kind sets its own flag bit; unchecked kinds get no name or type entry.
            info.dataTypes |= dataType;
            info.fileNames.insert(dataType, fileName(dataType));
            info.fileTypes.insert(dataType, fileType(dataType));
        }
    }
    // Empty when the field is blank, which makes the data serializer refuse the request.
    info.folder = folderPath();
    // Taken as checked, enabled or not.
    info.radialDistances = ui->checkBoxRadialDistances->isChecked();
    info.invertZAxis = ui->checkBoxInvertZAxis->isChecked();
    return info;
}
