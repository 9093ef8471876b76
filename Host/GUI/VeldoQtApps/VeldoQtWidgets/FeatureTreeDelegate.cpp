/*
 * Paints and edits the rows of a feature tree view. The name column is drawn through a
 * QTextDocument, so that search matches marked by the highlighter can show inside the elided name;
 * value cells that carry an editor widget are drawn without their text. Editors are chosen by the
 * item's editor kind and by the GenApi interface its node really has. Sliders, the enum box, check
 * box, command button and float box emit commitData through emitCommitData as soon as they change,
 * and setModelData writes only values the user changed. The extension maps view indexes to tree
 * items; without it no feature editor is made.
 */
#include "FeatureTreeDelegate.h"

#include "AbstractItemEditor.h"
#include "CheckBoxEditor.h"
#include "EnumEditor.h"
#include "ExceptionReport.h"
#include "FeatureTreeINodeItem.h"
#include "FeatureTreeRoles.h"
#include "FloatEditor.h"
#include "FloatSliderEditor.h"
#include "IFeatureTreeModelExtension.h"
#include "IntEditor.h"
#include "IntSliderEditor.h"
#include "SearchHighlighter.h"
#include "ToolButtonEditor.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBrush>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace {

// Every row gets this height regardless of font or content, through sizeHint.
constexpr int rowHeight = 23;

bool hasEditorWidget(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // indexWidget returns any editor widget the view holds for the cell; a delegate used outside a
    // QAbstractItemView finds none.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view && view->indexWidget(index) != nullptr;
}

bool isSlider(GenApi::ERepresentation representation)
{
    // Linear and logarithmic representations get a slider; other representations get a plain
    // field.
    return representation == GenApi::Linear || representation == GenApi::Logarithmic;
}

QString coloured(const QString& colour, const QString& markup)
{
    return QStringLiteral("<span style='color:%1'>%2</span>").arg(colour, markup);
}

}  // namespace

// The pointers are stored as given: userLevel is handed to each enum editor, the extension maps
// indexes to items, and a null highlighter turns off the highlighted painting.
FeatureTreeDelegate::FeatureTreeDelegate(QObject* parent, IFeatureTreeModelExtension* extension, int* userLevel,
                                         SearchHighlighter* highlighter)
    : QStyledItemDelegate(parent), userLevel_(userLevel), extension_(extension), highlighter_(highlighter)
{
}

QString FeatureTreeDelegate::nameMarkup(const QModelIndex& index, const QFontMetrics& metrics, int textWidth) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // A missing or foreign value paints in a default brush's colour, black.
    const QString colour = foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color().name()
                                                           : QBrush().color().name();
    if (index.data(FeatureTreeRole::RichText).toBool()) {
        // The widget's own rows, which carry their mark-up.
        return coloured(colour, text);
    }
    if (index.data(FeatureTreeRole::Prefixed).toBool()) {
        return coloured(colour, metrics.elidedText(text, Qt::ElideRight, textWidth).toHtmlEscaped());
    }
    // The marks make the matches bold, and so wider: a pixel per character of each side.
    const int searchLength = highlighter_ ? highlighter_->textLength() : 0;
    // Example: a text width of 200 pixels and a search text of 5 characters elide the name to 190
    // pixels, which leaves room for the bold matches.
    const QString elided = metrics.elidedText(text, Qt::ElideRight, textWidth - 2 * searchLength);
    // The highlighter receives the elided text before any escaping and returns the markup; without
    // a highlighter the text is only escaped.
    return coloured(colour, highlighter_ ? highlighter_->highlight(elided) : elided.toHtmlEscaped());
}

void FeatureTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == 1 && hasEditorWidget(option, index)) {
        // The editor shows the value, or that there is none; the cell's text beneath it would
        // show beside a narrow editor such as a check box.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text.clear();
        // The view's own style is used when there is a widget, so the cell matches its neighbours.
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        return;
    }
    // The base class paints value cells without an editor, category rows, and every row when there
    // is no highlighter.
    if (index.column() != 0 || !highlighter_ || index.data(FeatureTreeRole::IsCategory).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);

    QTextDocument document;
    // The names are elided with the painter's font: the document must lay them out in it.
    document.setDefaultFont(painter->font());
    // The width of the text rectangle bounds the elision, so the markup fits the cell before the
    // document lays it out.
    document.setHtml(nameMarkup(index, painter->fontMetrics(), textRect.width()));

    // The style draws the background and the selection panel; the text is the document's.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, qobject_cast<QWidget*>(parent()));

    // save and restore keep the translation and the clip from reaching the next cell's painting.
    // The clip is set in the translated coordinates, so it starts at 0,0.
    painter->save();
    painter->translate(textRect.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), textRect.size()));
    // The text's colour comes from the span in the markup, not from the item's palette.
    document.documentLayout()->draw(painter, QAbstractTextDocumentLayout::PaintContext());
    painter->restore();
}

QSize FeatureTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width stays the base class's, taken from the content; only the height is fixed.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight);
    return size;
}

QWidget* FeatureTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    // editor is assigned only when createFeatureEditor returns, so a failure leaves the view with
    // no editor.
    warnOnException(
        "createEditor", [&] { editor = createFeatureEditor(parent, option, index); },
        [] { return QStringLiteral("Failed to create the editor of a feature"); });
    return editor;
}

QWidget* FeatureTreeDelegate::createFeatureEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    if (!index.isValid() || !extension_) {
        return nullptr;
    }
    // Only FeatureTreeINodeItem items carry a node; other items, and items whose node is null, get
    // no editor.
    auto* item = dynamic_cast<FeatureTreeINodeItem*>(extension_->itemFromIndex(index));
    GenApi::INode* node = item ? item->node() : nullptr;
    if (!node) {
        return nullptr;
    }
    const GenApi::EAccessMode access = item->accessMode();
    // A node that is neither readable nor writable, such as NA or NI, gets no editor; a read-only
    // node still gets one.
    if (!GenApi::IsReadable(access) && !GenApi::IsWritable(access)) {
        return nullptr;
    }

    // The kind picks the editor family and the node's real interface confirms it. An integer kind
    // on a node that is not IInteger yields no editor, whereas a float kind on a node that is not
    // IFloat falls back to the base class's editor.
    switch (item->editorKind()) {
    case EditorKind::IntegerField:
    case EditorKind::IntegerSlider: {
        auto* integer = dynamic_cast<GenApi::IInteger*>(node);
        if (!integer) {
            return nullptr;
        }
        // The representation, not the kind, decides between slider and field, so IntegerSlider and
        // IntegerField both end in this check.
        if (isSlider(integer->GetRepresentation())) {
            auto* editor = new IntSliderEditor(parent);
            // The slider commits on every value change, not only when the editing ends.
            connect(editor, &IntSliderEditor::valueChanged, this, &FeatureTreeDelegate::emitCommitData);
            return editor;
        }
        // Committed by the view when it ends the editing.
        return new IntEditor(parent);
    }
    case EditorKind::FloatField:
    case EditorKind::FloatSlider: {
        auto* number = dynamic_cast<GenApi::IFloat*>(node);
        if (!number) {
            return QStyledItemDelegate::createEditor(parent, option, index);
        }
        // FloatSliderEditor::suits decides from the node itself; both float editors commit on each
        // change of their box's value.
        if (FloatSliderEditor::suits(node)) {
            auto* editor = new FloatSliderEditor(parent);
            connect(editor, &FloatSliderEditor::boxValueChanged, this, &FeatureTreeDelegate::emitCommitData);
            return editor;
        }
        auto* editor = new FloatEditor(parent, number->GetRepresentation());
        connect(editor, &FloatEditor::boxValueChanged, this, &FeatureTreeDelegate::emitCommitData);
        return editor;
    }
    case EditorKind::Enumeration: {
        if (!dynamic_cast<GenApi::IEnumeration*>(node)) {
            return nullptr;
        }
        auto* editor = new EnumEditor(parent, userLevel_);
        // QOverload picks the int form of activated; the box commits when an entry is activated.
        connect(editor, QOverload<int>::of(&EnumEditor::activated), this, &FeatureTreeDelegate::emitCommitData);
        return editor;
    }
    case EditorKind::Boolean: {
        if (!dynamic_cast<GenApi::IBoolean*>(node)) {
            return nullptr;
        }
        auto* editor = new CheckBoxEditor(parent);
        // The check box and the command button commit at each click.
        connect(editor, &CheckBoxEditor::clicked, this, &FeatureTreeDelegate::emitCommitData);
        return editor;
    }
    case EditorKind::Command: {
        if (!dynamic_cast<GenApi::ICommand*>(node)) {
            return nullptr;
        }
        auto* editor = new ToolButtonEditor(parent);
        connect(editor, &ToolButtonEditor::clicked, this, &FeatureTreeDelegate::emitCommitData);
        return editor;
    }
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

void FeatureTreeDelegate::emitCommitData()
{
    // sender() is the editor whose signal arrived; commitData makes the view call setModelData for
    // that editor's index.
    emit commitData(qobject_cast<QWidget*>(sender()));
}

void FeatureTreeDelegate::destroyEditor(QWidget* editor, const QModelIndex&) const
{
    // The editor may be the sender of the signal being handled.
    editor->deleteLater();
}

void FeatureTreeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Only the value column is fed from nodes; the name column uses the base class.
    if (index.column() != 1) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    FeatureTreeItem* item = extension_ ? extension_->itemFromIndex(index) : nullptr;
    if (!item) {
        return;
    }
    auto* valueEditor = dynamic_cast<AbstractItemEditor*>(editor);
    auto* nodeItem = dynamic_cast<FeatureTreeINodeItem*>(item);
    // Feature editors read their value from the node directly, not from the model's EditRole data.
    if (valueEditor && nodeItem) {
        valueEditor->setEditorData(nodeItem->node());
        return;
    }
    // A refresh must not overwrite what the user is typing.
    if (!editor->hasFocus()) {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void FeatureTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The view commits an editor also when it merely loses the focus or goes away (a camera
    // lost under a ticked check box): only a value the user changed is written.
    auto* valueEditor = dynamic_cast<AbstractItemEditor*>(editor);
    if (index.column() == 1 && valueEditor) {
        if (valueEditor->takeUserChange()) {
            // The value goes through the model's setData under EditRole.
            model->setData(index, valueEditor->editorData(), Qt::EditRole);
        }
        return;
    }
    auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    // A line edit the user did not type into writes nothing; other editors fall through to the
    // base class, which writes their user property.
    if (lineEdit && !lineEdit->isModified()) {
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
