// The save dialog offscreen: its form, the choices it starts with, the requests it emits
// (file names, flags, sequences) and the settings it keeps.
#include "SaveDialog.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/SettingsFile.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <memory>
#include <set>
#include <utility>

namespace {

using F = FileSaveInfo;

// Each case starts in an empty current folder of its own, with the viewer's settings file
// empty (CTest runs each case in a process of its own; a run of all cases in one process
// starts each from scratch too).
class SaveDialogTest : public testing::Test {
protected:
    // Order matters here: the viewer identity is chosen before the default QSettings is built,
    // because a default QSettings picks its store when constructed. The case's current folder then
    // moves into its own temporary folder, so relative folder texts resolve inside it and nothing
    // is written elsewhere.
    void SetUp() override
    {
        settingsfile::useViewerIdentity();
        QSettings().clear();
        // An ASSERT in SetUp ends the case before the current folder is changed, so TearDown
        // restores a folder that was never left.
        ASSERT_TRUE(folder.isValid());
        // The current folder is process-wide, so it is saved here and put back in TearDown;
        // otherwise the next case in the same process would start inside a removed folder.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    // Restores the folder saved in SetUp. The temporary folder itself goes when the fixture, and
    // with it the QTemporaryDir, is destroyed.
    void TearDown() override { QDir::setCurrent(previousFolder); }

    // Builds a fresh dialog and attaches the spy at once, so every saveRequest from construction
    // on is recorded. Calling it again destroys the earlier dialog first; settings that dialog
    // stores when destroyed are then what the new one reads.
    SaveDialog& open()
    {
        dialog = std::make_unique<SaveDialog>();
        spy = std::make_unique<QSignalSpy>(dialog.get(), &SaveDialog::saveRequest);
        return *dialog;
    }
    // Finds a child anywhere below the dialog by object name. It uses EXPECT rather than ASSERT
    // because an ASSERT cannot sit in a function that returns a value; the failure message names
    // the widget that was looked for.
    template <class Widget>
    Widget* find(const char* name) const
    {
        Widget* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QCheckBox* box(const char* name) const { return find<QCheckBox>(name); }
    QComboBox* combo(const char* name) const { return find<QComboBox>(name); }
    // The one spin box these cases use: the sequence number, range 0 to 99999.
    QSpinBox* number() const { return find<QSpinBox>("spinBoxSequenceNumber"); }
    QLineEdit* line(const char* name) const { return find<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    // Unchecks all seven kind boxes, then checks only the named ones, so the dialog ends with
    // exactly those kinds. An empty list leaves no kind checked. The option boxes (invert z,
    // radial distances, append number) are not in kKindBoxes and keep their state.
    void checkOnly(std::initializer_list<const char*> names)
    {
        for (const char* name : kKindBoxes) {
            box(name)->setChecked(false);
        }
        for (const char* name : names) {
            box(name)->setChecked(true);
        }
    }
    // Turns each recorded emission into its FileSaveInfo, in emission order. Cases that call
    // spy->clear() first can read their own request at index 0.
    std::vector<FileSaveInfo> requests() const
    {
        std::vector<FileSaveInfo> all;
        for (const QList<QVariant>& arguments : *spy) {
            all.push_back(arguments.at(0).value<FileSaveInfo>());
        }
        return all;
    }
    // The current folder in native separators with exactly one trailing separator. This is the
    // form a request gives for a relative folder text: "sub" becomes here() + "sub" + separator.
    QString here() const { return QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator(); }

    // The seven kind boxes, one per kind of data. Checking all of them gives the mask 127 in the
    // request test.
    static constexpr const char* kKindBoxes[] = {"checkBoxSavePointCloudColor", "checkBoxSavePointCloudIntensity",
                                                 "checkBoxSaveRangeMapGray",    "checkBoxSaveRangeMapColor",
                                                 "checkBoxSaveIntensity",       "checkBoxSaveConfidence",
                                                 "checkBoxSaveDeviceSettings"};

    // The case's own empty folder, made current in SetUp.
    QTemporaryDir folder;
    QString previousFolder;
    std::unique_ptr<SaveDialog> dialog;
    // Declared after dialog, so it is destroyed first, while the dialog it watches still exists.
    std::unique_ptr<QSignalSpy> spy;
};

// Checks the dialog as the form builds it: identity, size, window flags, every form row, and the
// texts, tool tips and button row.
TEST_F(SaveDialogTest, IsANonModalToolWindowBuiltFromTheForm)
{
    SaveDialog& d = open();
    EXPECT_EQ(d.objectName(), "SaveDialog");
    EXPECT_STREQ(d.metaObject()->className(), "SaveDialog");
    EXPECT_EQ(d.windowTitle(), "Save Data");
    EXPECT_EQ(d.size(), QSize(420, 350));
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(d.isModal());

    // The form's rows: label column and field column.
    const auto* form = d.findChild<QFormLayout*>("formLayout");
    ASSERT_NE(form, nullptr);
    // Expected object names per form row: the label column, then the field column. A null field
    // name means the row has no single field widget.
    const std::pair<const char*, const char*> rows[] = {
        {"checkBoxSavePointCloudColor", "comboBoxFileTypePointCloudColor"},
        {"checkBoxSavePointCloudIntensity", "comboBoxFileTypePointCloudIntensity"},
        {"checkBoxInvertZAxis", nullptr},
        {"checkBoxSaveRangeMapColor", "comboBoxFileTypeRangeMapColor"},
        {"checkBoxSaveRangeMapGray", "comboBoxFileTypeRangeMapGray"},
        {"checkBoxRadialDistances", nullptr},
        {"checkBoxSaveIntensity", "comboBoxFileTypeIntensity"},
        {"checkBoxSaveConfidence", "comboBoxFileTypeConfidence"},
        {"checkBoxSaveDeviceSettings", nullptr},
        {"label", "lineEditFileNameBase"},
        {"label_2", nullptr},
        {"checkBoxAppendNumber", "spinBoxSequenceNumber"},
    };
    // The row count is asserted first, so rows[row] for rows 0 to 11 stays inside the table.
    ASSERT_EQ(form->rowCount(), 12);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(form->itemAt(row, QFormLayout::LabelRole)->widget()->objectName(), rows[row].first) << row;
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        if (rows[row].second != nullptr) {
            EXPECT_EQ(field->widget()->objectName(), rows[row].second) << row;
        } else if (row == 10) {
            ASSERT_NE(field->layout(), nullptr);
            EXPECT_EQ(field->layout()->objectName(), "horizontalLayout_4");
            EXPECT_EQ(field->layout()->spacing(), 0);
            EXPECT_EQ(field->layout()->itemAt(0)->widget()->objectName(), "lineEditFolder");
            EXPECT_EQ(field->layout()->itemAt(1)->widget()->objectName(), "toolButtonOpenSelectFolderDialog");
        } else {
            // Rows such as the option check boxes have the check box alone in the label column and
            // nothing in the field column.
            EXPECT_EQ(field, nullptr) << row;
        }
    }
    EXPECT_EQ(find<QToolButton>("toolButtonOpenSelectFolderDialog")->text(), "...");
    // Buddies tie each label to the field it names, so the label's shortcut moves focus there.
    EXPECT_EQ(find<QLabel>("label")->buddy(), line("lineEditFileNameBase"));
    EXPECT_EQ(find<QLabel>("label_2")->buddy(), line("lineEditFolder"));
    // The sequence number field has no step arrows, and its range 0 to 99999 bounds every number
    // that ends up in a file name.
    EXPECT_EQ(number()->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(number()->minimum(), 0);
    EXPECT_EQ(number()->maximum(), 99999);

    // Texts and tool tips.
    const std::tuple<const char*, const char*, const char*> texts[] = {
        {"checkBoxSavePointCloudColor", "Point Cloud (Color)",
         "Save point cloud with points colored using rainbow color mapping."},
        {"checkBoxSavePointCloudIntensity", "Point Cloud (Intensity)",
         "Save point cloud with points colored using values from the intensity image."},
        {"checkBoxSaveRangeMapGray", "Depth Map (Gray Values)", "Save depth map as grayscale image."},
        {"checkBoxSaveRangeMapColor", "Depth Map (Color)", "Save depth map as color image."},
        {"checkBoxSaveIntensity", "Intensity Image", "Save intensity image."},
        {"checkBoxSaveConfidence", "Confidence Map", "Save confidence map."},
        {"checkBoxSaveDeviceSettings", "Current Device Settings", "Save current device settings as .vfs file."},
        {"checkBoxInvertZAxis", "Invert z-axis", "Select to invert the direction of the z-axis."},
        {"checkBoxRadialDistances", "Radial Distances",
         "Select to use radial distances for creating range maps instead of depth maps."},
        {"checkBoxAppendNumber", "Append Sequential Number", "Select to add sequential numbers to files."},
    };
    for (const auto& [name, text, tip] : texts) {
        EXPECT_EQ(box(name)->text(), text);
        EXPECT_EQ(box(name)->toolTip(), tip);
    }
    EXPECT_EQ(find<QLabel>("label")->text(), "Base File Name");
    EXPECT_EQ(find<QLabel>("label")->toolTip(), "Common base file name for all images.");
    EXPECT_EQ(find<QLabel>("label_2")->text(), "Folder");
    EXPECT_EQ(find<QLabel>("label_2")->toolTip(), "Folder where the files will be saved.");

    // The button row: a spacer, then Save, Save Sequence, Close.
    QLayout* buttons = d.findChild<QLayout*>("horizontalLayout");
    ASSERT_NE(buttons, nullptr);
    ASSERT_EQ(buttons->count(), 4);
    EXPECT_NE(buttons->itemAt(0)->spacerItem(), nullptr);
    // The 40 by 20 horizontally expanding spacer takes up the free width, pushing the three
    // buttons to the right.
    EXPECT_EQ(buttons->itemAt(0)->sizeHint(), QSize(40, 20));
    EXPECT_EQ(buttons->itemAt(0)->expandingDirections(), Qt::Horizontal);
    const std::pair<const char*, const char*> pushButtons[] = {
        {"pushButtonSave", "Save"}, {"pushButtonSaveSequence", "Save Sequence"}, {"pushButtonClose", "Close"}};
    // Layout index i + 1 skips the spacer at index 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons->itemAt(i + 1)->widget()->objectName(), pushButtons[i].first);
        EXPECT_EQ(button(pushButtons[i].first)->text(), pushButtons[i].second);
    }
}

TEST_F(SaveDialogTest, TabOrderLeavesInvertZOutOfTheChain)
{
    SaveDialog& d = open();
    const QStringList chain{"pushButtonSave",
                            "pushButtonSaveSequence",
                            "pushButtonClose",
                            "checkBoxSavePointCloudColor",
                            "comboBoxFileTypePointCloudColor",
                            "checkBoxSavePointCloudIntensity",
                            "comboBoxFileTypePointCloudIntensity",
                            "checkBoxSaveRangeMapColor",
                            "comboBoxFileTypeRangeMapColor",
                            "checkBoxSaveRangeMapGray",
                            "comboBoxFileTypeRangeMapGray",
                            "checkBoxRadialDistances",
                            "checkBoxSaveIntensity",
                            "comboBoxFileTypeIntensity",
                            "checkBoxSaveConfidence",
                            "comboBoxFileTypeConfidence",
                            "checkBoxSaveDeviceSettings",
                            "lineEditFileNameBase",
                            "lineEditFolder",
                            "toolButtonOpenSelectFolderDialog",
                            "checkBoxAppendNumber",
                            "spinBoxSequenceNumber"};
    // One round of the focus chain from "Save", the widgets that Tab stops at.
    QStringList walked;
    // Walks the focus ring once, from Save back round to Save. Only widgets whose policy includes
    // TabFocus are kept, because the ring also holds widgets that Tab passes over.
    QWidget* widget = button("pushButtonSave");
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            walked << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != button("pushButtonSave"));
    // The first entries must match the named order exactly. Anything after them is where Tab goes
    // once the ordered chain is done.
    EXPECT_EQ(walked.mid(0, chain.size()), chain);
    // Tab reaches it only after the chain, where Qt leaves a widget the chain does not name.
    EXPECT_GE(walked.indexOf("checkBoxInvertZAxis"), chain.size());
    (void)d;
}

// Records the texts looked up for translation, and marks what it translates.
class RecordingTranslator : public QTranslator {
public:
    // Reports itself as non-empty, so it counts as a loaded translation and is consulted.
    bool isEmpty() const override { return false; }
    // Records each context and source text it is asked for. It returns a null string, meaning no
    // translation, so the widgets keep their source texts.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        looked.insert({QString::fromLatin1(context), QString::fromUtf8(sourceText)});
        return QString();
    }
    // Mutable because translate is const. A set holds each context and text pair once, so the
    // count checks below test only whether a text was looked up.
    mutable std::set<std::pair<QString, QString>> looked;
};

TEST_F(SaveDialogTest, FormTextsAreTranslatedAsSaveDialogAndComboTextsAreNot)
{
    RecordingTranslator translator;
    // The translator is installed only while the dialog is built, so only lookups made during
    // construction are recorded.
    QCoreApplication::installTranslator(&translator);
    open();
    QCoreApplication::removeTranslator(&translator);
    for (const char* text : {"Save Data", "Point Cloud (Color)", "Invert z-axis", "Base File Name", "Folder", "...",
                             "Save", "Save Sequence", "Close", "Append Sequential Number",
                             "Save depth map as color image."}) {
        // Each listed form text must have been looked up under the context "SaveDialog".
        EXPECT_EQ(translator.looked.count({"SaveDialog", text}), 1u) << text;
    }
    // Combo entries such as ".pcd (binary)" start with '.' and contain '('. No recorded text has
    // that shape, which shows the file type entries are never passed to translation.
    for (const auto& [context, text] : translator.looked) {
        EXPECT_FALSE(text.startsWith('.') && text.contains('(')) << "combo text translated: " << text.toStdString();
    }
}

TEST_F(SaveDialogTest, AFreshStartOffersTheDefaults)
{
    open();
    // The kind and option boxes a fresh start shows. Four kinds are on by default: point cloud
    // intensity, gray depth map, intensity and device settings.
    const std::pair<const char*, bool> checks[] = {
        {"checkBoxSavePointCloudColor", false}, {"checkBoxSavePointCloudIntensity", true},
        {"checkBoxSaveRangeMapGray", true},     {"checkBoxSaveRangeMapColor", false},
        {"checkBoxSaveIntensity", true},        {"checkBoxSaveConfidence", false},
        {"checkBoxSaveDeviceSettings", true},   {"checkBoxRadialDistances", false},
        {"checkBoxInvertZAxis", true},          {"checkBoxAppendNumber", true}};
    for (const auto& [name, checked] : checks) {
        EXPECT_EQ(box(name)->isChecked(), checked) << name;
    }
    EXPECT_EQ(number()->value(), 0);
    EXPECT_EQ(line("lineEditFileNameBase")->text(), "{ModelName}-{SerialNumber}");
    // No pictures folder in this test's home: the home folder itself.
    EXPECT_EQ(line("lineEditFolder")->text(), QDir::homePath());

    // Shared entry lists: both point cloud combos offer the same four entries, and gray depth map,
    // intensity and confidence offer the same four gray formats.
    const QStringList clouds{".pcd (binary)", ".pcd (text)", ".ply (binary)", ".ply (text)"};
    const QStringList greys{".png (8-bit gray values)", ".png (16-bit gray values)", ".tiff (8-bit gray values)",
                            ".tiff (16-bit gray values)"};
    // The expected entries of one combo: its texts and item data codes in order, and the code of
    // the entry selected at start.
    struct Offer {
        const char* combo;
        QStringList texts;
        QList<int> codes;
        int selected;
    };
    // selected is a code, not an index. For the gray combos, code 0 is the fourth entry; for the
    // point clouds, code 8 is ".ply (binary)", the third.
    const Offer offers[] = {
        {"comboBoxFileTypePointCloudColor", clouds, {6, 7, 8, 9}, 8},
        {"comboBoxFileTypePointCloudIntensity", clouds, {6, 7, 8, 9}, 8},
        {"comboBoxFileTypeRangeMapGray", greys, {2, 3, 1, 0}, 0},
        {"comboBoxFileTypeRangeMapColor", {".png (RGB 8)", ".tiff (RGB 8)"}, {5, 4}, 5},
        {"comboBoxFileTypeIntensity", greys, {2, 3, 1, 0}, 0},
        {"comboBoxFileTypeConfidence", greys, {2, 3, 1, 0}, 0},
    };
    for (const Offer& offer : offers) {
        QComboBox* c = combo(offer.combo);
        QStringList texts;
        QList<int> codes;
        // Reads every entry's text and its data as an int, keeping their order.
        for (int i = 0; i < c->count(); ++i) {
            texts << c->itemText(i);
            codes << c->itemData(i).toInt();
        }
        EXPECT_EQ(texts, offer.texts) << offer.combo;
        EXPECT_EQ(codes, offer.codes) << offer.combo;
        // The selection is compared by currentData, so a reordered list with the same selected
        // code still passes.
        EXPECT_EQ(c->currentData().toInt(), offer.selected) << offer.combo;
    }
}

// The Folder field starts in the user's Pictures folder, or in the home folder without one:
// never blank, which would refuse the first Save. A stored folder is the user's choice and
// stays, gone or not (a save creates it); a stored blank one names none.
TEST_F(SaveDialogTest, TheFolderStartsInPicturesOrElseInTheHomeFolder)
{
    // stored is written to SaveDialog/folder before opening. A blank value is stored verbatim; any
    // other is turned into a path under the temporary home.
    struct Case {
        const char* what;
        bool pictures;
        const char* stored;    // below the home folder; null: nothing stored
        const char* expected;  // below the home folder
    };
    const Case cases[] = {
        {"Pictures exists", true, nullptr, "Pictures"},
        {"no Pictures", false, nullptr, ""},
        {"a stored folder that is gone", false, "gone/deeper", "gone/deeper"},
        {"a stored blank folder", false, " ", ""},
        {"a stored blank folder, Pictures exists", true, "", "Pictures"},
    };
    // Each case clears the settings and gets its own temporary home, which is gone when the
    // iteration ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().clear();
        const TemporaryHome home;
        ASSERT_TRUE(home.isValid());
        home.folder("Pictures", c.pictures);
        if (c.stored) {
            const QString stored = QString::fromLatin1(c.stored);
            // " " and "" go in as they are, so the dialog meets a whitespace-only or empty stored
            // folder. "gone/deeper" becomes an absolute path below the home, though nothing
            // creates it.
            QSettings().setValue("SaveDialog/folder", stored.trimmed().isEmpty() ? stored : home.folder(stored));
        }
        open();
        // An empty expected value names the home folder itself, as in the "no Pictures" case.
        const QString expected = home.folder(QString::fromLatin1(c.expected));
        // cleanPath on both sides keeps separator and trailing-slash differences out of the
        // comparison.
        EXPECT_EQ(QDir::cleanPath(line("lineEditFolder")->text()), QDir::cleanPath(expected));
        // With the default kinds checked, a save right after opening must emit one request. Its
        // folder is the cleaned native path plus one separator, so a blank folder never reaches
        // the first Save.
        dialog->save();
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(requests()[0].folder, QDir::toNativeSeparators(QDir::cleanPath(expected)) + QDir::separator());
        // The dialog is destroyed inside the iteration, before the home it points into goes out of
        // scope.
        dialog.reset();
    }
}

// The receiver of a request refuses it before writing anything: its number is used by the
// next request.
TEST_F(SaveDialogTest, ARefusedRequestLeavesTheSequenceNumberForTheNext)
{
    open();
    bool refuse = true;
    // Both objects live in the same thread, so the lambda runs during the emission. refuseRequest
    // therefore happens before save() returns, and that is what keeps the number from advancing.
    QObject::connect(dialog.get(), &SaveDialog::saveRequest, dialog.get(), [&] {
        if (refuse) {
            dialog->refuseRequest();
        }
    });
    // Trace: the number is 3. Two refused saves leave it at 3, and the accepted third raises it to
    // 4. All three requests carried 0003.
    number()->setValue(3);
    dialog->save();
    dialog->save();
    EXPECT_EQ(number()->value(), 3);
    refuse = false;
    dialog->save();
    EXPECT_EQ(number()->value(), 4);
    const auto all = requests();
    ASSERT_EQ(all.size(), 3u);
    for (const FileSaveInfo& request : all) {
        EXPECT_TRUE(request.fileNames.value(F::ImageIntensity).contains("-0003-"));
    }
}

TEST_F(SaveDialogTest, ControlsFollowTheCheckedKinds)
{
    open();
    // With only intensity checked, only its combo is enabled. Both options are disabled, since no
    // point cloud or depth map is chosen.
    checkOnly({"checkBoxSaveIntensity"});
    EXPECT_TRUE(combo("comboBoxFileTypeIntensity")->isEnabled());
    EXPECT_FALSE(combo("comboBoxFileTypeRangeMapGray")->isEnabled());
    EXPECT_FALSE(box("checkBoxInvertZAxis")->isEnabled());
    EXPECT_FALSE(box("checkBoxRadialDistances")->isEnabled());
    EXPECT_TRUE(button("pushButtonSave")->isEnabled());

    // Radial distances is enabled by either depth map or by the colored point cloud.
    for (const char* name : {"checkBoxSaveRangeMapColor", "checkBoxSaveRangeMapGray", "checkBoxSavePointCloudColor"}) {
        checkOnly({name});
        EXPECT_TRUE(box("checkBoxRadialDistances")->isEnabled()) << name;
    }
    // Invert z is enabled by either point cloud.
    for (const char* name : {"checkBoxSavePointCloudColor", "checkBoxSavePointCloudIntensity"}) {
        checkOnly({name});
        EXPECT_TRUE(box("checkBoxInvertZAxis")->isEnabled()) << name;
    }
    // The intensity point cloud alone does not enable radial distances.
    checkOnly({"checkBoxSavePointCloudIntensity"});
    EXPECT_FALSE(box("checkBoxRadialDistances")->isEnabled());

    // With no kind checked, both buttons are disabled, and a direct save() still emits nothing:
    // the check holds in save itself, not only at the buttons.
    checkOnly({});
    EXPECT_FALSE(button("pushButtonSave")->isEnabled());
    EXPECT_FALSE(button("pushButtonSaveSequence")->isEnabled());
    dialog->save();
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(SaveDialogTest, TheRequestHoldsTheCheckedKindsInBitOrderWithTheOptionsAsChecked)
{
    open();
    for (const char* name : kKindBoxes) {
        box(name)->setChecked(true);
    }
    // Index 1 of the color depth map combo is ".tiff (RGB 8)", code 4.
    combo("comboBoxFileTypeRangeMapColor")->setCurrentIndex(1);  // .tiff (RGB 8)
    number()->setValue(7);
    line("lineEditFolder")->setText("scans");
    // The click goes through the button, the path a user takes, unlike the direct save() calls
    // elsewhere.
    QTest::mouseClick(button("pushButtonSave"), Qt::LeftButton);

    ASSERT_EQ(spy->count(), 1);
    const FileSaveInfo info = requests()[0];
    // All seven kind bits set: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127.
    EXPECT_EQ(info.dataTypes, 127);
    EXPECT_EQ(info.folder, here() + "scans" + QDir::separator());
    // Every name is the base, the number 7 padded to four digits, a hyphen, then a suffix per
    // kind. The extension follows the selected code: code 8 gives .ply, and the gray and
    // confidence default code 0 gives .tiff.
    const QString base = "{ModelName}-{SerialNumber}-0007-";
    EXPECT_EQ(info.fileNames, (QMap<int, QString>{{F::PointCloudColor, base + "points_color.ply"},
                                                  {F::PointCloudIntensity, base + "points_intensity.ply"},
                                                  {F::RangeMapGray, base + "range_gray.tiff"},
                                                  {F::RangeMapColor, base + "range_color.tiff"},
                                                  {F::ImageIntensity, base + "intensity.tiff"},
                                                  {F::ImageConfidence, base + "confidence.tiff"},
                                                  {F::DeviceSettings, base + "device_settings.vfs"}}));
    // fileTypes is keyed by the same bits. The settings kind carries 10, though no combo offers
    // that code.
    EXPECT_EQ(info.fileTypes, (QMap<int, int>{{1, 8}, {2, 8}, {4, 0}, {8, 4}, {16, 0}, {32, 0}, {64, 10}}));
    EXPECT_FALSE(info.radialDistances);
    EXPECT_TRUE(info.invertZAxis);
    // An accepted request raises the number from 7 to 8.
    EXPECT_EQ(number()->value(), 8);

    // Options whose kinds are unchecked are disabled, and still sent as checked.
    box("checkBoxRadialDistances")->setChecked(true);
    box("checkBoxInvertZAxis")->setChecked(false);
    checkOnly({"checkBoxSaveConfidence"});
    ASSERT_FALSE(box("checkBoxRadialDistances")->isEnabled());
    ASSERT_FALSE(box("checkBoxInvertZAxis")->isEnabled());
    dialog->save();
    ASSERT_EQ(spy->count(), 2);
    const FileSaveInfo second = requests()[1];
    // The mask and the file names hold the confidence kind alone, while the options still travel
    // with the state of their disabled boxes.
    EXPECT_EQ(second.dataTypes, int{F::ImageConfidence});
    EXPECT_EQ(second.fileNames.keys(), QList<int>{F::ImageConfidence});
    EXPECT_TRUE(second.radialDistances);
    EXPECT_FALSE(second.invertZAxis);
}

TEST_F(SaveDialogTest, TheSequenceNumberStopsAt99999)
{
    open();
    // Trace: the save at 99998 uses 99998 and raises the number to 99999. The next save uses 99999
    // and cannot go higher, so the number stays there.
    number()->setValue(99998);
    dialog->save();
    EXPECT_EQ(number()->value(), 99999);
    dialog->save();
    EXPECT_EQ(number()->value(), 99999);
    EXPECT_TRUE(requests()[1].fileNames.value(F::ImageIntensity).contains("-99999-"));
}

TEST_F(SaveDialogTest, FileNames)
{
    struct Case {
        const char* name;
        bool append;
        int number;
        const char* expected;
    };
    const Case cases[] = {
        {"with number", true, 7, "{ModelName}-{SerialNumber}-0007-intensity.tiff"},
        {"without number", false, 7, "{ModelName}-{SerialNumber}-intensity.tiff"},
        {"wider than the width", true, 12345, "{ModelName}-{SerialNumber}-12345-intensity.tiff"},
    };
    open();
    for (const Case& c : cases) {
        // The dialog stays open across cases. Clearing the spy makes index 0 this case's request,
        // and each case sets its own number.
        spy->clear();
        box("checkBoxAppendNumber")->setChecked(c.append);
        number()->setValue(c.number);
        dialog->save();
        ASSERT_EQ(spy->count(), 1) << c.name;
        EXPECT_EQ(requests()[0].fileNames.value(F::ImageIntensity), c.expected) << c.name;
        // Without the number it is not raised either.
        EXPECT_EQ(number()->value(), c.append ? qMin(c.number + 1, 99999) : c.number) << c.name;
    }
}

TEST_F(SaveDialogTest, AStoredWidthOfTwoPadsToTwoAndCutsNothing)
{
    {
        QSettings settings;
        settings.setValue("SaveDialog/seqNumberFieldWidth", 2);
        settings.setValue("SaveDialog/sequenceNumber", 3);
    }
    open();
    dialog->save();
    number()->setValue(12345);
    dialog->save();
    // A width of 2 pads 3 to "03". 12345 is wider than that and is written whole, not cut.
    EXPECT_EQ(requests()[0].fileNames.value(F::ImageIntensity), "{ModelName}-{SerialNumber}-03-intensity.tiff");
    EXPECT_EQ(requests()[1].fileNames.value(F::ImageIntensity), "{ModelName}-{SerialNumber}-12345-intensity.tiff");
    // Destroying the dialog writes its settings. The stored width stays 2, not the default 4.
    dialog.reset();
    EXPECT_EQ(settingsfile::values().value("SaveDialog/seqNumberFieldWidth"), "2");
}

// A blank folder field names no folder (the data serializer refuses such a request); others
// are made absolute, relative to the current folder, with one separator at the end.
TEST_F(SaveDialogTest, ABlankFolderIsNoneAndOthersAreAbsoluteWithOneSeparator)
{
    open();
    // Blank and whitespace-only texts give an empty folder. "sub" is resolved against the current
    // folder. An absolute path that already ends in a slash keeps one separator, and the root,
    // already a single separator, gains none.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {" \t", ""},
        {"sub", here() + "sub" + QDir::separator()},
        {folder.path() + "/x/", QDir::toNativeSeparators(folder.path() + "/x/")},
        {"/", "/"},
    };
    for (const auto& [text, expected] : cases) {
        // Clearing makes index 0 the request of this case.
        spy->clear();
        line("lineEditFolder")->setText(text);
        dialog->save();
        ASSERT_EQ(spy->count(), 1);
        EXPECT_EQ(requests()[0].folder, expected) << text.toStdString();
    }
}

TEST_F(SaveDialogTest, AStoredCodeThatIsNotOfferedSelectsNothingAndSavesTypeZero)
{
    {
        // Code 0 is not among the color depth map codes 5 and 4, and the kind is switched on so it
        // is saved.
        QSettings settings;
        settings.setValue("SaveDialog/fileTypeRangeMapColor", 0);
        settings.setValue("SaveDialog/saveRangeMapColor", true);
    }
    open();
    // No entry matches the stored code, so the combo selects nothing (-1).
    EXPECT_EQ(combo("comboBoxFileTypeRangeMapColor")->currentIndex(), -1);
    dialog->save();
    ASSERT_EQ(spy->count(), 1);
    // With no selection the request carries type 0 for the kind. The -1 default tells a missing
    // entry apart from a stored 0, and the file name still ends in .tiff.
    EXPECT_EQ(requests()[0].fileTypes.value(F::RangeMapColor, -1), 0);
    EXPECT_TRUE(requests()[0].fileNames.value(F::RangeMapColor).endsWith("-range_color.tiff"));
    dialog.reset();
    // The code that is not offered is written back unchanged when the dialog is destroyed.
    EXPECT_EQ(settingsfile::values().value("SaveDialog/fileTypeRangeMapColor"), "0");
}

TEST_F(SaveDialogTest, ASequenceSavesEveryTriggerWithoutTheSettingsUntilStop)
{
    open();
    QSignalSpy started(dialog.get(), &SaveDialog::saveSequenceStart);
    QSignalSpy stopped(dialog.get(), &SaveDialog::saveSequenceStop);
    // Append is turned off before the sequence starts, to show that starting turns it back on.
    box("checkBoxAppendNumber")->setChecked(false);
    number()->setValue(4);
    line("lineEditFolder")->setText("scans");

    // Triggers before a sequence has started are ignored.
    dialog->triggerSavingDataSetInSequence();
    EXPECT_EQ(spy->count(), 0);

    // Starting emits saveSequenceStart, relabels the button "Stop" and checks Append so that each
    // file gets its own number.
    QTest::mouseClick(button("pushButtonSaveSequence"), Qt::LeftButton);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(button("pushButtonSaveSequence")->text(), "Stop");
    EXPECT_TRUE(box("checkBoxAppendNumber")->isChecked());

    // Each trigger during the sequence emits one request with the checked kinds except device
    // settings. The default kinds, less that one, leave exactly these three bits.
    dialog->triggerSavingDataSetInSequence();
    dialog->triggerSavingDataSetInSequence();
    ASSERT_EQ(spy->count(), 2);
    for (const FileSaveInfo& info : requests()) {
        EXPECT_EQ(info.dataTypes, F::PointCloudIntensity | F::RangeMapGray | F::ImageIntensity);
        // The settings' entries stay; only the mask leaves them out.
        EXPECT_EQ(info.fileTypes.value(F::DeviceSettings), 10);
    }
    // Trace: the first trigger uses 0004 and the second 0005, leaving the number at 6.
    EXPECT_EQ(requests()[1].fileNames.value(F::ImageIntensity), "{ModelName}-{SerialNumber}-0005-intensity.tiff");
    EXPECT_EQ(number()->value(), 6);

    // Stopping emits saveSequenceStop, restores the label, and sends one last request with only
    // the settings kind (64), in the same folder as the sequence.
    QTest::mouseClick(button("pushButtonSaveSequence"), Qt::LeftButton);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(button("pushButtonSaveSequence")->text(), "Save Sequence");
    ASSERT_EQ(spy->count(), 3);
    const FileSaveInfo settings = requests()[2];
    EXPECT_EQ(settings.dataTypes, 64);
    EXPECT_EQ(settings.folder, here() + "scans" + QDir::separator());
    EXPECT_EQ(settings.fileNames,
              (QMap<int, QString>{{F::DeviceSettings, "{ModelName}-{SerialNumber}-0006-device_settings.vfs"}}));
    EXPECT_EQ(settings.fileTypes, (QMap<int, int>{{F::DeviceSettings, 10}}));
    EXPECT_FALSE(settings.radialDistances);
    EXPECT_TRUE(settings.invertZAxis);
    // The settings request uses 0006 and does not raise the number.
    EXPECT_EQ(number()->value(), 6);

    // Once stopped, triggers are ignored again.
    dialog->triggerSavingDataSetInSequence();
    EXPECT_EQ(spy->count(), 3);
}

TEST_F(SaveDialogTest, StoppingWithoutSettingsSendsNothingMore)
{
    open();
    // With device settings unchecked, starting and stopping emit no request at all. The stop
    // request goes out only for the settings kind.
    box("checkBoxSaveDeviceSettings")->setChecked(false);
    dialog->startStopSaveSequence();
    dialog->startStopSaveSequence();
    EXPECT_EQ(spy->count(), 0);
}

// The data serializer aborts a sequence whose request failed: the settings would go to the
// same target.
TEST_F(SaveDialogTest, AnAbortedSequenceEndsWithoutTheSettings)
{
    open();
    QSignalSpy stopped(dialog.get(), &SaveDialog::saveSequenceStop);
    ASSERT_TRUE(box("checkBoxSaveDeviceSettings")->isChecked());
    // Aborting when no sequence runs emits no stop signal.
    dialog->abortSequence();
    EXPECT_EQ(stopped.count(), 0) << "no sequence ran";
    dialog->startStopSaveSequence();
    // Aborting a running sequence emits the stop signal but skips the settings request that Stop
    // sends. It restores the label, and later triggers are ignored.
    dialog->abortSequence();
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(button("pushButtonSaveSequence")->text(), "Save Sequence");
    dialog->triggerSavingDataSetInSequence();
    EXPECT_EQ(spy->count(), 0);
}

// Closing the window, by its close button or Escape, ends a sequence as Stop does.
TEST_F(SaveDialogTest, ClosingTheWindowStopsTheSequence)
{
    // Each way of closing gets a fresh dialog and spy from open(). The dialog is shown so that
    // closing, the Close button and Escape act on a visible window.
    for (const char* how : {"close", "button", "escape"}) {
        open();
        QSignalSpy stopped(dialog.get(), &SaveDialog::saveSequenceStop);
        dialog->show();
        dialog->startStopSaveSequence();
        if (QByteArray(how) == "close") {
            dialog->close();
        } else if (QByteArray(how) == "button") {
            QTest::mouseClick(button("pushButtonClose"), Qt::LeftButton);
        } else {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        }
        EXPECT_FALSE(dialog->isVisible()) << how;
        EXPECT_EQ(stopped.count(), 1) << how;
        ASSERT_EQ(spy->count(), 1) << how;
        // Closing sends the same settings-only request that Stop sends.
        EXPECT_EQ(requests()[0].dataTypes, 64) << how;
        EXPECT_EQ(button("pushButtonSaveSequence")->text(), "Save Sequence") << how;
        dialog->triggerSavingDataSetInSequence();
        EXPECT_EQ(spy->count(), 1) << how;
    }
}

TEST_F(SaveDialogTest, SettingsRoundTrip)
{
    open();
    // Only the colored point cloud and confidence are checked, which leaves both options enabled
    // for the changes below.
    checkOnly({"checkBoxSavePointCloudColor", "checkBoxSaveConfidence"});
    combo("comboBoxFileTypePointCloudColor")->setCurrentIndex(1);  // 7
    combo("comboBoxFileTypeConfidence")->setCurrentIndex(1);       // 3
    // The color depth map combo is changed while its kind is unchecked; its code 4 is still
    // stored.
    combo("comboBoxFileTypeRangeMapColor")->setCurrentIndex(1);    // 4
    line("lineEditFileNameBase")->setText("scan");
    line("lineEditFolder")->setText("relative/folder");
    box("checkBoxRadialDistances")->setChecked(true);
    box("checkBoxInvertZAxis")->setChecked(false);
    box("checkBoxAppendNumber")->setChecked(false);
    number()->setValue(42);
    // Destroying the dialog writes every field to the settings.
    dialog.reset();

    // The stored values are read back as strings, so booleans appear as "true" and "false".
    const QMap<QString, QString> stored = settingsfile::values();
    const std::pair<const char*, const char*> expected[] = {
        {"savePointCloudColor", "true"},   {"savePointCloudIntensity", "false"},
        {"saveRangeMapGray", "false"},     {"saveRangeMapColor", "false"},
        {"saveImageIntensity", "false"},   {"saveImageConfidence", "true"},
        {"saveDeviceSettings", "false"},   {"fileTypePointCloudColor", "7"},
        {"fileTypePointCloudIntensity", "8"}, {"fileTypeRangeMapGray", "0"},
        {"fileTypeRangeMapColor", "4"},    {"fileTypeImageIntensity", "0"},
        {"fileTypeImageConfidence", "3"},  {"fileNameBase", "scan"},
        {"folder", "relative/folder"},     {"radialDistances", "true"},
        {"invertZAxis", "false"},          {"appendSequenceNumber", "false"},
        {"sequenceNumber", "42"},          {"seqNumberFieldWidth", "4"}};
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(stored.value(QStringLiteral("SaveDialog/") + key), value) << key;
    }
    // The settings kind has no combo, so no file type key is stored for it.
    EXPECT_FALSE(stored.contains("SaveDialog/fileTypeDeviceSettings"));

    // A new dialog reads the same keys back into its fields.
    open();
    EXPECT_TRUE(box("checkBoxSavePointCloudColor")->isChecked());
    EXPECT_FALSE(box("checkBoxSaveIntensity")->isChecked());
    EXPECT_EQ(combo("comboBoxFileTypePointCloudColor")->currentData().toInt(), 7);
    EXPECT_EQ(combo("comboBoxFileTypeConfidence")->currentData().toInt(), 3);
    EXPECT_EQ(line("lineEditFileNameBase")->text(), "scan");
    EXPECT_EQ(line("lineEditFolder")->text(), "relative/folder");
    EXPECT_TRUE(box("checkBoxRadialDistances")->isChecked());
    EXPECT_FALSE(box("checkBoxInvertZAxis")->isChecked());
    EXPECT_FALSE(box("checkBoxAppendNumber")->isChecked());
    EXPECT_EQ(number()->value(), 42);
}

TEST_F(SaveDialogTest, TheGeometryIsStoredOnCloseAndRestoredOnShow)
{
    open();
    dialog->show();
    dialog->setGeometry(120, 130, 600, 500);
    // The geometry is read back rather than taken as requested, because the window system may
    // adjust it.
    const QRect closed = dialog->geometry();
    dialog->close();
    // Closing stores the geometry key straight away, before the dialog is destroyed.
    EXPECT_TRUE(settingsfile::values().contains("SaveDialog/geometry"));
    dialog.reset();

    open();
    // A reopened dialog keeps its default geometry until it is shown; the stored one is applied on
    // show.
    EXPECT_NE(dialog->geometry(), closed);
    dialog->show();
    EXPECT_EQ(dialog->geometry(), closed);
}

// Answers the folder dialog once it is open: cancels it, or chooses `choice`.
void answerFolderDialog(const QString& choice, QString* caption)
{
    // The folder dialog is modal and runs its own event loop inside the click, so the answer must
    // come from a timer firing within that loop. It polls every 20 ms until the active modal
    // widget is a QFileDialog.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, choice, caption] {
        auto* fileDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (fileDialog == nullptr) {
            return;
        }
        // Stops and frees the timer on the first hit, so the dialog is answered only once.
        poll->stop();
        poll->deleteLater();
        *caption = fileDialog->windowTitle();
        // An empty choice cancels the dialog.
        if (choice.isEmpty()) {
            fileDialog->reject();
        } else {
            // Sets the directory, then calls accept by name through the meta-object system.
            fileDialog->setDirectory(choice);
            QMetaObject::invokeMethod(fileDialog, "accept");
        }
    });
    poll->start(20);
}

TEST_F(SaveDialogTest, TheFolderDialogReplacesTheFolderOnlyWithAChoice)
{
    open();
    line("lineEditFolder")->setText(folder.path());
    ASSERT_TRUE(QDir(folder.path()).mkdir("chosen"));

    QString caption;
    // Cancelling shows the caption "Choose Folder" and leaves the folder field unchanged.
    answerFolderDialog(QString(), &caption);
    QTest::mouseClick(find<QToolButton>("toolButtonOpenSelectFolderDialog"), Qt::LeftButton);
    EXPECT_EQ(caption, "Choose Folder");
    EXPECT_EQ(line("lineEditFolder")->text(), folder.path());

    answerFolderDialog(folder.filePath("chosen"), &caption);
    // Calls the slot directly; choosing a folder replaces the field with the chosen path.
    dialog->openFolderSearchDialog();
    EXPECT_EQ(line("lineEditFolder")->text(), folder.filePath("chosen"));
}

// What a user sees, for review: NIVRA_SCREENSHOT_DIR names the folder.
TEST_F(SaveDialogTest, Screenshot)
{
    open();
    number()->setValue(7);
    line("lineEditFolder")->setText("/data/scans");
    // The cursor goes to the start, so the picture shows the base name from its beginning.
    line("lineEditFileNameBase")->setCursorPosition(0);
    dialog->show();
    const QImage picture = dialog->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The grab is in device pixels: the logical size times the device pixel ratio.
    EXPECT_EQ(picture.size(), dialog->size() * picture.devicePixelRatio());
    // When the variable is unset or empty, nothing is written.
    const QByteArray target = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!target.isEmpty()) {
        // mkpath also creates any missing parent folders.
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(target)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(target)).filePath("save-dialog.png")));
    }
}

}  // namespace
