// A picture of the integer editors and the spin-box widgets as a user sees them in the
// feature tree's value column. Saved as editors.png in $NIVRA_SCREENSHOT_DIR when set.
#include "DoubleComboSlider.h"
#include "DoubleSpinBox.h"
#include "IntEditor.h"
#include "IntSliderEditor.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>

namespace {

using namespace GenApi;

// Four integer nodes cover a stepped slider, a read-only slider, hexadecimal and pure-number
// display; three widgets are set up directly without nodes; the form is then grabbed as an image.
TEST(EditorsScreenshot, ShowsEveryEditorWithItsValue)
{
    CNodeMapBuilder b;
    CIntegerNode& width = b.Integer("Width", 640);
    width.SetLimits(16, 1280, 16);
    CIntegerNode& offset = b.Integer("OffsetX", 320);
    offset.SetLimits(0, 1264, 16);
    // Read-only access is expected to disable the slider editor, checked below.
    offset.SetAccessMode(RO);
    CIntegerNode& payload = b.Integer("PayloadSize", 0x12c000);
    payload.SetLimits(0, 0xffffffffLL);
    // Hex representation: 0x12c000 must show as exactly "0x12c000".
    payload.SetRepresentation(HexNumber);
    CIntegerNode& packetSize = b.Integer("GevSCPSPacketSize", 1500);
    packetSize.SetLimits(576, 9000, 4);
    packetSize.SetRepresentation(PureNumber);
    std::unique_ptr<CNodeMapImpl> map = b.Build();

    QWidget panel;
    // The C locale keeps number formatting the same on every system.
    panel.setLocale(QLocale::c());
    auto* form = new QFormLayout(&panel);
    auto* widthEditor = new IntSliderEditor(&panel);
    widthEditor->setEditorData(map->GetNode("Width"));
    auto* offsetEditor = new IntSliderEditor(&panel);
    offsetEditor->setEditorData(map->GetNode("OffsetX"));
    auto* payloadEditor = new IntEditor(&panel);
    payloadEditor->setEditorData(map->GetNode("PayloadSize"));
    auto* packetSizeEditor = new IntEditor(&panel);
    packetSizeEditor->setEditorData(map->GetNode("GevSCPSPacketSize"));
    auto* exposure = new DoubleComboSlider(&panel);
    exposure->setDecimals(1);
    exposure->initControls(10.0, 100000.0, 250, 1, 10000, 1);
    exposure->setValue(2500.0);
    auto* gain = new DoubleSpinBox(&panel, Linear);
    gain->setDecimals(2);
    gain->initControls(0.0, 24.0, 1.5, 0.25);
    gain->updateToolTip();  // as its float editor does after setting the increment
    auto* pure = new DoubleSpinBox(&panel, PureNumber);
    pure->setDecimals(3);
    pure->initControls(-1.0, 1.0, 0.125, 0.0);

    form->addRow(QStringLiteral("Width (slider)"), widthEditor);
    form->addRow(QStringLiteral("OffsetX (read-only slider)"), offsetEditor);
    form->addRow(QStringLiteral("PayloadSize (hexadecimal)"), payloadEditor);
    form->addRow(QStringLiteral("GevSCPSPacketSize (text)"), packetSizeEditor);
    form->addRow(QStringLiteral("ExposureTime (slider and spin box)"), exposure);
    form->addRow(QStringLiteral("Gain (spin box)"), gain);
    form->addRow(QStringLiteral("Scale (pure number)"), pure);
    // Tooltips only show on hover, so each is written as its own row to appear in the picture.
    for (QWidget* tipped : {static_cast<QWidget*>(widthEditor), static_cast<QWidget*>(payloadEditor),
                            static_cast<QWidget*>(exposure), static_cast<QWidget*>(gain)}) {
        form->addRow(new QLabel(QStringLiteral("    tooltip: ") + tipped->toolTip(), &panel));
    }
    // A fixed width of 720 and the form's own height give each row its natural size.
    panel.resize(720, panel.sizeHint().height());
    panel.show();

    const QImage picture = panel.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The image is in device pixels: at a device pixel ratio of 2 a 720-wide panel gives 1440.
    EXPECT_EQ(picture.width(), panel.width() * picture.devicePixelRatio());
    EXPECT_EQ(payloadEditor->text(), QStringLiteral("0x12c000"));
    EXPECT_FALSE(offsetEditor->isEnabled());

    // Nothing is saved unless the variable is set; mkpath creates the folder if needed.
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("editors.png"))));
    }
}

}  // namespace
