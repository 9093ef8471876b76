/*
 * Saves the header section widths of a subclass's tree view as bytes, followed by whatever the
 * subclass writes in saveExtraState, and restores them the same way through restoreExtraState.
 * Both hooks do nothing here. The version, the count and every size are read and checked before
 * any width is applied, so a rejected state leaves the header unchanged.
 */
#include "TreeWidgetBase.h"

#include <QDataStream>
#include <QHeaderView>
#include <QIODevice>
#include <QTreeView>

#include <vector>

TreeWidgetBase::TreeWidgetBase(QWidget* parent) : QWidget(parent) {}

QByteArray TreeWidgetBase::saveTreeHeaderState(int version) const
{
    QTreeView* tree = treeView();
    if (tree == nullptr) {
        return {};
    }
    QHeaderView* header = tree->header();
    QByteArray state;
    QDataStream stream(&state, QIODevice::WriteOnly);
    const qint32 count = header->count();
    // The version and count come first, so restore can reject another layout before reading any
    // size. For 3 sections the header part is 5 × 4 bytes.
    stream << qint32(version) << count;
    for (int section = 0; section < count; ++section) {
        stream << qint32(header->sectionSize(section));
    }
    saveExtraState(stream);
    return state;
}

bool TreeWidgetBase::restoreTreeHeaderState(const QByteArray& state, int version)
{
    QTreeView* tree = treeView();
    if (state.isEmpty() || tree == nullptr) {
        return false;
    }
    QHeaderView* header = tree->header();
    QDataStream stream(state);
    qint32 storedVersion = 0;
    qint32 count = 0;
    stream >> storedVersion >> count;
    if (stream.status() != QDataStream::Ok || storedVersion != version || count != header->count()) {
        return false;
    }
    // The vector is allocated only after the count has matched the header's, so a damaged count
    // cannot request a huge vector.
    std::vector<qint32> sizes(static_cast<size_t>(count));
    for (qint32& size : sizes) {
        stream >> size;
    }
    // A short stream sets ReadPastEnd, so truncated bytes fail here, before any width changes.
    if (stream.status() != QDataStream::Ok) {
        return false;
    }
    // The condition section + 1 < count skips the last section; with 3 sections only sections 0
    // and 1 are resized.
    for (int section = 0; section + 1 < count; ++section) {
        header->resizeSection(section, sizes[static_cast<size_t>(section)]);
    }
    restoreExtraState(stream);
    return true;
}

void TreeWidgetBase::saveExtraState(QDataStream&) const {}

void TreeWidgetBase::restoreExtraState(QDataStream&) {}
