/*
 * Backs each feature row with a GenApi node. setUpNode picks the editor kind and decides whether
 * the row's children must still be fetched. data serves the display, value, tool tip and node
 * roles, and setData writes an edited value back through SetValue or FromString. Value texts go
 * through readValue, which records whether the last read failed, so a failure is logged only when
 * a good read turns into a bad one. The node callback set up by the first constructor runs
 * onUpdateNode, which pulls out-of-range integers and floats back to a limit and otherwise emits
 * nodeUpdated. The destructor deregisters that callback before the children go.
 */
#include "FeatureTreeINodeItem.h"

#include "ExceptionReport.h"
#include "FeatureTreeRoles.h"
#include "IFeatureTreeModelExtension.h"
#include "SearchHighlighter.h"
#include "UnreadableValueText.h"

#include <GenApi/AccessMode.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <iterator>

using namespace GenApi;

namespace {

// Converts using the string's explicit size rather than stopping at a terminator; every node text
// the row shows is decoded as UTF-8 here.
QString fromGenApi(const GenICam::gcstring& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
}

// The message function given to warnOnException when a value text cannot be read.
QString nodeAccessFailure()
{
    return QStringLiteral("Exception fired when trying to access a node");
}

// setUpNode marks rows whose node has one of these interfaces as value features, whose children it
// does not count at construction.
bool isValueInterface(EInterfaceType type)
{
    switch (type) {
    case intfIInteger:
    case intfIBoolean:
    case intfICommand:
    case intfIFloat:
    case intfIString:
    case intfIRegister:
    case intfIEnumeration:
    case intfIEnumEntry:
        return true;
    default:
        return false;
    }
}

// Only these two representations get a slider editor; every other representation gets a plain
// field.
bool isLinearOrLogarithmic(ERepresentation representation)
{
    return representation == Linear || representation == Logarithmic;
}

// The kind a node map declares in the user data of its node "Root". It only names the
// translation context of the nodes' tool tips; the data layer numbers node-map kinds its own
// way, and the two numberings need not agree.
QString kindOfNodeMap(INodeMap* nodeMap)
{
    static const char* const kindNames[] = {"Invalid",  "GenICam",      "TransportLayer",
                                            "StreamGrabber", "Pemtra", "ImageFormatConverter",
                                            "Orlix",    "ExtensionPlugin", "InterfaceLayer"};
    // A missing map, a missing Root node or a Root without IUserData all give an empty kind.
    INode* root = nodeMap ? nodeMap->GetNode("Root") : nullptr;
    auto* userData = dynamic_cast<IUserData*>(root);
    if (!userData) {
        return QString();
    }
    // The user-data pointer carries the kind as an integer, not an address: a stored 2 gives
    // "TransportLayer", while 9 or -1 fall outside the nine names and give an empty string.
    const intptr_t kind = reinterpret_cast<intptr_t>(userData->GetUserData());
    if (kind < 0 || kind >= static_cast<intptr_t>(std::size(kindNames))) {
        return QString();
    }
    return QString::fromLatin1(kindNames[kind]);
}

// Corrects a value outside [min, max] to the nearest limit, setting `adjusting` before the
// write, whose callbacks then know to stay silent.
template <class Number, class Interface>
void pullIntoRange(Interface& number, bool& adjusting)
{
    const Number value = number.GetValue(false, false);
    const Number min = number.GetMin();
    const Number max = number.GetMax();
    // Example: with min 10 and max 100, a value of 120 is written back as 100 with verification
    // on, and adjusting becomes true; a value of 50 writes nothing and leaves adjusting false.
    if (value < min) {
        adjusting = true;
        number.SetValue(min, true);
    } else if (value > max) {
        adjusting = true;
        number.SetValue(max, true);
    }
}

}  // namespace

FeatureTreeINodeItem::FeatureTreeINodeItem(INode* node, IFeatureTreeModelExtension* model, bool prefixed,
                                           const QString& prefix, const QString& name, FeatureTreeItem* parent,
                                           bool elsewhere, bool utf8)
    : FeatureTreeItem(QString(), model, prefixed, prefix, name, parent, elsewhere),
      node_(node),
      value_(node),
      utf8_(utf8)
{
    // Runs before the display name is read, so the editor kind and the children state are set even
    // when reading the name fails.
    setUpNode();
    if (node) {
        // If GetDisplayName throws, the row keeps the empty text from the base constructor and
        // construction goes on after the warning.
        warnOnException(
            "FeatureTreeINodeItem", [&] { setText(fromGenApi(node->GetDisplayName())); },
            [] { return QStringLiteral("Failed to get node's display name"); });
    }
    // Last, so the callback never meets a row still being built.
    if (node && !elsewhere) {
        registerCallback();
    }
}

FeatureTreeINodeItem::FeatureTreeINodeItem(INode* node, const QString& text, IFeatureTreeModelExtension* model,
                                           bool prefixed, const QString& prefix, const QString& name,
                                           FeatureTreeItem* parent, bool elsewhere, bool utf8)
    : FeatureTreeItem(text, model, prefixed, prefix, name, parent, elsewhere), node_(node), value_(node), utf8_(utf8)
{
    // Unlike the first constructor, this one keeps the caller's text and registers no callback, so
    // callbackHandle_ stays 0 and the destructor deregisters nothing.
    setUpNode();
}

FeatureTreeINodeItem::~FeatureTreeINodeItem()
{
    // Deregistering waits for a callback running on another thread to end, so none can
    // reach this row afterwards.
    if (callbackHandle_ != 0 && node_.IsValid()) {
        warnOnException(
            "~FeatureTreeINodeItem", [&] { Deregister(callbackHandle_); },
            [] { return QStringLiteral("Failed to deregister the callback"); });
    }
    // The children go here while this row is still a FeatureTreeINodeItem; the base destructor's
    // own call then finds the list empty.
    deleteChildren();
}

void FeatureTreeINodeItem::setUpNode()
{
    INode* node = node_.get();
    // Rows that repeat a node shown elsewhere keep the Default editor kind set by the base
    // constructor.
    if (node && !isElsewhere()) {
        setEditorKind(editorType(node));
    }
    // Elsewhere rows count as already fetched, so childCount never asks the model for their
    // children; other rows start unfetched.
    setChildrenFetched(isElsewhere());
    if (!node) {
        return;
    }
    warnOnException(
        "FeatureTreeINodeItem",
        [&] {
            // A value node is fetched lazily only if it has reading children; with none, it is
            // marked fetched at once and childCount makes no model call.
            if (isValueInterface(node->GetPrincipalInterfaceType())) {
                // This also clears the fetched mark of an elsewhere row; childCount still skips
                // the model call for such a row.
                setChildrenFetched(false);
                setValueFeature(true);
                NodeList_t children;
                node->GetChildren(children, ctReadingChildren);
                if (children.empty()) {
                    setChildrenFetched(true);
                }
            }
            // Read for every node, value or not; if anything earlier in the lambda throws, the
            // kind stays empty.
            nodeMapKind_ = kindOfNodeMap(node->GetNodeMap());
        },
        [] { return QStringLiteral("Failed to read the node's type"); });
}

void FeatureTreeINodeItem::registerCallback()
{
    warnOnException(
        "FeatureTreeINodeItem",
        [&] { callbackHandle_ = Register(node_.get(), *this, &FeatureTreeINodeItem::onUpdateNode, cbPostInsideLock); },
        [] { return QStringLiteral("Failed to register callback"); });
}

int FeatureTreeINodeItem::editorType(INode* node)
{
    if (!node) {
        return EditorKind::Failed;
    }
    // Starts at Failed, so a throw inside the lambda, for example from GetRepresentation, returns
    // Failed rather than Default.
    int kind = EditorKind::Failed;
    warnOnException(
        "editorType",
        [&] {
            // The first interface that matches decides, in this order: integer, float,
            // enumeration, command, boolean, string.
            if (auto* integer = dynamic_cast<IInteger*>(node)) {
                kind = isLinearOrLogarithmic(integer->GetRepresentation()) ? EditorKind::IntegerSlider
                                                                           : EditorKind::IntegerField;
            } else if (auto* floating = dynamic_cast<IFloat*>(node)) {
                kind = isLinearOrLogarithmic(floating->GetRepresentation()) ? EditorKind::FloatSlider
                                                                            : EditorKind::FloatField;
            } else if (dynamic_cast<IEnumeration*>(node)) {
                kind = EditorKind::Enumeration;
            } else if (dynamic_cast<ICommand*>(node)) {
                kind = EditorKind::Command;
            } else if (dynamic_cast<IBoolean*>(node)) {
                kind = EditorKind::Boolean;
            } else if (dynamic_cast<IString*>(node)) {
                kind = EditorKind::String;
            } else {
                // Registers, categories and every other node type get Default, which the delegate
                // edits with the base editor.
                kind = EditorKind::Default;
            }
        },
        [node] { return QStringLiteral("Error getting editor type for node: '%1'").arg(fromGenApi(node->GetName())); });
    return kind;
}

void FeatureTreeINodeItem::onUpdateNode(INode* changed)
{
    // Callbacks for any node other than this row's are ignored, and so is a null node.
    if (changed != node_.get() || !changed) {
        return;
    }
    const IFeatureTreeModelExtension* owner = model();
    // With node callbacks switched off in the model, or while this row's own correcting write
    // runs, the pass does nothing: it neither clamps nor emits.
    if (!owner || !owner->nodeCallbacksEnabled() || adjusting_) {
        return;
    }
    warnOnException(
        "onUpdateNode",
        [&] {
            // Only a value that can be read can be found out of range.
            if (changed->GetAccessMode() != RW) {
                return;
            }
            // Only integers and floats are clamped; other value types go straight on to the
            // emission.
            if (auto* integer = dynamic_cast<IInteger*>(changed)) {
                pullIntoRange<int64_t>(*integer, adjusting_);
            } else if (auto* floating = dynamic_cast<IFloat*>(changed)) {
                pullIntoRange<double>(*floating, adjusting_);
            }
        },
        [changed] { return QStringLiteral("Failed to adjust a node: %1").arg(fromGenApi(changed->GetName())); });
    if (adjusting_) {
        // The correcting write fired the callbacks that report the change; this pass does not.
        adjusting_ = false;
        return;
    }
    // Another thread may be changing the tree: only the GUI thread looks the row up. The
    // emission is the last use of this row: a receiver on this thread may destroy it.
    const int rowNow = QThread::currentThread() == thread() ? row() : -1;
    emit nodeUpdated(rowNow, this);
}

int FeatureTreeINodeItem::childCount()
{
    if (!childrenFetched() && node_.IsValid()) {
        // Marked before the fetch, so a nested childCount call made while the model adds children
        // does not fetch a second time.
        setChildrenFetched(true);
        if (!isElsewhere() && model()) {
            model()->fetchChildren(this, isValueFeature());
        }
    }
    return childrenCount();
}

bool FeatureTreeINodeItem::isCategory() const
{
    return dynamic_cast<ICategory*>(node_.get()) != nullptr;
}

QVariant FeatureTreeINodeItem::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return displayText();
        case Qt::EditRole:
            return {};
        case Qt::ToolTipRole:
            return toolTipHtml();
        case FeatureTreeRole::Name:
            // These node roles go through requireNode and so throw once the node is gone;
            // findByData in the base catches that throw.
            return fromGenApi(requireNode().GetName());
        case FeatureTreeRole::NodeToolTip:
            return fromGenApi(requireNode().GetToolTip());
        case FeatureTreeRole::NodeDescription:
            return fromGenApi(requireNode().GetDescription());
        case FeatureTreeRole::DocuUrl:
            return fromGenApi(requireNode().GetDocuURL());
        case FeatureTreeRole::IsCategory:
        case FeatureTreeRole::Spanned:
            return dynamic_cast<ICategory*>(&requireNode()) != nullptr;
        case FeatureTreeRole::Visibility:
            return static_cast<int>(requireNode().GetVisibility());
        case FeatureTreeRole::Identity:
            // The node's address serves as the identity, so two rows on the same node give the
            // same value.
            return static_cast<qulonglong>(reinterpret_cast<quintptr>(&requireNode()));
        default:
            break;
        }
    } else if (column == 1) {
        if (role == Qt::DisplayRole) {
            // Display shows placeholders such as "<not available>", while the edit text is an
            // empty variant when the value cannot be read.
            return valueText();
        }
        if (role == Qt::EditRole) {
            return editText();
        }
    }
    // Every other role, ForegroundRole included, goes to the base, which calls the overridden
    // foreground.
    return FeatureTreeItem::data(column, role);
}

QString FeatureTreeINodeItem::displayText() const
{
    // A prefixed row shows the prefix and the text, with no unit, and never touches the node.
    if (isPrefixed()) {
        return QStringLiteral("%1 %2").arg(prefix(), text());
    }
    INode& node = requireNode();
    QString unit;
    // A float unit wins; the integer unit is read only when no float unit was found. Example: text
    // "Exposure" with unit "us" displays "Exposure [us]".
    if (auto* floating = dynamic_cast<IFloat*>(&node)) {
        unit = fromGenApi(floating->GetUnit());
    }
    if (unit.isEmpty()) {
        if (auto* integer = dynamic_cast<IInteger*>(&node)) {
            unit = fromGenApi(integer->GetUnit());
        }
    }
    return unit.isEmpty() ? text() : QStringLiteral("%1 [%2]").arg(text(), unit);
}

template <class Read>
void FeatureTreeINodeItem::readValue(Read read) const
{
    bool readOk = false;
    const auto attempt = [&] {
        read();
        readOk = true;
    };
    // While the value stays unreadable, further failures are swallowed without logging; only the
    // first failure after a good read goes through warnOnException to the log.
    if (valueUnreadable_) {
        try {
            attempt();
        } catch (...) {
            // Written when it became unreadable.
        }
    } else {
        warnOnException("data", attempt, nodeAccessFailure);
    }
    // Any successful read clears the flag, so the next failure is logged again.
    valueUnreadable_ = !readOk;
}

QString FeatureTreeINodeItem::valueText() const
{
    INode* node = node_.get();
    // A prefixed category reads no value and returns the same placeholder the base gives elsewhere
    // rows.
    if (isPrefixed() && isCategory()) {
        return tr("<already displayed elsewhere>");
    }
    // Categories, rows whose node is gone and nodes without IValue have no value text.
    if (!node || isCategory() || !value_.IsValid()) {
        return QString();
    }
    // If the read throws, this text stays, and readValue records the failure.
    QString text = unreadableValueText();
    readValue([&] {
        switch (node->GetAccessMode()) {
        case NI:
            text = tr("<not implemented>");
            break;
        case NA:
            text = tr("<not available>");
            break;
        case RO:
        case RW:
            text = fromGenApi(value_->ToString(false, false));
            break;
        // Write-only and undefined access modes show "<not readable>".
        default:
            text = tr("<not readable>");
            break;
        }
    });
    return text;
}

QVariant FeatureTreeINodeItem::editText() const
{
    INode* node = node_.get();
    // Unlike valueText, elsewhere rows give no edit text at all.
    if (isElsewhere() || !node || isCategory() || !value_.IsValid()) {
        return {};
    }
    QVariant text = unreadableValueText();
    readValue([&] {
        // Unreadable access gives an empty variant rather than a placeholder.
        text = IsReadable(node->GetAccessMode()) ? QVariant(fromGenApi(value_->ToString(false, false))) : QVariant();
    });
    return text;
}

QVariant FeatureTreeINodeItem::toolTipHtml() const
{
    QVariant toolTip;
    warnOnException(
        "data",
        [&] {
            INode& node = requireNode();
            const QString nodeName = fromGenApi(node.GetName());
            // The key is the node name plus "_Tooltip", looked up in the context named by
            // nodeMapKind_. For example, node "Gain" in a "GenICam" map looks up "Gain_Tooltip" in
            // context "GenICam". translate returns the key itself when no translation exists,
            // which is how the fallback below is detected.
            const QString key = QStringLiteral("%1_Tooltip").arg(nodeName);
            const QString translated =
                QCoreApplication::translate(nodeMapKind_.toLatin1().constData(), key.toLatin1().constData());
            // A translation is ours; the node's own tool tip comes from the camera and is text.
            const QString body = translated != key ? translated : fromGenApi(node.GetToolTip()).toHtmlEscaped();
            const bool category = isCategory();
            // Categories and nodes with "Root" in their name show only the display name; other
            // rows add the node name, for example "Exposure (ExposureTime)".
            const QString header = category || nodeName.contains(QStringLiteral("Root"), Qt::CaseInsensitive)
                                       ? text()
                                       : QStringLiteral("%1 (%2)").arg(text(), nodeName);
            // Category headers are only escaped, never highlighted; the highlighter's output goes
            // into the HTML without further escaping.
            const QString headerHtml =
                highlighter_ && !category ? highlighter_->highlight(header) : header.toHtmlEscaped();
            // Each line is wrapped in nobr, so the tool tip does not wrap it.
            QString html = QStringLiteral("<nobr><b>%1</b></nobr>").arg(headerHtml);
            if (!body.isEmpty()) {
                html += QStringLiteral("<br><nobr>%1</nobr>").arg(body);
            }
            toolTip = html;
        },
        [] { return QStringLiteral("Failed to get node's tooltip"); });
    // A throw anywhere above leaves the tool tip as an invalid variant.
    return toolTip;
}

void FeatureTreeINodeItem::setData(int column, const QVariant& value, int role)
{
    if (column != 1 || role != Qt::EditRole) {
        return;
    }
    IValue* valueInterface = value_.get();
    // Edits to rows whose node map is gone, or whose access is not writable, are dropped without a
    // warning.
    if (!valueInterface || !IsWritable(valueInterface->GetAccessMode())) {
        return;
    }
    const int kind = editorKind();
    if (kind == EditorKind::FloatField || kind == EditorKind::FloatSlider) {
        if (value.userType() != QMetaType::Double) {
            writeWarning("setData",
                         QStringLiteral("FeatureTreeItem::setData() float editor, but no double in variant()  "
                                        "(node name = %1 )")
                             .arg(text()));
        }
        if (auto* floating = dynamic_cast<IFloat*>(valueInterface)) {
            floating->SetValue(value.toDouble(), true);
            return;
        }
        // A float kind without an IFloat node falls through to the string write below.
        writeWarning("setData", QStringLiteral("Floateditor for node %1, but no GenApi float node??").arg(text()));
    }
    const QString textValue = value.toString();
    // The row's utf8_ flag, fixed at construction, picks UTF-8 or Latin-1 for the string sent to
    // FromString.
    const QByteArray encoded = utf8_ ? textValue.toUtf8() : textValue.toLatin1();
    valueInterface->FromString(GenICam::gcstring(encoded.constData(), static_cast<size_t>(encoded.size())), true);
}

bool FeatureTreeINodeItem::hasChildren() const
{
    INode* node = node_.get();
    if (!node || isElsewhere()) {
        return false;
    }
    if (model() && model()->visibility() == Invisible) {
        // Node debugging: a node with a pointer property has link rows.
        gcstring_vector names;
        node->GetPropertyNames(names);
        // Names longer than one character that start with 'p' count, such as "pValue"; a bare "p"
        // does not.
        return std::any_of(names.begin(), names.end(),
                           [](const GenICam::gcstring& name) { return name.size() > 1 && name.c_str()[0] == 'p'; });
    }
    // At every other level, only categories report children, even where setUpNode left a value
    // feature's children to be fetched.
    return dynamic_cast<ICategory*>(node) != nullptr;
}

bool FeatureTreeINodeItem::ShowMe(int level) const
{
    bool shown = false;
    warnOnException(
        "ShowMe",
        [&] {
            // Invisible is GenApi's highest level: every row shows there, NI and prefixed rows
            // included.
            if (level == Invisible) {
                shown = true;
            } else if (accessMode() == NI || isPrefixed()) {
                shown = false;
            } else {
                shown = level >= visibility();
            }
        },
        [] { return QStringLiteral("Exception fired when trying to determine whether item is visible"); });
    // If any read above throws, the row is hidden.
    return shown;
}

EAccessMode FeatureTreeINodeItem::accessMode() const
{
    INode* node = node_.get();
    // When the node is gone this gives _UndefinedAccesMode, for which IsReadable and IsWritable
    // are both false.
    return node ? node->GetAccessMode() : _UndefinedAccesMode;
}

int FeatureTreeINodeItem::visibility() const
{
    INode* node = node_.get();
    return node ? static_cast<int>(node->GetVisibility()) : static_cast<int>(_UndefinedVisibility);
}

Qt::ItemFlags FeatureTreeINodeItem::flags(int column) const
{
    // A row whose node map is gone is inert: not even selectable.
    if (!node_.IsValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = FeatureTreeItem::flags(column);
    const EAccessMode access = accessMode();
    const bool category = isCategory();
    // Writable rows not repeated elsewhere gain enabled in both columns and editable in column 1;
    // otherwise a category still gets column 0 enabled.
    if (IsWritable(access) && !isElsewhere()) {
        if (column == 0) {
            flags |= Qt::ItemIsEnabled;
        } else if (column == 1) {
            flags |= Qt::ItemIsEnabled | Qt::ItemIsEditable;
        }
    } else if (category && column == 0) {
        flags |= Qt::ItemIsEnabled;
    }
    if (IsReadable(access)) {
        if (column == 0) {
            // Readable rows allow dragging their name unless they are categories, overriding the
            // base's drag flag in both directions.
            flags.setFlag(Qt::ItemIsDragEnabled, !category);
        }
        if (isPrefixed() && category) {
            flags &= Qt::ItemIsEditable;
        }
    }
    return flags;
}

QVariant FeatureTreeINodeItem::foreground() const
{
    INode* node = node_.get();
    const int kind = editorKind();
    // A writable node with a real editor kind is drawn in the normal colour unless the row is
    // prefixed.
    if (node && !isElsewhere() && kind != EditorKind::Default && kind != EditorKind::Failed &&
        IsWritable(node->GetAccessMode())) {
        return isPrefixed() ? greyBrush() : normalBrush();
    }
    // Non-category nodes that fail the test above are greyed; categories and rows without a node
    // are normal unless prefixed.
    if (node && node->GetPrincipalInterfaceType() != intfICategory) {
        return greyBrush();
    }
    return isPrefixed() ? greyBrush() : normalBrush();
}
