// The tool window in which the user chooses what to write of the latest frame: which kinds
// of data, each in which file format, into which folder, under which base name, with or
// without a running sequence number. "Save" turns the choices into one FileSaveInfo and
// emits it; "Save Sequence" starts a sequence, in which every frame the data serializer
// announces (triggerSavingDataSetInSequence) is saved the same way until "Stop" or
// closing the window.
//
// The choices live in the settings group "SaveDialog": read when the dialog is built and
// written when it is destroyed; the window geometry is restored when it is shown and
// stored when it is closed. The file-name separator and infixes are settings no control
// shows: read once per process, when the first file name is composed.
//
// A request's folder is absolute, with native separators and one trailing separator, or
// empty when the folder field is blank (the data serializer refuses such a request); its
// file names are "<base>[<sep><number>]<sep><infix><extension>" and may still hold the
// placeholders {ModelName} and {SerialNumber}, which the data serializer fills in.
#pragma once

#include "FileSaveInfo.h"

#include <QDialog>
#include <QMap>
#include <QString>

#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QShowEvent;
class Ui_SaveDialog;

class SaveDialog : public QDialog {
    Q_OBJECT

public:
    // A non-modal tool window over `parent` (the main window).
    explicit SaveDialog(QWidget* parent = nullptr);
    ~SaveDialog() override;

signals:
    void saveRequest(FileSaveInfo info);
    void saveSequenceStart();
    void saveSequenceStop();

public slots:
    // Enables each file-type box with its kind, the two options with the kinds they
    // apply to, and the save buttons when any kind is checked.
    void updateUiState();
    // Emits one request for the checked kinds (none while nothing is checked; without the
    // device settings while a sequence runs) and then raises the sequence number when it
    // is appended and the request was not refused.
    void save();
    void startStopSaveSequence();
    // Lets the user pick the folder.
    void openFolderSearchDialog();
    // Saves as `save` does while a sequence runs; otherwise nothing.
    void triggerSavingDataSetInSequence();
    // Ends a running sequence whose request failed. Unlike "Stop" it sends no closing
    // device-settings request: that would go to the target that just failed, and fail again.
    void abortSequence();
    // Escape hides the dialog as closing it does: a running sequence ends as with "Stop".
    void reject() override;

public:
    // Called by the receiver of a request while it handles it: the request was refused
    // before any file was written, so its sequence number is left for the next one.
    void refuseRequest();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool isChecked(FileSaveInfo::DataType dataType) const;
    // DeviceSettingsFile for the device settings; otherwise the code of the selected entry
    // of the kind's box, 0 when none is selected.
    int fileType(FileSaveInfo::DataType dataType) const;
    bool anyChecked() const;
    QString folderPath() const;
    QString fileName(FileSaveInfo::DataType dataType) const;
    FileSaveInfo buildFileSaveInfo() const;
    // Ends a running sequence; a checked "Current Device Settings" is then saved once, when
    // `saveDeviceSettings` asks for it.
    void stopSequence(bool saveDeviceSettings = true);
    void storeGeometry();

    std::unique_ptr<Ui_SaveDialog> ui;
    QMap<FileSaveInfo::DataType, QComboBox*> comboBoxes;  // every kind but DeviceSettings
    QMap<FileSaveInfo::DataType, QCheckBox*> checkBoxes;  // every kind
    int sequenceNumberWidth = 4;
    bool sequenceRunning = false;
    bool requestRefused = false;  // by the receiver of the request being emitted
};
