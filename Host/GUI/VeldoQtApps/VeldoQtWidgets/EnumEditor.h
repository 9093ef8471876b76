// The value editor of enumeration nodes: a combo box of the entries the user may choose,
// those that are available (WO, RO or RW) and visible at the tree's user level, shown by
// display name and carrying their symbolic names. Picking an entry emits activated(int),
// which the delegate commits at once; editorData() is the picked symbolic.
//
// While the list is open, refreshes leave it alone, so the entries do not change under the
// user's pointer; the first refresh after it closes rebuilds it.
#pragma once

#include "AbstractItemEditor.h"

#include <QComboBox>
#include <QPointer>

class EnumEditor : public QComboBox, public AbstractItemEditor {
    Q_OBJECT

public:
    // `visibilityLevel` is the tree view's current user level (0 Beginner, 1 Expert, 2 Guru,
    // 3 Invisible), owned by the view and read at each refresh; null means Guru.
    EnumEditor(QWidget* parent, const int* visibilityLevel);
    ~EnumEditor() override;
    EnumEditor(const EnumEditor&) = delete;
    EnumEditor& operator=(const EnumEditor&) = delete;

    using QComboBox::addItem;
    // Appends one item for an enumeration entry: its display name, its symbolic as
    // Qt::UserRole data. Anything else gives a critical message and no item.
    void addItem(GenApi::INode* entry);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showPopup() override;

    // Rebuilds the entries and selects the node's current one; when that entry is not
    // offered (not available, or above the user level) nothing is selected and a warning
    // is written, and so when the value cannot be read. Enabled exactly when the node is
    // writable.
    void setEditorData(GenApi::INode* pNode) override;
    // The selected symbolic as a QString; invalid when nothing is selected.
    QVariant editorData() override;

private:
    QPointer<QObject> openPopup_;
    const int* visibilityLevel_;
};
