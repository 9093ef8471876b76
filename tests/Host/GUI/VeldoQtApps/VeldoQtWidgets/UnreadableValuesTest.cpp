// Editors over nodes whose value cannot be read, at the first load and after a value was
// shown: each shows that it has none (no entry, an empty field, the partly checked box),
// never a value the node does not hold, and shows the value again once it can be read. A
// float's field says "<error!>" then, as the rows of the tree do. A
// picture of them is saved as unreadable-values.png in $NIVRA_SCREENSHOT_DIR when set.
#include "AliasedExposure.h"
#include "CheckBoxEditor.h"
#include "EnumEditor.h"
#include "FloatEditor.h"
#include "FloatSliderEditor.h"
#include "IntEditor.h"
#include "QStringPrinter.h"
#include "VeldoQtDoubleSpinBox.h"
#include "WarningCapture.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace GenApi;

class UnreadableValues : public ::testing::Test {
protected:
    UnreadableValues()
    {
        QLocale::setDefault(QLocale::c());
        CNodeMapBuilder b;
        b.Float("Gain", 6.5).SetLimits(0.0, 24.0, 0.25);
        addAliasedExposure(b, 250, 1, 10000).SetRepresentation(Linear);
        b.Enumeration("PixelFormat", {{"BayerBG8", 0}, {"Mono8", 1}}).InitValue(99);
        b.Enumeration("GainAuto", {{"Off", 0}, {"Continuous", 1}}).InitValue(1);
        b.Boolean("SpatialFilter", true);
        b.Integer("Count", 7).SetRepresentation(PureNumber);
        map = b.Build();
    }

    CNodeBase& node(const char* name) { return *dynamic_cast<CNodeBase*>(map->FindNode(name)); }

    std::unique_ptr<CNodeMapImpl> map;
};

// One editor over one node: what it shows, and whether that is "no value".
struct Shown {
    std::function<void(INode*)> load;
    std::function<QString()> text;
    std::function<bool()> showsNoValue;
};

TEST_F(UnreadableValues, EachEditorShowsNoValueWhileItsNodeCannotBeReadAndTheValueAfterwards)
{
    const int level = Guru;
    QWidget panel;
    auto* gain = new FloatEditor(&panel, Linear);
    auto* exposure = new FloatSliderEditor(&panel);
    auto* gainAuto = new EnumEditor(&panel, &level);
    auto* spatialFilter = new CheckBoxEditor(&panel);
    auto* count = new IntEditor(&panel);
    const struct {
        const char* node;
        Shown shown;
        QString value;  // shown when the node can be read
    } editors[] = {
        {"Gain",
         {[gain](INode* n) { gain->setEditorData(n); }, [gain] { return gain->spinBox()->text(); },
          [gain] { return gain->spinBox()->text().isEmpty(); }},
         QStringLiteral("6.5")},
        {"ExposureTime",
         {[exposure](INode* n) { exposure->setEditorData(n); }, [exposure] { return exposure->spinBox()->text(); },
          [exposure] { return exposure->spinBox()->text().isEmpty(); }},
         QStringLiteral("2500.0")},
        {"GainAuto",
         {[gainAuto](INode* n) { gainAuto->setEditorData(n); }, [gainAuto] { return gainAuto->currentText(); },
          [gainAuto] { return gainAuto->currentIndex() == -1 && gainAuto->currentText().isEmpty(); }},
         QStringLiteral("Continuous")},
        {"SpatialFilter",
         {[spatialFilter](INode* n) { spatialFilter->setEditorData(n); },
          [spatialFilter] { return QString::number(spatialFilter->checkState()); },
          [spatialFilter] { return spatialFilter->checkState() == Qt::PartiallyChecked; }},
         QString::number(Qt::Checked)},
        {"Count",
         {[count](INode* n) { count->setEditorData(n); }, [count] { return count->text(); },
          [count] { return count->text().isEmpty(); }},
         QStringLiteral("7")},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.node);
        // First load while the camera does not answer: nothing to show yet.
        node(e.node).SetFailing(true);
        WarningCapture warnings;
        e.shown.load(map->GetNode(e.node));
        EXPECT_TRUE(e.shown.showsNoValue()) << e.shown.text().toStdString();
        EXPECT_FALSE(warnings.texts().isEmpty());

        node(e.node).SetFailing(false);
        e.shown.load(map->GetNode(e.node));
        EXPECT_EQ(e.shown.text(), e.value);
        EXPECT_FALSE(e.shown.showsNoValue());

        // The value shown before is not what the node holds once it cannot be read.
        node(e.node).SetFailing(true);
        e.shown.load(map->GetNode(e.node));
        EXPECT_TRUE(e.shown.showsNoValue()) << e.shown.text().toStdString();
        node(e.node).SetFailing(false);
        e.shown.load(map->GetNode(e.node));
        EXPECT_EQ(e.shown.text(), e.value);
    }
}

// A float row is covered by its editor: where an integer row's text says "<error!>", the
// editor's empty field says it too, until a value can be read again or the user types one.
TEST_F(UnreadableValues, AFloatEditorWhoseReadFailsSaysSoAsTheRowsDo)
{
    QWidget panel;
    auto* gain = new FloatEditor(&panel, Linear);
    auto* exposure = new FloatSliderEditor(&panel);
    const struct {
        const char* node;
        std::function<void(INode*)> load;
        VeldoQtDoubleSpinBox* box;
        QString value;
    } editors[] = {
        {"Gain", [gain](INode* n) { gain->setEditorData(n); }, gain->spinBox(), QStringLiteral("6.5")},
        {"ExposureTime", [exposure](INode* n) { exposure->setEditorData(n); }, exposure->spinBox(),
         QStringLiteral("2500.0")},
    };
    WarningCapture warnings;
    for (const auto& e : editors) {
        SCOPED_TRACE(e.node);
        const auto note = [&] { return e.box->findChild<QLineEdit*>()->placeholderText(); };
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load == 0 ? "at the first load" : "after a value was shown");
            node(e.node).SetFailing(true);
            e.load(map->GetNode(e.node));
            EXPECT_EQ(e.box->text(), QString());
            EXPECT_EQ(note(), QStringLiteral("<error!>"));

            node(e.node).SetFailing(false);
            e.load(map->GetNode(e.node));
            EXPECT_EQ(e.box->text(), e.value);
            EXPECT_EQ(note(), QString()) << "the note went with the value";
        }
        // What the user types replaces the note, also once it is deleted again.
        node(e.node).SetFailing(true);
        e.load(map->GetNode(e.node));
        QTest::keyClicks(e.box, QStringLiteral("7"));
        QTest::keyClick(e.box, Qt::Key_Backspace);
        EXPECT_EQ(e.box->text(), QString());
        EXPECT_EQ(note(), QString());
        node(e.node).SetFailing(false);
    }
}

TEST_F(UnreadableValues, AnEnumerationWhoseValueIsNoEntrySelectsNone)
{
    const int level = Guru;
    EnumEditor editor(nullptr, &level);
    WarningCapture warnings;
    editor.setEditorData(map->GetNode("PixelFormat"));
    EXPECT_EQ(editor.count(), 2) << "both entries stay offered";
    EXPECT_EQ(editor.currentIndex(), -1);
    EXPECT_EQ(editor.currentText(), QString()) << "not BayerBG8, the first entry";
    EXPECT_FALSE(editor.editorData().isValid());
    ASSERT_FALSE(warnings.texts().isEmpty());
    EXPECT_EQ(warnings.texts().first(), QStringLiteral("!! Failed to retrieve entries for enumeration PixelFormat"));
}

TEST_F(UnreadableValues, AClickOnAPartlyCheckedBoxChecksIt)
{
    CheckBoxEditor editor;
    node("SpatialFilter").SetFailing(true);
    editor.setEditorData(map->GetNode("SpatialFilter"));
    ASSERT_EQ(editor.checkState(), Qt::PartiallyChecked);
    editor.click();
    EXPECT_EQ(editor.checkState(), Qt::Checked);
    EXPECT_EQ(editor.editorData(), QVariant(QStringLiteral("1")));
    editor.click();
    EXPECT_EQ(editor.checkState(), Qt::Unchecked) << "two states again, as for any boolean";
    EXPECT_EQ(editor.takeUserChange(), true);
}

TEST_F(UnreadableValues, Picture)
{
    const int level = Guru;
    for (const char* name : {"Gain", "ExposureTime", "GainAuto", "SpatialFilter", "Count"}) {
        node(name).SetFailing(true);
    }
    WarningCapture warnings;
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    auto* gain = new FloatEditor(&panel, Linear);
    gain->setEditorData(map->GetNode("Gain"));
    auto* exposure = new FloatSliderEditor(&panel);
    exposure->setEditorData(map->GetNode("ExposureTime"));
    auto* pixelFormat = new EnumEditor(&panel, &level);
    pixelFormat->setEditorData(map->GetNode("PixelFormat"));
    auto* gainAuto = new EnumEditor(&panel, &level);
    gainAuto->setEditorData(map->GetNode("GainAuto"));
    auto* spatialFilter = new CheckBoxEditor(&panel);
    spatialFilter->setEditorData(map->GetNode("SpatialFilter"));
    auto* count = new IntEditor(&panel);
    count->setEditorData(map->GetNode("Count"));
    form->addRow(QStringLiteral("Gain (read fails)"), gain);
    form->addRow(QStringLiteral("ExposureTime (read fails)"), exposure);
    form->addRow(QStringLiteral("PixelFormat (value is no entry)"), pixelFormat);
    form->addRow(QStringLiteral("GainAuto (read fails)"), gainAuto);
    form->addRow(QStringLiteral("SpatialFilter (read fails)"), spatialFilter);
    form->addRow(QStringLiteral("Count (read fails)"), count);
    panel.resize(560, panel.sizeHint().height());
    panel.show();

    const QImage picture = panel.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("unreadable-values.png"))));
    }
}

}  // namespace
