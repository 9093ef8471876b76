/*
 * Builds the toolbar chooser from a combo box and a rescan button and fills the box through the
 * device lister. refresh and showOpenedCamera both rebuild the list with listDevices, then look up
 * the wanted camera by device ID with indexOf. refresh lets every index change reach
 * notifySelectionChanged, which announces the current ID. showOpenedCamera blocks the box's
 * signals during its rebuild.
 */
#include "DeviceSelector.h"

#include "DeviceLister.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVariant>

namespace {

// The box keeps a width for this many characters, whatever the camera names are.
constexpr int kMinimumNameLength = 17;

}  // namespace

DeviceSelector::DeviceSelector(QWidget* parent) : QWidget(parent), deviceLister(std::make_unique<DeviceLister>())
{
    auto layout = std::make_unique<QHBoxLayout>();
    // A toolbar widget: no frame of its own around the box and the button.
    layout->setContentsMargins(0, 0, 0, 0);

    comboBox = new QComboBox(this);
    comboBox->setMinimumContentsLength(kMinimumNameLength);
    // Qt 5.15 deprecates the policy in favour of ones that grow with the longest name; the
    // toolbar wants a box of fixed width whatever the cameras are called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    comboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
#pragma GCC diagnostic pop
    layout->addWidget(comboBox);
    connect(comboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(notifySelectionChanged(int)));

    auto button = std::make_unique<QToolButton>();
    rescanAction = new QAction(QIcon(QStringLiteral(":/presentationlayer/Resources/refresh.png")), tr("&Rescan"), this);
    rescanAction->setToolTip(tr("Rescan for camera devices."));
    rescanAction->setShortcut(QKeySequence::Refresh);
    button->setDefaultAction(rescanAction);
    button->setIcon(rescanAction->icon());
    connect(rescanAction, SIGNAL(triggered()), this, SLOT(refresh()));

    // Ownership of the button passes to the layout, and through setLayout the layout passes to the
    // selector.
    layout->addWidget(button.release());
    setLayout(layout.release());
}

DeviceSelector::~DeviceSelector() = default;

void DeviceSelector::refresh()
{
    // The "No camera found." entry has text but no data, so selected stays invalid and no entry is
    // looked up again.
    const QVariant selected = comboBox->currentText().isEmpty() ? QVariant() : comboBox->currentData();
    listDevices();
    if (selected.isValid()) {
        const int index = indexOf(selected);
        if (index >= 0) {
            comboBox->setCurrentIndex(index);
        }
    }
}

void DeviceSelector::showOpenedCamera(const QString& uniqueName)
{
    // An empty name or the entry already current needs no rescan.
    if (uniqueName.isEmpty() || comboBox->currentData().toString() == uniqueName) {
        return;
    }
    // Blocks currentIndexChanged for the whole rebuild, so neither the clearing nor the new
    // selection announces a camera.
    const QSignalBlocker quiet(comboBox);
    listDevices();
    const int index = indexOf(uniqueName);
    if (index >= 0) {
        comboBox->setCurrentIndex(index);
    }
}

void DeviceSelector::listDevices()
{
    comboBox->clear();
    DeviceLister::Devices devices;
    deviceLister->EnumerateDevices(devices);
    // The placeholder carries no data, so having it current announces an empty ID.
    if (devices.isEmpty()) {
        comboBox->addItem(tr("No camera found."));
    }
    for (const auto& device : devices) {
        // device.first, the device ID, is stored as item data; device.second is the shown name.
        comboBox->addItem(device.second, device.first);
    }
}

int DeviceSelector::indexOf(const QVariant& uniqueName) const
{
    // An exact, case-sensitive match on the item data; -1 when no entry has it.
    return comboBox->findData(uniqueName, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void DeviceSelector::notifySelectionChanged(int /*idx*/) { emit cameraSelected(comboBox->currentData().toString()); }
