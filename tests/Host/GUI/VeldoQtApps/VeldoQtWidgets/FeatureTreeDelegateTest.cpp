// The feature tree's delegate: which editor a row gets and whether it commits at once, row
// heights, what it leaves to the base painting, and names painted as text.
#include "AbstractItemEditor.h"
#include "ComboSlider.h"
#include "FeatureTreeDelegate.h"
#include "FeatureTreePopulationFixture.h"
#include "SearchHighlighter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QWidget>

#include <memory>

namespace feature_tree_test {
namespace {

// Adds to PopulationTest a delegate over its model, with helpers that make every row, fetch cells,
// create editors and paint cells.
class FeatureTreeDelegateTest : public PopulationTest {
protected:
    FeatureTreeDelegateTest() : delegate(&parent, model.get(), &userLevel, &highlighter) {}

    // Adds the node map and makes every row, as a fully expanded view would.
    void fill(INodeMap* nodeMap)
    {
        // Top-level rows come first, then the map under the Device role; feature() below looks
        // rows up by that Device* prefix.
        model->createTopLevelItems();
        model->addNodeMap(nodeMap, QStringLiteral("Camera"), QStringLiteral("Device"), false);
        makeRows(QModelIndex());
    }
    void makeRows(const QModelIndex& parent)
    {
        // Asking each index for its row count on the way down, depth first, reaches every row at
        // every level.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            makeRows(model->index(row, 0, parent));
        }
    }
    // Rows are named by role and feature joined with '*', e.g. Device*Width; column 0 is the name
    // cell, column 1 the value cell.
    QModelIndex feature(const char* name, int column) const
    {
        return model->indexFromName(QStringLiteral("Device*") + QLatin1String(name), nullptr, column);
    }
    // The editor is parented to parent but owned by the returned pointer, so each one is deleted
    // at the end of its scope rather than piling up under parent.
    std::unique_ptr<QWidget> editorFor(const QModelIndex& index)
    {
        return std::unique_ptr<QWidget>(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    }
    // Paints one cell into a white 240 by 23 image with the same option whichever delegate is
    // passed, so two results compare pixel for pixel.
    QImage painted(const QAbstractItemDelegate& painter, const QModelIndex& index)
    {
        QImage image(240, 23, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.initFrom(&parent);
        option.rect = image.rect();
        option.widget = &parent;
        QPainter p(&image);
        painter.paint(&p, option, index);
        return image;
    }

    QWidget parent;
    int userLevel = Guru;
    SearchHighlighter highlighter;
    // Declared after parent, userLevel and highlighter, whose addresses it takes, so they are
    // built before it.
    FeatureTreeDelegate delegate;
};

// For each node, the editor class must match and its parent must be parent. A successful
// disconnect from the editor to the delegate shows that the delegate listens to it, that is, it
// commits at once.
TEST_F(FeatureTreeDelegateTest, EachKindGetsItsEditorAndOnlyEditorsWithoutTextCommitAtOnce)
{
    // Set before fill, so the row made for Ratio is a logarithmic float, which the table still
    // expects to get a plain FloatEditor.
    node<CFloatNode>("Ratio").SetRepresentation(Logarithmic);
    fill(map.get());
    struct Case {
        const char* node;
        const char* editor;  // class name; null for none
        bool commitsAtOnce;
    };
    const Case cases[] = {
        {"ReadOnly", "IntEditor", false},  // read-only PureNumber: committed by the view's end of editing
        {"Count", "IntEditor", false},
        {"Width", "IntSliderEditor", true},  // Linear
        {"Gain", "IntSliderEditor", true},   // Logarithmic
        {"Ratio", "FloatEditor", true},      // Logarithmic without an integer alias
        {"ExposureTime", "FloatEditor", true},
        {"AliasFloat", "FloatSliderEditor", true},
        {"PixelFormat", "EnumEditor", true},
        {"Enable", "CheckBoxEditor", true},
        {"Start", "ToolButtonEditor", true},
        {"WriteOnly", "IntEditor", false},
        {"Unavailable", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const std::unique_ptr<QWidget> editor = editorFor(feature(c.node, 1));
        // A null class name means no editor at all, as for the unavailable node.
        if (!c.editor) {
            EXPECT_EQ(editor, nullptr);
            continue;
        }
        ASSERT_NE(editor, nullptr);
        // Compares the most derived Qt class name, so a subclass with its own Q_OBJECT would not
        // match.
        EXPECT_STREQ(editor->metaObject()->className(), c.editor);
        EXPECT_EQ(editor->parentWidget(), &parent);
        // Disconnecting tells whether the delegate listens to the editor.
        EXPECT_EQ(QObject::disconnect(editor.get(), nullptr, &delegate, nullptr), c.commitsAtOnce);
    }

    const std::unique_ptr<QWidget> text = editorFor(feature("DeviceUserID", 1));
    ASSERT_NE(text, nullptr) << "strings get the base editor";
    // A string row gets an editor that is none of the item editors.
    EXPECT_EQ(dynamic_cast<AbstractItemEditor*>(text.get()), nullptr);
    // Neither an invalid index nor a top-level row without a node gets an editor.
    EXPECT_EQ(editorFor(QModelIndex()), nullptr);
    EXPECT_EQ(editorFor(model->index(0, 1)), nullptr) << "a row without node";
}

// Access NA is set before fill; each of the eight kinds, strings included, then gets no editor.
TEST_F(FeatureTreeDelegateTest, AnUnavailableFeatureGetsNoEditorWhateverItsKind)
{
    const char* const features[] = {"Width", "Count", "ExposureTime", "AliasFloat", "PixelFormat",
                                    "Enable", "Start", "DeviceUserID"};
    for (const char* name : features) {
        node(name).SetAccessMode(NA);
    }
    fill(map.get());
    for (const char* name : features) {
        EXPECT_EQ(editorFor(feature(name, 1)), nullptr) << name;
    }
}

// setEditorData loads the node's 640 into the slider editor. Moving the slider commits once,
// naming that editor, and setModelData then writes 800 to the node.
TEST_F(FeatureTreeDelegateTest, CommittingHandsTheEditorsValueToTheModel)
{
    fill(map.get());
    const QModelIndex width = feature("Width", 1);
    const std::unique_ptr<QWidget> editor = editorFor(width);
    delegate.setEditorData(editor.get(), width);
    auto* slider = dynamic_cast<AbstractItemEditor*>(editor.get());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->editorData().toInt(), 640);

    QSignalSpy commits(&delegate, &QAbstractItemDelegate::commitData);
    // As the user drags the slider.
    dynamic_cast<ComboSlider*>(editor.get())->slider()->setValue(800);
    // One slider move gives exactly one commitData.
    ASSERT_EQ(commits.count(), 1);
    EXPECT_EQ(commits.first().first().value<QWidget*>(), editor.get());
    delegate.setModelData(editor.get(), model.get(), width);
    EXPECT_EQ(node<CIntegerNode>("Width").GetValue(), 800);
}

// Both columns give 23 for fonts of 6, 10 and 48 points.
TEST_F(FeatureTreeDelegateTest, RowsAre23PixelsHighWhateverTheFont)
{
    fill(map.get());
    QStyleOptionViewItem option;
    option.initFrom(&parent);
    for (int points : {6, 10, 48}) {
        QFont font = option.font;
        font.setPointSize(points);
        option.font = font;
        // Font and font metrics are set together, so sizeHint sees the new size whichever of the
        // two it reads.
        option.fontMetrics = QFontMetrics(font);
        EXPECT_EQ(delegate.sizeHint(option, feature("Width", 0)).height(), 23) << points;
        EXPECT_EQ(delegate.sizeHint(option, feature("Width", 1)).height(), 23) << points;
    }
}

// With a search text set, these four cells paint exactly as QStyledItemDelegate paints them: a
// feature's value, the ImageFormat category, an enumeration's value and the Favorites row. Only a
// feature's name cell differs.
TEST_F(FeatureTreeDelegateTest, TheValueColumnAndCategoriesArePaintedByTheBaseDelegate)
{
    fill(map.get());
    highlighter.setText(QStringLiteral("i"));
    const QStyledItemDelegate base;
    for (const QModelIndex& index : {feature("Width", 1), feature("ImageFormat", 0), feature("PixelFormat", 1),
                                     model->favoritesIndex()}) {
        EXPECT_EQ(painted(delegate, index), painted(base, index)) << index.data().toString().toStdString();
    }
    EXPECT_NE(painted(delegate, feature("Width", 0)), painted(base, feature("Width", 0)))
        << "names are rich text, with the match in bold";
}

// The name mark-up as the rich-text engine shows it.
QString shown(const QString& markup)
{
    QTextDocument document;
    document.setHtml(markup);
    return document.toPlainText();
}

// Display names full of markup characters must come back as the same plain text from nameMarkup,
// for four search texts and two widths.
TEST_F(FeatureTreeDelegateTest, NamesFromTheCameraArePaintedAsTextWithAndWithoutSearch)
{
    CNodeMapBuilder b;
    const char* const names[] = {"x < y & \"z\" 'w'", "<b>bold</b> &amp; &lt;", "<img src='file:///etc/passwd'>",
                                 "A rather long display name <i>that</i> needs eliding in a narrow column"};
    std::vector<gcstring> features;
    for (size_t i = 0; i < std::size(names); ++i) {
        // The node names F0 to F3 stay simple; the display names carry the markup-like text.
        const gcstring name = ("F" + std::to_string(i)).c_str();
        b.Integer(name, 1).SetDisplayName(names[i]);
        features.push_back(name);
    }
    b.Category("Root", {features[0], features[1], features[2], features[3]});
    const std::unique_ptr<CNodeMapImpl> camera = b.Build();
    fill(camera.get());

    const QFontMetrics metrics(parent.font());
    for (const QString& search : {QString(), QStringLiteral("<"), QStringLiteral("&"), QStringLiteral("b")}) {
        highlighter.setText(search);
        for (size_t i = 0; i < features.size(); ++i) {
            const QModelIndex index = feature(features[i].c_str(), 0);
            ASSERT_EQ(index.data().toString(), QString::fromUtf8(names[i]));
            for (int width : {600, 120}) {
                SCOPED_TRACE(QStringLiteral("%1 / '%2' / %3").arg(names[i], search).arg(width).toStdString());
                // The expected text is the name elided at the column width less two pixels per
                // search character, e.g. 118 pixels for search "<" at width 120, and the full 600
                // with no search.
                const QString elided = metrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                          width - 2 * search.length());
                EXPECT_EQ(shown(delegate.nameMarkup(index, metrics, width)), elided);
            }
        }
    }

    // The widget's own rich-text rows keep their mark-up.
    const QModelIndex search = model->index(0, 0);
    // Row 0 at the top is marked RichText; its markup is kept, not escaped, and its text is not
    // elided even at width 40.
    ASSERT_TRUE(search.data(FeatureTreeRole::RichText).toBool());
    EXPECT_EQ(shown(delegate.nameMarkup(search, metrics, 40)),
              QStringLiteral("X search results found (Y of them visible at higher user level)"));
}

}  // namespace
}  // namespace feature_tree_test
