/*
 * Implements the combo box for enumeration nodes. setEditorData clears and refills the items from
 * the node's entries, filtered by access mode and by the level read through the stored pointer. It
 * then selects the current value by matching its symbolic against the Qt::UserRole data. showPopup
 * and eventFilter track the open list so that refreshes skip while it is shown, and the watch ends
 * when the list hides. Exceptions from reading the node become warnings through warnOnException.
 */
#include "EnumEditor.h"

#include "ExceptionReport.h"

#include <GenApi/AccessMode.h>
#include <GenApi/Interfaces.h>

#include <QApplication>
#include <QEvent>
#include <QStringList>

namespace {

// This is the fallback when no level pointer is given; static storage keeps the pointer valid for
// the editor's life.
const int guruLevel = GenApi::Guru;

bool isOffered(GenApi::INode& entry, int visibilityLevel)
{
    const GenApi::EAccessMode access = entry.GetAccessMode();
    // Any other access mode, such as NI or NA, leaves the entry out.
    const bool available = access == GenApi::WO || access == GenApi::RO || access == GenApi::RW;
    // A Beginner entry (0) is offered at every level, while a Guru entry (2) appears only at level
    // 2 or 3.
    return available && static_cast<int>(entry.GetVisibility()) <= visibilityLevel;
}

QString fromGenApi(const GenICam::gcstring& text)
{
    return QString::fromUtf8(text.c_str());
}

}  // namespace

EnumEditor::EnumEditor(QWidget* parent, const int* visibilityLevel)
    : QComboBox(parent), visibilityLevel_(visibilityLevel ? visibilityLevel : &guruLevel)
{
    setEditable(false);
    setStyleSheet(QStringLiteral(
        "margin-left:1px; margin-right:1px; margin-top:1px; margin-bottom:1px; padding-left: 4px;"));
    // activated is emitted only for the user's choice, not for setCurrentIndex in setEditorData,
    // so a refresh is not reported as a change.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] { noteUserChange(); });
}

EnumEditor::~EnumEditor()
{
    // QPointer becomes null if the popup was destroyed, so the filter is removed only from a live
    // widget.
    if (openPopup_) {
        openPopup_->removeEventFilter(this);
    }
}

void EnumEditor::showPopup()
{
    QComboBox::showPopup();
    // This is read after the base class has shown the list, so the active popup is the list just
    // opened. If there is none, no watch is set and refreshes go on.
    openPopup_ = QApplication::activePopupWidget();
    if (openPopup_) {
        openPopup_->installEventFilter(this);
    }
}

bool EnumEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (openPopup_ && watched == openPopup_ && event->type() == QEvent::Hide) {
        openPopup_->removeEventFilter(this);
        // Clearing the pointer at the first hide lets the next setEditorData rebuild the items.
        openPopup_ = nullptr;
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void EnumEditor::addItem(GenApi::INode* entry)
{
    // The cast gives null for a null pointer and for any node that is not an entry.
    auto* enumEntry = dynamic_cast<GenApi::IEnumEntry*>(entry);
    if (!enumEntry) {
        writeCritical("addItem", QStringLiteral("addItem: Tried to add item which is not an IEnumEntry"));
        return;
    }
    warnOnException(
        "addItem",
        [&] {
            // Matching in setEditorData is done on the symbolic stored here, not on the display
            // name.
            QComboBox::addItem(fromGenApi(entry->GetDisplayName()), QVariant(fromGenApi(enumEntry->GetSymbolic())));
        },
        [&] { return QString::asprintf("Failed to add item for node %s", entry->GetName().c_str()); });
}

void EnumEditor::setEditorData(GenApi::INode* pNode)
{
    if (openPopup_) {
        // While the list is open, the items and the selection are left as they are.
        return;
    }
    // The items are cleared before the type check, so a non-enumeration node leaves the combo
    // empty.
    clear();
    auto* enumeration = dynamic_cast<GenApi::IEnumeration*>(pNode);
    if (!enumeration) {
        writeWarning("setEditorData", QStringLiteral("setEditorData is called with non-enumeration node????"));
        return;
    }
    // The combo makes its first item current as it is added: without a value read, it would
    // show an entry the node does not hold.
    bool valueShown = false;
    warnOnException(
        "setEditorData",
        [&] {
            GenApi::NodeList_t entries;
            enumeration->GetEntries(entries);
            // The level is read once per refresh through the view-owned pointer.
            const int level = *visibilityLevel_;
            for (GenApi::INode* entry : entries) {
                if (entry && isOffered(*entry, level)) {
                    addItem(entry);
                }
            }
            if (GenApi::IsReadable(pNode)) {
                // ToString(false, false) reads without verifying and may use the node cache; the
                // result is the symbolic.
                const QString current = fromGenApi(enumeration->ToString(false, false));
                // The match is exact and case-sensitive. An entry filtered out above gives -1, and
                // setCurrentIndex(-1) then shows no selection.
                const int index = findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
                if (index < 0) {
                    // Laid out as a debug stream writes the pieces: one blank between them.
                    writeWarning("setEditorData",
                                 QStringList{QStringLiteral("setEditorData"), QStringLiteral(": "),
                                             fromGenApi(pNode->GetName()),
                                             QStringLiteral(". No entry in the combo box matches the current value "),
                                             current}
                                     .join(QLatin1Char(' ')));
                }
                setCurrentIndex(index);
                valueShown = true;
            }
            const bool writable = GenApi::IsWritable(pNode);
            // setEnabled is called only when the state actually changes.
            if (isEnabled() != writable) {
                setEnabled(writable);
            }
        },
        [&] {
            return QString::asprintf("!! Failed to retrieve entries for enumeration %s", pNode->GetName().c_str());
        });
    // This covers an unreadable node and an exception thrown before the value was read.
    if (!valueShown) {
        setCurrentIndex(-1);
    }
}

QVariant EnumEditor::editorData()
{
    const int index = currentIndex();
    // With no selection, the result is an invalid QVariant rather than the data of an item.
    return index < 0 ? QVariant() : itemData(index, Qt::UserRole);
}
