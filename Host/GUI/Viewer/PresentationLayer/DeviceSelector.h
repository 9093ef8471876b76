// The camera chooser of the main window's toolbar: a combo box of the cameras found, shown by
// display name and told apart by device ID, and a button (the refresh action, also in the
// Camera menu) that lists them again.
//
// Every change of the box's current entry announces that entry's device ID as
// cameraSelected, an empty one for "No camera found." or no entry. A rescan therefore
// announces too: the emptied box (an empty ID), the first new entry, then the camera
// current before when it is found again further down the list. So a camera kept current is
// always announced again, and the camera controller opens it anew. GUI thread only.
#pragma once

#include <QAction>
#include <QWidget>

#include <memory>

class DeviceLister;
class QComboBox;

class DeviceSelector : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QAction* refreshAction MEMBER rescanAction)

public:
    explicit DeviceSelector(QWidget* parent = nullptr);
    ~DeviceSelector() override;

    // "&Rescan", with the standard Refresh key; a child of the selector.
    QAction* refreshAction() const { return rescanAction; }

signals:
    void cameraSelected(QString uniqueName);

public slots:
    // Lists the cameras again and keeps the camera current before current where it is
    // still found, else the first.
    void refresh();

private slots:
    void notifySelectionChanged(int idx);

private:
    std::unique_ptr<DeviceLister> deviceLister;
    QComboBox* comboBox = nullptr;
    QAction* rescanAction = nullptr;
};
