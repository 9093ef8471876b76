// The camera chooser of the main window's toolbar: a combo box of the cameras found, shown by
// display name and told apart by device ID, and a button (the refresh action, also in the
// Camera menu) that lists them again.
//
// Every change of the box's current entry by the user or a rescan announces that entry's
// device ID as cameraSelected, an empty one for "No camera found." or no entry. A rescan
// therefore announces too: the emptied box (an empty ID), the first new entry, then the
// camera current before when it is found again further down the list. So a camera kept
// current is always announced again, and the camera controller opens it anew. The entry of
// a camera that the controller opened by itself is made current without a word. GUI thread
// only.
#pragma once

#include <QAction>
#include <QString>
#include <QVariant>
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
    // Makes the entry of a camera that opened without a choice in the box (a lost camera
    // back at a retry) the current one, listing the cameras again when it is not (a Rescan
    // while it was away found nothing). Announces nothing: the camera is open already, and
    // announcing it would open it anew.
    void showOpenedCamera(const QString& uniqueName);

private slots:
    void notifySelectionChanged(int idx);

private:
    // Empties the box, which announces an empty ID, and fills it with the cameras found.
    void listDevices();
    int indexOf(const QVariant& uniqueName) const;

    std::unique_ptr<DeviceLister> deviceLister;
    QComboBox* comboBox = nullptr;
    QAction* rescanAction = nullptr;
};
