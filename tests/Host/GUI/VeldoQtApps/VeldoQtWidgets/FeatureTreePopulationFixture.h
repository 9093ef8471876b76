// The feature tree model as the widget uses it, filled by its own population: a node map of
// every kind of node (FeatureTreeFixture.h) and a model watched by Qt's model tester with
// fatal failures. Helpers read rows by their names.
#pragma once

#include "FavoritesData.h"
#include "FeatureTreeFixture.h"

#include <QStringList>

#include <initializer_list>

namespace feature_tree_test {

class PopulationTest : public ModelTest<FeatureTreeModel> {
protected:
    FeatureTreeItem* item(const QModelIndex& index) const { return model->itemFromIndex(index); }
    // The names of the rows below `parent`, made on the way as a view would.
    QStringList rowNames(const QModelIndex& parent = QModelIndex()) const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            names << item(model->index(row, 0, parent))->name();
        }
        return names;
    }
    // The row named `name` directly below `parent`; invalid when there is none.
    QModelIndex child(const QModelIndex& parent, const QString& name) const
    {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (item(index)->name() == name) {
                return index;
            }
        }
        return {};
    }
    QModelIndex topLevel(const QString& name) const { return child(QModelIndex(), name); }

    static void addFavorites(std::initializer_list<FavoriteEntry> entries)
    {
        for (const FavoriteEntry& entry : entries) {
            ASSERT_TRUE(FavoritesData::instance().append(entry));
        }
    }
};

}  // namespace feature_tree_test
