// The feature tree's rows: what each kind shows per column and role, its flags by access
// mode, its editor kind and visibility per user level, the write of an edited value, the
// correction of values pushed out of range, lazy children and the escaped tool tip.
#include "FeatureTreeFavoritesItem.h"
#include "FeatureTreeFixture.h"
#include "SearchHighlighter.h"

#include <GenICam/GCException.h>

#include <QBrush>
#include <QPalette>
#include <QSignalSpy>
#include <QTextDocument>

#include <thread>

namespace feature_tree_test {
namespace {

using FeatureTreeItemTest = FeatureTreeTest;

// A default-constructed QVariant is invalid, so comparing against it checks that a column or role
// gives no data at all rather than an empty string, which would be a valid QVariant.
const QVariant invalid;

// One expectation: the row named "Device*" plus the node's name, the column and role asked for,
// and the QVariant it must answer.
struct RoleCase {
    const char* node;
    int column;
    int role;
    QVariant expected;
};

// Each case is checked twice, on the item itself and, for columns 0 and 1, through the model's
// data(), so the model's forwarding is covered too.
TEST_F(FeatureTreeItemTest, NodeRowsAnswerEachRoleAndColumn)
{
    // Width, Height and Mask get their rows only as children of ImageFormat, so the cases that
    // name them rely on this category row.
    FeatureTreeINodeItem* imageFormat = hang("ImageFormat");
    // The eight rows are the eight names the ImageFormat category lists in buildNodeMap;
    // TestModel::fetchChildren makes one row per listed feature.
    ASSERT_EQ(model->rowCount(indexOf(imageFormat)), 8);  // its features, made on first count
    // Each of these gets a top-level row named "Device*" plus its name, which lets the case loop
    // find it by name.
    for (const char* name : {"ExposureTime", "Ratio", "PixelFormat", "Enable", "Start", "DeviceUserID", "LUT",
                             "Unimplemented", "Unavailable", "WriteOnly", "ReadOnly", "GuruFeature"}) {
        hang(name);
    }

    // Width shows "Image Width [px]" because the builder gave it a display name and the unit "px";
    // Height has neither and shows its plain name. Mask's 255 shows as "0xff" through its
    // HexNumber representation.
    const RoleCase cases[] = {
        // Column 0: the display name, with the unit of integers and floats that have one.
        {"Width", 0, Qt::DisplayRole, "Image Width [px]"},
        {"Height", 0, Qt::DisplayRole, "Height"},
        {"ExposureTime", 0, Qt::DisplayRole, "ExposureTime [us]"},
        {"Ratio", 0, Qt::DisplayRole, "Ratio"},
        {"ImageFormat", 0, Qt::DisplayRole, "ImageFormat"},
        {"Width", 0, Qt::EditRole, invalid},
        // Column 1: the value as GenApi writes it, or why there is none.
        {"Width", 1, Qt::DisplayRole, "640"},
        {"Mask", 1, Qt::DisplayRole, "0xff"},
        {"ExposureTime", 1, Qt::EditRole, "1000"},
        {"PixelFormat", 1, Qt::DisplayRole, "Mono8"},
        {"Enable", 1, Qt::DisplayRole, "0"},
        {"DeviceUserID", 1, Qt::EditRole, "cam"},
        {"LUT", 1, Qt::DisplayRole, "00000000"},
        {"Unimplemented", 1, Qt::DisplayRole, "<not implemented>"},
        {"Unimplemented", 1, Qt::EditRole, invalid},
        {"Unavailable", 1, Qt::DisplayRole, "<not available>"},
        {"WriteOnly", 1, Qt::DisplayRole, "<not readable>"},
        {"WriteOnly", 1, Qt::EditRole, invalid},
        {"ImageFormat", 1, Qt::DisplayRole, ""},
        {"ImageFormat", 1, Qt::EditRole, invalid},
        // The node's own texts in column 0, the row's in column 1.
        {"Width", 0, FeatureTreeRole::Name, "Width"},
        {"Width", 1, FeatureTreeRole::Name, "Device*Width"},
        {"Width", 0, FeatureTreeRole::NodeToolTip, "Width of the image"},
        {"Width", 1, FeatureTreeRole::NodeToolTip, invalid},
        {"Width", 0, FeatureTreeRole::NodeDescription, "The width of the image in pixels."},
        {"Width", 0, FeatureTreeRole::DocuUrl, "https://example.invalid/Width"},
        {"Width", 1, FeatureTreeRole::DocuUrl, invalid},
        {"ImageFormat", 0, FeatureTreeRole::IsCategory, true},
        {"ImageFormat", 1, FeatureTreeRole::IsCategory, false},
        {"Width", 0, FeatureTreeRole::IsCategory, false},
        {"GuruFeature", 0, FeatureTreeRole::Visibility, static_cast<int>(Guru)},
        {"GuruFeature", 1, FeatureTreeRole::Visibility, 99},
        {"Width", 0, FeatureTreeRole::Prefixed, false},
        {"ImageFormat", 0, FeatureTreeRole::Spanned, true},
        {"ImageFormat", 1, FeatureTreeRole::Spanned, false},
        {"Width", 0, FeatureTreeRole::Spanned, false},
        {"Width", 0, FeatureTreeRole::RichText, false},
        {"Width", 0, FeatureTreeRole::ShownAtGuru, true},
        {"Unimplemented", 1, FeatureTreeRole::ShownAtGuru, false},
        {"Width", 0, FeatureTreeRole::ItemName, "Device*Width"},
        {"Width", 1, FeatureTreeRole::ItemName, "Device*Width"},
        {"Width", 0, Qt::UserRole + 7, invalid},
        {"Width", 2, Qt::DisplayRole, invalid},
        {"Width", 2, Qt::ForegroundRole, invalid},
    };
    // indexFromName finds the row by the same "Device*<node>" name that hang and fetchChildren
    // give it.
    for (const RoleCase& c : cases) {
        const QModelIndex row = model->indexFromName(QStringLiteral("Device*%1").arg(c.node), nullptr, 0);
        ASSERT_TRUE(row.isValid()) << c.node;
        FeatureTreeItem* item = model->itemFromIndex(row);
        // The message names the node, column and role, because a failed case in a table carries no
        // other location.
        EXPECT_EQ(item->data(c.column, c.role), c.expected) << c.node << " column " << c.column << " role " << c.role;
        // Column 2 is checked on the item alone; the model is asked only for columns 0 and 1.
        if (c.column < 2) {
            EXPECT_EQ(model->data(row.siblingAtColumn(c.column), c.role), c.expected) << c.node;
        }
    }

    // Identities: the node's address in column 0, a hash of the row's name in column 1.
    FeatureTreeINodeItem* width = dynamic_cast<FeatureTreeINodeItem*>(imageFormat->child(0));
    // Column 0's identity is the node's address as an integer, so it depends only on the node;
    // column 1's is qHash of the row's name with seed 0, so it depends only on the name.
    EXPECT_EQ(width->data(0, FeatureTreeRole::Identity).toULongLong(),
              static_cast<qulonglong>(reinterpret_cast<quintptr>(width->node())));
    EXPECT_EQ(width->data(1, FeatureTreeRole::Identity), QVariant(qHash(QStringLiteral("Device*Width"), 0)));
}

// Plain FeatureTreeItem rows have no node, so everything they answer comes from the text, name and
// options given at construction and from the setters.
TEST_F(FeatureTreeItemTest, PlainRowsAnswerFromTheirFields)
{
    TestModel::Row link;
    link.prefixed = true;
    link.prefix = QStringLiteral("<pValue>");
    // A prefixed row shows its prefix, a space and its text in column 0: "<pValue>" and "Target"
    // give "<pValue> Target".
    FeatureTreeItem* linkRow = model->hangPlain(QStringLiteral("Target"), QStringLiteral("Link"), nullptr, link);
    TestModel::Row elsewhere;
    elsewhere.elsewhere = true;
    // An elsewhere row answers the same "<already displayed elsewhere>" text for both display and
    // edit roles in column 1, but gives no edit data in column 0.
    FeatureTreeItem* repeated = model->hangPlain(QStringLiteral("Again"), QStringLiteral("Again"), nullptr, elsewhere);
    // This row uses the same elsewhere option as "Again" but is named "Dummy" and gets the setters
    // below, and it answers differently in column 1 and in its flags.
    FeatureTreeItem* hint = model->hangPlain(QStringLiteral("Add favorites"), QStringLiteral("Dummy"), nullptr, elsewhere);
    hint->setToolTip(QStringLiteral("tip"));
    hint->setSpanned(true);
    hint->setRichText(true);
    // A visibility that has been set is read back as given; linkRow, which never had one set,
    // answers 99.
    hint->setVisibility(0);

    EXPECT_EQ(linkRow->data(0, Qt::DisplayRole), QVariant("<pValue> Target"));
    EXPECT_EQ(linkRow->data(1, Qt::DisplayRole), invalid);
    EXPECT_EQ(repeated->data(1, Qt::DisplayRole), QVariant("<already displayed elsewhere>"));
    EXPECT_EQ(repeated->data(1, Qt::EditRole), QVariant("<already displayed elsewhere>"));
    EXPECT_EQ(repeated->data(0, Qt::EditRole), invalid);
    // The hint is elsewhere, yet shows nothing in column 1 and has no flags.
    EXPECT_EQ(hint->data(1, Qt::DisplayRole), invalid);
    EXPECT_EQ(hint->flags(0), Qt::NoItemFlags);
    EXPECT_EQ(hint->flags(1), Qt::NoItemFlags);
    EXPECT_EQ(hint->data(0, Qt::ToolTipRole), QVariant("tip"));
    // An unset tool tip comes back as an empty but valid QString, not as the invalid QVariant.
    EXPECT_EQ(linkRow->data(0, Qt::ToolTipRole), QVariant(QString()));
    EXPECT_EQ(hint->data(0, FeatureTreeRole::Spanned), QVariant(true));
    EXPECT_EQ(hint->data(0, FeatureTreeRole::RichText), QVariant(true));
    EXPECT_EQ(hint->data(0, FeatureTreeRole::Visibility), QVariant(0));
    EXPECT_EQ(linkRow->data(0, FeatureTreeRole::Visibility), QVariant(99));
    EXPECT_EQ(linkRow->data(0, FeatureTreeRole::Identity), QVariant(qHash(QStringLiteral("Link"), 0)));
    EXPECT_EQ(linkRow->data(0, FeatureTreeRole::NodeToolTip), invalid);
    EXPECT_EQ(linkRow->data(0, FeatureTreeRole::Prefixed), QVariant(true));
    // Without a node, a plain row reports access mode NA, the default editor and no persistent
    // editor.
    EXPECT_EQ(linkRow->accessMode(), NA);
    EXPECT_EQ(linkRow->editorKind(), EditorKind::Default);
    EXPECT_FALSE(linkRow->hasPersistentEditor());
    // Grey, in the two columns only.
    const QBrush grey = QPalette().brush(QPalette::Disabled, QPalette::Text);
    // The grey is the disabled text brush of a default QPalette; column 2 gives no brush at all.
    EXPECT_EQ(linkRow->data(1, Qt::ForegroundRole).value<QBrush>(), grey);
    EXPECT_EQ(linkRow->data(2, Qt::ForegroundRole), invalid);

    // The description and tool tip are absent until set.
    EXPECT_FALSE(linkRow->hasDescription());
    // An empty description still counts as absent; only a non-empty text makes hasDescription()
    // true.
    linkRow->setDescription(QString());
    EXPECT_FALSE(linkRow->hasDescription());
    linkRow->setDescription(QStringLiteral("<h3>Link</h3>"));
    EXPECT_TRUE(linkRow->hasDescription());
}

TEST_F(FeatureTreeItemTest, TheFavoritesRowIsAlwaysShownAndTakesDrops)
{
    // The Favorites row is built on the stack with no parent, so it never enters the model; its
    // answers are read directly and it is destroyed before the fixture's model.
    FeatureTreeFavoritesItem row(QStringLiteral("Favorites"), model.get(), QStringLiteral("Favorites"), nullptr);
    FeatureTreeFavoritesItem* favorites = &row;
    // Levels 0 to 3 cover every user level, node debugging included.
    for (int level = 0; level <= 3; ++level) {
        EXPECT_TRUE(favorites->ShowMe(level)) << level;
    }
    // name() answers "FavoritesTopLevel", not the "Favorites" string passed to the constructor.
    EXPECT_EQ(favorites->name(), QStringLiteral("FavoritesTopLevel"));
    EXPECT_EQ(favorites->accessMode(), RW);
    EXPECT_EQ(favorites->visibility(), 0);
    EXPECT_EQ(favorites->editorKind(), EditorKind::Default);
    EXPECT_EQ(favorites->data(0, FeatureTreeRole::IsCategory), QVariant(true));
    EXPECT_EQ(favorites->data(1, FeatureTreeRole::IsCategory), QVariant(false));
    EXPECT_EQ(favorites->data(0, Qt::ForegroundRole), invalid);
    // Only column 0 takes drops, and only column 1 is editable; column 2 is merely enabled.
    EXPECT_EQ(favorites->flags(0),
              Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
    EXPECT_EQ(favorites->flags(1), Qt::ItemIsEnabled | Qt::ItemIsEditable);
    EXPECT_EQ(favorites->flags(2), Qt::ItemIsEnabled);
}

// Expected flags for a row of `node` hung with `row`'s options, per column.
struct FlagsCase {
    const char* node;
    TestModel::Row row;
    Qt::ItemFlags column0;
    Qt::ItemFlags column1;
    Qt::ItemFlags column2;
};

TEST_F(FeatureTreeItemTest, FlagsFollowAccessModeAndEditorKind)
{
    constexpr Qt::ItemFlags none = Qt::NoItemFlags;
    // One-letter names keep each line of the table below short.
    constexpr Qt::ItemFlag S = Qt::ItemIsSelectable, D = Qt::ItemIsDragEnabled, E = Qt::ItemIsEnabled,
                           Ed = Qt::ItemIsEditable, N = Qt::ItemNeverHasChildren;
    TestModel::Row prefixed;
    prefixed.prefixed = true;
    TestModel::Row elsewhere;
    elsewhere.elsewhere = true;
    // Elsewhere rows are selectable and never have children, but they are not enabled; Count's row
    // is also drag-enabled in column 0 while Unavailable's is not. A prefixed category gets no
    // flags at all, while a prefixed Count keeps the normal ones.
    const FlagsCase cases[] = {
        {"Count", {}, S | D | E, E | Ed, E},               // writable integer, editor only while editing
        {"Width", {}, S | D | E, E | Ed, E},               // writable integer with slider
        {"ReadOnly", {}, S | D | E, Qt::ItemFlags(E), E},  // kind 0 and not writable: not editable
        {"ReadOnlyLinear", {}, S | D | E, E | Ed, E},      // a persistent editor's kind is editable
        {"ReadOnlyText", {}, S | D | E, Qt::ItemFlags(E), E},
        {"DeviceUserID", {}, S | D | E, E | Ed, E},
        {"WriteOnly", {}, S | D | E, E | Ed, E},
        {"Unavailable", {}, S | D | E, E | Ed, E},  // a slider's kind, though nothing can be written
        {"Unimplemented", {}, S | D | E, E | Ed, E},
        {"ImageFormat", {}, S | E, Qt::ItemFlags(E), E},  // a readable category is not dragged
        {"Unreadable", {}, S | D | E, Qt::ItemFlags(E), E},
        {"ImageFormat", prefixed, none, none, none},  // a link to a category
        {"Count", prefixed, S | D | E, E | Ed, E},
        {"Count", elsewhere, S | N | D, S | N, S | N},
        {"Unavailable", elsewhere, S | N, S | N, S | N},
    };
    // Every case hangs a fresh top-level row, even when a node repeats, and checks that the
    // model's flags for column 1 match the item's.
    for (const FlagsCase& c : cases) {
        FeatureTreeINodeItem* item = hang(c.node, nullptr, c.row);
        EXPECT_EQ(item->flags(0), c.column0) << c.node;
        EXPECT_EQ(item->flags(1), c.column1) << c.node;
        EXPECT_EQ(model->flags(indexOf(item, 1)), c.column1) << c.node;
        EXPECT_EQ(item->flags(2), c.column2) << c.node;
    }
    // A row without node has no flags; a plain row has its own.
    FeatureTreeINodeItem* orphan = model->hang(static_cast<INode*>(nullptr));
    // The row built from a null node is named "Device*none" and has no flags in either column.
    EXPECT_EQ(orphan->flags(0), none);
    EXPECT_EQ(orphan->flags(1), none);
    FeatureTreeItem* plain = model->hangPlain(QStringLiteral("Search"), QStringLiteral("Search"));
    // A plain row with default options gets the same column 0 flags as a feature row, but column 1
    // is only enabled.
    EXPECT_EQ(plain->flags(0), S | D | E);
    EXPECT_EQ(plain->flags(1), Qt::ItemFlags(E));
}

TEST_F(FeatureTreeItemTest, EditorKindsFollowTypeAndRepresentation)
{
    // The PureNumber, Boolean, HexNumber, IPV4Address and MACAddress representations all give
    // integer fields. Width, which sets no representation, gets a slider like the Logarithmic
    // Gain. The float Ratio, with no representation set, gets a field, while the Linear floats get
    // sliders. Register, category and enumeration entry all fall back to Default.
    const std::pair<const char*, int> cases[] = {
        {"Count", EditorKind::IntegerField},   {"Flag", EditorKind::IntegerField},
        {"Mask", EditorKind::IntegerField},    {"Address", EditorKind::IntegerField},
        {"Mac", EditorKind::IntegerField},     {"Width", EditorKind::IntegerSlider},
        {"Gain", EditorKind::IntegerSlider},   {"Ratio", EditorKind::FloatField},
        {"ExposureTime", EditorKind::FloatSlider}, {"AliasFloat", EditorKind::FloatSlider},
        {"PixelFormat", EditorKind::Enumeration},  {"Enable", EditorKind::Boolean},
        {"DeviceUserID", EditorKind::String},  {"Start", EditorKind::Command},
        {"LUT", EditorKind::Default},          {"ImageFormat", EditorKind::Default},
        {"EnumEntry_PixelFormat_Mono8", EditorKind::Default},
    };
    for (const auto& [name, kind] : cases) {
        // The static editorType on the bare node must agree with the kind of a row hung for it.
        EXPECT_EQ(FeatureTreeINodeItem::editorType(map->GetNode(name)), kind) << name;
        FeatureTreeINodeItem* item = hang(name);
        EXPECT_EQ(item->editorKind(), kind) << name;
        // By this rule, every kind except integer field, string and default keeps an editor open;
        // for example sliders, enumerations, booleans and commands do.
        const bool persistent = kind != EditorKind::IntegerField && kind != EditorKind::String &&
                                kind != EditorKind::Default;
        EXPECT_EQ(item->hasPersistentEditor(), persistent) << name;
    }
    // A null node yields Failed, not Default.
    EXPECT_EQ(FeatureTreeINodeItem::editorType(nullptr), EditorKind::Failed);
    // A row repeating a node shown elsewhere gets the default editor.
    TestModel::Row elsewhere;
    elsewhere.elsewhere = true;
    // ExposureTime's node maps to FloatSlider, but its elsewhere row answers Default.
    EXPECT_EQ(hang("ExposureTime", nullptr, elsewhere)->editorKind(), EditorKind::Default);
}

// `shown` is indexed by the level passed to ShowMe, from 0 to 3.
struct LevelCase {
    const char* node;
    bool prefixed;
    bool shown[4];  // at levels Beginner, Expert, Guru and node debugging
};

// The level at which a row first shows follows the node's visibility. The NI node shows only at
// node debugging, while the NA node shows everywhere. A prefixed row shows only at node debugging.
TEST_F(FeatureTreeItemTest, RowsAreShownFromTheirLevel)
{
    const LevelCase cases[] = {
        {"Count", false, {true, true, true, true}},
        {"ExpertFeature", false, {false, true, true, true}},
        {"GuruFeature", false, {false, false, true, true}},
        {"Unimplemented", false, {false, false, false, true}},
        {"Unavailable", false, {true, true, true, true}},
        {"Count", true, {false, false, false, true}},
    };
    for (const LevelCase& c : cases) {
        TestModel::Row row;
        row.prefixed = c.prefixed;
        FeatureTreeINodeItem* item = hang(c.node, nullptr, row);
        for (int level = 0; level < 4; ++level) {
            EXPECT_EQ(item->ShowMe(level), c.shown[level]) << c.node << " at level " << level;
        }
        // Indexing `shown` by GenApi's Guru value picks its third entry, so the column 1
        // ShownAtGuru role must match ShowMe at Guru.
        EXPECT_EQ(item->data(1, FeatureTreeRole::ShownAtGuru), QVariant(c.shown[Guru])) << c.node;
    }
    // A row without a node hides at Guru but shows at Invisible, the node-debugging level. It
    // reports the undefined access mode and the visibility 99 that plain rows also answer.
    FeatureTreeINodeItem* orphan = model->hang(static_cast<INode*>(nullptr));
    EXPECT_FALSE(orphan->ShowMe(Guru));
    EXPECT_TRUE(orphan->ShowMe(Invisible));
    EXPECT_EQ(orphan->accessMode(), _UndefinedAccesMode);
    EXPECT_EQ(orphan->visibility(), 99);
    FeatureTreeItem* search = model->hangPlain(QStringLiteral("Search"), QStringLiteral("Search"));
    // A plain row set to Invisible shows only at that level.
    search->setVisibility(Invisible);
    EXPECT_FALSE(search->ShowMe(Guru));
    EXPECT_TRUE(search->ShowMe(Invisible));
}

// WriteOnly keeps the normal colour even though it cannot be read, while ReadOnly, Unavailable and
// the LUT register are grey. A prefixed row is grey even when its node is writable or a category.
TEST_F(FeatureTreeItemTest, WritableFeaturesAndCategoriesKeepTheNormalColour)
{
    const QBrush normal = QPalette().brush(QPalette::Active, QPalette::Text);
    const QBrush grey = QPalette().brush(QPalette::Disabled, QPalette::Text);
    struct {
        const char* node;
        bool prefixed;
        QBrush brush;
    } const cases[] = {
        {"Width", false, normal},      {"WriteOnly", false, normal},  {"ReadOnly", false, grey},
        {"Unavailable", false, grey},  {"ImageFormat", false, normal}, {"LUT", false, grey},
        {"Width", true, grey},         {"ImageFormat", true, grey},
    };
    for (const auto& c : cases) {
        TestModel::Row row;
        row.prefixed = c.prefixed;
        EXPECT_EQ(hang(c.node, nullptr, row)->data(0, Qt::ForegroundRole).value<QBrush>(), c.brush) << c.node;
    }
}

TEST_F(FeatureTreeItemTest, ToolTipsAreEscapedAndMarkMatches)
{
    // The display name and tool tip carry markup, which must come out as literal text.
    node("Count").SetDisplayName("<img src=x>");
    node("Count").SetToolTip("Counts <b>bold</b> & more");
    FeatureTreeINodeItem* count = hang("Count");
    SearchHighlighter highlighter;
    // The search text "img" matches part of the display name, and the match is marked with a
    // background colour in the HTML.
    highlighter.setText(QStringLiteral("img"));
    count->setHighlighter(&highlighter);

    const QString html = count->data(0, Qt::ToolTipRole).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("background-color"))) << html.toStdString();
    QTextDocument document;
    // QTextDocument renders the HTML; the angle brackets and the ampersand surviving into the
    // plain text show they were escaped rather than read as tags. The header is the display name
    // with the node's name in parentheses, then a line break and the tool tip.
    document.setHtml(html);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<img src=x> (Count)\nCounts <b>bold</b> & more"));

    // Without a highlighter the header is escaped all the same.
    count->setHighlighter(nullptr);
    // Without a highlighter the HTML has no marking, yet the rendered header still keeps the
    // literal markup.
    document.setHtml(count->data(0, Qt::ToolTipRole).toString());
    EXPECT_TRUE(document.toPlainText().startsWith(QStringLiteral("<img src=x> (Count)")));

    // Categories and nodes named like a root show no name in parentheses; no tip, no body.
    EXPECT_EQ(hang("ImageFormat")->data(0, Qt::ToolTipRole), QVariant("<nobr><b>ImageFormat</b></nobr>"));
    EXPECT_EQ(hang("DeviceROOTId")->data(0, Qt::ToolTipRole), QVariant("<nobr><b>DeviceROOTId</b></nobr>"));
    // Height has no display name of its own, so its name appears twice.
    EXPECT_EQ(hang("Height")->data(0, Qt::ToolTipRole), QVariant("<nobr><b>Height (Height)</b></nobr>"));
    // Column 1 has the row's own tool tip.
    EXPECT_EQ(count->data(1, Qt::ToolTipRole), QVariant(QString()));
}

TEST_F(FeatureTreeItemTest, EditedValuesAreWrittenToTheNode)
{
    FeatureTreeINodeItem* width = hang("Width");
    // 656 is 16 + 41 × 16, which lies on Width's step grid within 16 to 1280, so the write is
    // accepted.
    width->setData(1, QStringLiteral("656"), Qt::EditRole);
    EXPECT_EQ(node<CIntegerNode>("Width").GetValue(), 656);
    // Only column 1's edit role writes.
    width->setData(0, QStringLiteral("672"), Qt::EditRole);
    width->setData(1, QStringLiteral("672"), Qt::DisplayRole);
    EXPECT_EQ(node<CIntegerNode>("Width").GetValue(), 656);
    // GenApi's refusal reaches the caller.
    EXPECT_THROW(width->setData(1, QStringLiteral("650"), Qt::EditRole), GenICam::OutOfRangeException);

    // A float editor's value is written as a number; a text is taken with a warning.
    FeatureTreeINodeItem* exposure = hang("ExposureTime");
    // A double QVariant is written as a number; the text "2500" is converted and accepted as well.
    exposure->setData(1, 1500.0, Qt::EditRole);
    EXPECT_EQ(node<CFloatNode>("ExposureTime").GetValue(), 1500.0);
    exposure->setData(1, QStringLiteral("2500"), Qt::EditRole);
    EXPECT_EQ(node<CFloatNode>("ExposureTime").GetValue(), 2500.0);

    // A node that is not writable is left alone.
    FeatureTreeINodeItem* readOnly = hang("ReadOnlyLinear");
    // Counting writes shows that nothing was even attempted on the read-only node, rather than a
    // write that failed.
    const auto writes = node("ReadOnlyLinear").WriteCount();
    readOnly->setData(1, QStringLiteral("6"), Qt::EditRole);
    EXPECT_EQ(node("ReadOnlyLinear").WriteCount(), writes);

    // Texts are written as UTF-8 or Latin-1, as the node map was added.
    TestModel::Row utf8;
    utf8.utf8 = true;
    // A row hung with the utf8 option writes UTF-8, which takes two bytes for each of the two
    // non-ASCII letters; a default row writes Latin-1, one byte per letter.
    hang("DeviceUserID", nullptr, utf8)->setData(1, QStringLiteral("Gr\u00fc\u00dfe"), Qt::EditRole);
    // The literal is split before "e" because a \x escape would otherwise swallow the following
    // hex digit "e".
    EXPECT_EQ(node<CStringNode>("DeviceUserID").GetValue().str(), "Gr\xc3\xbc\xc3\x9f" "e");
    hang("DeviceUserID")->setData(1, QStringLiteral("Gr\u00fc\u00dfe"), Qt::EditRole);
    EXPECT_EQ(node<CStringNode>("DeviceUserID").GetValue().str(), "Gr\xfc\xdf" "e");

    // A command row executes its command.
    hang("Start")->setData(1, QStringLiteral("1"), Qt::EditRole);
    EXPECT_EQ(node<CCommandNode>("Start").ExecuteCount(), 1u);
}

TEST_F(FeatureTreeItemTest, AValuePushedOutOfRangeIsWrittenToTheNearestLimit)
{
    FeatureTreeINodeItem* bounded = hang("Bounded");
    FeatureTreeINodeItem* boundedFloat = hang("BoundedFloat");
    // The spies record each nodeUpdated emission from the two rows, together with its arguments.
    QSignalSpy integerUpdates(bounded, &FeatureTreeINodeItem::nodeUpdated);
    QSignalSpy floatUpdates(boundedFloat, &FeatureTreeINodeItem::nodeUpdated);

    // Lowering the max to 30, below Bounded's 50, makes the row's callback write 30. That write is
    // not reported.
    node<CIntegerNode>("BoundedMax").SetValue(30);
    EXPECT_EQ(node<CIntegerNode>("Bounded").GetValue(), 30);
    EXPECT_EQ(integerUpdates.count(), 0) << "the correcting pass reports nothing";
    // Raising the max back to 100 leaves 30 in range, and this callback is reported.
    node<CIntegerNode>("BoundedMax").SetValue(100);
    EXPECT_EQ(integerUpdates.count(), 1) << "a change inside the limits is reported";
    // The min 40 lies above the current 30, so the value is pushed up to 40, again without a
    // report.
    node<CIntegerNode>("BoundedMin").SetValue(40);
    EXPECT_EQ(node<CIntegerNode>("Bounded").GetValue(), 40);
    EXPECT_EQ(integerUpdates.count(), 1);
    node<CIntegerNode>("BoundedMin").SetValue(0);
    EXPECT_EQ(integerUpdates.count(), 2);
    // A direct write inside the limits is reported, which makes three reports in all.
    node<CIntegerNode>("Bounded").SetValue(20);
    ASSERT_EQ(integerUpdates.count(), 3);
    // The signal carries the row number and the item; the row is real because the write happened
    // on the GUI thread.
    EXPECT_EQ(integerUpdates.last().at(0).toInt(), bounded->row()) << "on the GUI thread the row comes along";
    EXPECT_EQ(integerUpdates.last().at(1).value<FeatureTreeINodeItem*>(), bounded);

    // The float works the same way: a max of 2.5 corrects 5.0 silently. Restoring the max is then
    // reported once, and the correction up to the min 3.5 is not.
    node<CFloatNode>("BoundedFloatMax").SetValue(2.5);
    EXPECT_EQ(node<CFloatNode>("BoundedFloat").GetValue(), 2.5);
    EXPECT_EQ(floatUpdates.count(), 0);
    node<CFloatNode>("BoundedFloatMax").SetValue(10.0);
    node<CFloatNode>("BoundedFloatMin").SetValue(3.5);
    EXPECT_EQ(node<CFloatNode>("BoundedFloat").GetValue(), 3.5);
    EXPECT_EQ(floatUpdates.count(), 1);

    // While node callbacks are off nothing is corrected and nothing reported.
    model->setNodeCallbacksEnabled(false);
    node<CIntegerNode>("BoundedMax").SetValue(10);
    EXPECT_EQ(node<CIntegerNode>("Bounded").GetValue(), 20);
    node<CIntegerNode>("Bounded").SetValue(5);
    EXPECT_EQ(integerUpdates.count(), 3);
    model->setNodeCallbacksEnabled(true);
    // Once callbacks are back on, a max of 4 below the current 5 is corrected again.
    node<CIntegerNode>("BoundedMax").SetValue(4);
    EXPECT_EQ(node<CIntegerNode>("Bounded").GetValue(), 4);
}

TEST_F(FeatureTreeItemTest, ARowOnAnotherThreadsChangeLeavesTheRowToTheGuiThread)
{
    FeatureTreeINodeItem* count = hang("Count");
    QSignalSpy updates(count, &FeatureTreeINodeItem::nodeUpdated);
    // QSignalSpy records emissions from any thread, so the one emission is already counted once
    // the writer has joined.
    std::thread writer([this] { node<CIntegerNode>("Count").SetValue(8); });
    writer.join();
    ASSERT_EQ(updates.count(), 1);
    // Off the GUI thread the row comes as -1, but the item pointer is still sent.
    EXPECT_EQ(updates.first().at(0).toInt(), -1);
    EXPECT_EQ(updates.first().at(1).value<FeatureTreeINodeItem*>(), count);
}

TEST_F(FeatureTreeItemTest, ChildrenAreMadeOnceWhenFirstCounted)
{
    // Nothing is made before the children are counted.
    {
        // A category row outside any model says it has children without fetching them, so the
        // counter stays at 0 after it is destroyed.
        FeatureTreeINodeItem alone(map->GetNode("Special"), model.get(), false, QStringLiteral("<pFeature>"),
                                   QStringLiteral("Device*Special"), nullptr, false, false);
        EXPECT_TRUE(alone.hasChildren());
    }
    EXPECT_EQ(model->fetches, 0);

    // Hung in the model, the tester walks it: each category's rows are made once.
    FeatureTreeINodeItem* special = hang("Special");
    // fetches counts every fetchChildren call, even those that return early, so the unreadable
    // category below Special counts too.
    EXPECT_EQ(model->fetches, 2);  // Special and the category below it
    // "Hidden" is listed but no feature.
    EXPECT_EQ(special->childCount(), 10);
    EXPECT_EQ(special->childCount(), 10);
    // A category that cannot be read has none, and is not asked again.
    FeatureTreeItem* unreadable = special->child(9);
    ASSERT_EQ(unreadable->name(), QStringLiteral("Device*Unreadable"));
    EXPECT_EQ(unreadable->childCount(), 0);
    EXPECT_EQ(model->fetches, 2);

    // A value feature without nodes it reads has none to make; elsewhere rows never do.
    FeatureTreeINodeItem* count = hang("Count");
    EXPECT_FALSE(count->hasChildren());
    EXPECT_EQ(count->childCount(), 0);
    TestModel::Row elsewhere;
    elsewhere.elsewhere = true;
    FeatureTreeINodeItem* repeated = hang("ImageFormat", nullptr, elsewhere);
    EXPECT_FALSE(repeated->hasChildren());
    EXPECT_EQ(repeated->childCount(), 0);
    // An enumeration reads its entries: it is asked.
    EXPECT_EQ(hang("PixelFormat")->childCount(), 0);
    EXPECT_EQ(model->fetches, 3);

    // At the node-debugging level a node with a pointer property has link rows.
    node("Count").AddProperty("pValue", "CountRegister");
    node("Height").AddProperty("p", "x");
    FeatureTreeINodeItem* height = hang("Height");
    // Visibility is set on the whole model, so both rows are asked at the Invisible level.
    model->setVisibility(Invisible);
    EXPECT_TRUE(count->hasChildren());
    EXPECT_FALSE(height->hasChildren());
}

TEST(FeatureTreeNodeMapKind, TheRootsUserDataNamesTheKind)
{
    // Kinds 0 to 9 index this table in order; each kind is stored in the map's root user data by
    // buildNodeMap.
    const char* const names[] = {"Invalid",       "GenICam", "TransportLayer",  "StreamGrabber", "Pemtra",
                                 "ImageFormatConverter", "Orlix",   "ExtensionPlugin", "InterfaceLayer", ""};
    // A bare model on the stack, with no fixture and no tester.
    TestModel model;
    for (intptr_t kind = 0; kind < 10; ++kind) {
        auto map = buildNodeMap(kind);
        FeatureTreeINodeItem* item = model.hang(*map, "Width");
        EXPECT_EQ(item->nodeMapKind(), QString::fromLatin1(names[kind])) << kind;
        // The rows are cleared while the map still exists, because it is destroyed at the end of
        // each loop pass.
        model.clear();
    }
    CNodeMapBuilder b;
    b.Integer("Lonely", 1);
    auto rootless = b.Build();
    // A map without a "Root" node has no kind, so its row answers an empty QString.
    EXPECT_EQ(model.hang(*rootless, "Lonely")->nodeMapKind(), QString());
    model.clear();
}

}  // namespace
}  // namespace feature_tree_test
