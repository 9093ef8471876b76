/*
 * Binds a frameless line edit to one GenICam node in both directions. The constructor fills the
 * edit from the node, editingFinished writes the text back through updateNode, and the helper's
 * nodeUpdated signal refreshes the edit through updateWidget. Both directions go through the node
 * only when it is an IValue, and both convert through Latin-1. A failed read goes to
 * warnOnException; a failed write becomes a critical message to the user.
 */
#include "StringControl.h"

#include "ExceptionReport.h"
#include "errorhandling.h"

#include <GenApi/AccessMode.h>
#include <GenICam/GCException.h>

#include <exception>

StringControl::StringControl(GenApi::INode* pNode, QWidget* parent) : QLineEdit(parent), helper_(pNode)
{
    node_ = pNode;
    setFrame(false);
    updateWidget();
    // setText leaves the cursor at the end, so without this a long text would show its tail
    // instead of its start.
    setCursorPosition(0);
    connect(this, &QLineEdit::editingFinished, this, &StringControl::updateNode);
    connect(&helper_, &ControlHelper::nodeUpdated, this, &StringControl::updateWidget);
}

void StringControl::updateWidget()
{
    warnOnException(
        "updateWidget",
        [&] {
            auto* value = dynamic_cast<GenApi::IValue*>(node_.get());
            if (!value) {
                return;
            }
            // Latin-1 both ways, so that any bytes the node holds come back unchanged.
            setText(QString::fromLatin1(value->ToString(false, false).c_str()));
            // This is re-evaluated at every refresh, so the edit follows the node's access mode as
            // it changes.
            setReadOnly(!GenApi::IsWritable(value));
        },
        [] { return QStringLiteral("Failed to update string control widget"); });
}

void StringControl::updateNode()
{
    try {
        auto* value = dynamic_cast<GenApi::IValue*>(node_.get());
        // A node that is not writable is skipped without any message.
        if (value && GenApi::IsWritable(value)) {
            const QByteArray bytes = text().toLatin1();
            // The explicit length keeps bytes after an embedded NUL. The second argument, true,
            // asks FromString to verify the value.
            value->FromString(GenICam::gcstring(bytes.constData(), static_cast<size_t>(bytes.size())), true);
        }
    } catch (const GenICam::GenericException& exception) {
        showGenICamExceptionMessage(QStringLiteral("updateNode"), exception, tr("Failed to set value"), this);
    } catch (const std::exception& exception) {
        showStdExceptionMessage(QStringLiteral("updateNode"), exception, tr("Failed to set value"), this);
    } catch (...) {
        showUnexpectedExceptionMessage(QStringLiteral("updateNode"), tr("Failed to set value"), this);
    }
}
