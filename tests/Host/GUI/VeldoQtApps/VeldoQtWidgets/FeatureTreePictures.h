// Pictures of the feature tree as a plain tree view shows it (the feature tree's own view
// and delegate come later), saved in $NIVRA_SCREENSHOT_DIR when set.
#pragma once

#include "FeatureTreeModel.h"
#include "FeatureTreeRoles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTreeView>

namespace feature_tree_test {

// Spans the rows that ask for it, below `parent` and the rows the view has expanded.
inline void applySpans(QTreeView& view, const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        view.setFirstColumnSpanned(row, parent, model.data(index, FeatureTreeRole::Spanned).toBool());
        if (view.isExpanded(index)) {
            applySpans(view, model, index);
        }
    }
}

inline void savePicture(QTreeView& view, const QString& name)
{
    view.show();
    const QImage picture = view.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(name)));
    }
}

}  // namespace feature_tree_test
