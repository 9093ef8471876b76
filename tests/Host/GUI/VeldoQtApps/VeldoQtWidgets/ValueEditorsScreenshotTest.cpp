// A picture of the float, enumeration, boolean and command editors and the string control
// as a user sees them beside a feature's name. Saved as value-editors.png in
// $NIVRA_SCREENSHOT_DIR when set.
#include "AliasedExposure.h"
#include "CheckBoxEditor.h"
#include "EnumEditor.h"
#include "FloatEditor.h"
#include "FloatSliderEditor.h"
#include "StringControl.h"
#include "ToolButtonEditor.h"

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

TEST(ValueEditorsScreenshot, ShowsEveryEditorWithItsValue)
{
    // The C locale makes the decimal point a dot, which the tooltip expected below depends on.
    QLocale::setDefault(QLocale::c());
    CNodeMapBuilder b;
    CFloatNode& gain = b.Float("Gain", 6.5);
    gain.SetLimits(0.0, 24.0, 0.25);
    gain.SetDisplayPrecision(2);
    CFloatNode& scale = b.Float("Scale", 0.125);
    scale.SetLimits(-1.0, 1.0);
    scale.SetRepresentation(PureNumber);
    scale.SetDisplayPrecision(3);
    // ExposureTime comes from addAliasedExposure, and the checks below expect its slider editor to
    // report 250 through intValue.
    CFloatNode& exposure = addAliasedExposure(b, 250, 1, 10000);
    exposure.SetRepresentation(Logarithmic);
    exposure.SetDisplayPrecision(1);
    // ExposureTime is declared to depend on ExposureTimeRaw, and FloatSliderEditor::suits must
    // accept it before a slider is built over it.
    b.DependsOn("ExposureTime", "ExposureTimeRaw");
    b.Enumeration("PixelFormat", {{"Coord3D_ABC32f", 0, RW}, {"Coord3D_C16", 1, RW}, {"Mono16", 2, RW}});
    CEnumerationNode& mode = b.Enumeration("OperatingMode", {{"Near", 0}, {"Far", 1}});
    // Read-only, so its editor is expected to be disabled.
    mode.SetAccessMode(RO);
    b.Boolean("ReverseX", true);
    // The done source reports !running, so AcquisitionStart counts as not done while running is
    // true and its button is expected checked. TriggerSoftware has no done source and is expected
    // unchecked.
    bool running = true;
    CCommandNode& start = b.Command("AcquisitionStart");
    start.SetDoneSource([&running] { return !running; });
    b.Command("TriggerSoftware");
    b.String("DeviceUserID", "left camera");
    std::unique_ptr<CNodeMapImpl> map = b.Build();
    // The entry's display name, not its symbol, is what the enumeration editor must show once
    // index 1 is chosen.
    map->FindNode("EnumEntry_PixelFormat_Coord3D_C16")->SetDisplayName("Coord3D_C16 (range, 16 bit)");

    QWidget panel;
    auto* form = new QFormLayout(&panel);
    auto* gainEditor = new FloatEditor(&panel, Linear);
    gainEditor->setEditorData(map->GetNode("Gain"));
    auto* scaleEditor = new FloatEditor(&panel, PureNumber);
    scaleEditor->setEditorData(map->GetNode("Scale"));
    ASSERT_TRUE(FloatSliderEditor::suits(map->GetNode("ExposureTime")));
    auto* exposureEditor = new FloatSliderEditor(&panel);
    exposureEditor->setEditorData(map->GetNode("ExposureTime"));
    const int level = Beginner;
    auto* formatEditor = new EnumEditor(&panel, &level);
    formatEditor->setEditorData(map->GetNode("PixelFormat"));
    // Index 1 is Coord3D_C16, the entry given a display name above.
    formatEditor->setCurrentIndex(1);
    auto* modeEditor = new EnumEditor(&panel, &level);
    modeEditor->setEditorData(map->GetNode("OperatingMode"));
    auto* reverseEditor = new CheckBoxEditor(&panel);
    reverseEditor->setEditorData(map->GetNode("ReverseX"));
    auto* startEditor = new ToolButtonEditor(&panel);
    startEditor->setEditorData(map->GetNode("AcquisitionStart"));
    auto* triggerEditor = new ToolButtonEditor(&panel);
    triggerEditor->setEditorData(map->GetNode("TriggerSoftware"));
    auto* idControl = new StringControl(map->GetNode("DeviceUserID"), &panel);

    form->addRow(QStringLiteral("Gain (spin box)"), gainEditor);
    form->addRow(QStringLiteral("Scale (pure number, no increment)"), scaleEditor);
    form->addRow(QStringLiteral("ExposureTime (slider on its raw alias)"), exposureEditor);
    form->addRow(QStringLiteral("PixelFormat"), formatEditor);
    form->addRow(QStringLiteral("OperatingMode (read-only)"), modeEditor);
    form->addRow(QStringLiteral("ReverseX"), reverseEditor);
    form->addRow(QStringLiteral("AcquisitionStart (running)"), startEditor);
    form->addRow(QStringLiteral("TriggerSoftware (done)"), triggerEditor);
    form->addRow(QStringLiteral("DeviceUserID (string control)"), idControl);
    // One extra row per float editor prints its tooltip as text, so the tooltips appear in the
    // picture.
    for (QWidget* tipped : {static_cast<QWidget*>(gainEditor), static_cast<QWidget*>(scaleEditor),
                            static_cast<QWidget*>(exposureEditor)}) {
        form->addRow(new QLabel(QStringLiteral("    tooltip: ") + tipped->toolTip(), &panel));
    }
    // A fixed width of 760 with the height the form asks for.
    panel.resize(760, panel.sizeHint().height());
    panel.show();

    const QImage picture = panel.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(gainEditor->toolTip(), QStringLiteral("Range: 0.0..24.0 (Increment: 0.25)"));
    EXPECT_EQ(exposureEditor->intValue(), 250);
    EXPECT_EQ(formatEditor->currentText(), QStringLiteral("Coord3D_C16 (range, 16 bit)"));
    EXPECT_FALSE(modeEditor->isEnabled());
    EXPECT_TRUE(startEditor->isChecked());
    EXPECT_FALSE(triggerEditor->isChecked());

    // The picture is written only when NIVRA_SCREENSHOT_DIR is set. mkpath creates the folder
    // first, and the test fails if it cannot.
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(
            picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("value-editors.png"))));
    }
}

}  // namespace
