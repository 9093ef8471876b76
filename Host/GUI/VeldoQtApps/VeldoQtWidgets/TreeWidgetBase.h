// A widget around a tree view that can save the widths of the tree's header sections as a
// few bytes and restore them, with room for subclasses to add their own state.
//
// Bytes, in QDataStream's default form: the caller's layout version (32 bit), the number of
// header sections N (32 bit), the N section sizes in section order (32 bit each), then what
// saveExtraState writes.
#pragma once

#include <QByteArray>
#include <QWidget>

class QDataStream;
class QTreeView;

class TreeWidgetBase : public QWidget {
    Q_OBJECT

public:
    explicit TreeWidgetBase(QWidget* parent = nullptr);

    virtual QTreeView* treeView() const = 0;

    // Empty without a tree view.
    QByteArray saveTreeHeaderState(int version) const;
    // False, changing nothing, for empty or damaged bytes, another version or another
    // number of sections. The last section keeps its width: the header stretches it.
    bool restoreTreeHeaderState(const QByteArray& state, int version);

protected:
    virtual void saveExtraState(QDataStream& stream) const;
    virtual void restoreExtraState(QDataStream& stream);
};
