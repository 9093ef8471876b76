// A feature tree view over the node map of every kind of node (FeatureTreeFixture.h), with
// Qt's model tester on its proxy and helpers that find and expand rows by name.
#pragma once

#include "FavoritesData.h"
#include "FeatureTreeFixture.h"
#include "FeatureTreeView.h"
#include "IFeatureTreeModelExtension.h"

#include <QAbstractItemModelTester>

#include <initializer_list>
#include <memory>

namespace feature_tree_test {

class ViewTest : public NodeMapTest {
protected:
    ViewTest()
        : view(std::make_unique<FeatureTreeView>()),
          tester(watch(view->model())),
          model(dynamic_cast<IFeatureTreeModelExtension*>(view->model()))
    {
        view->resize(480, 900);
    }
    // The node map, a base, goes after the view, whose rows hold its nodes.
    ~ViewTest() override
    {
        tester.reset();
        view.reset();
    }

    // The favourites of role "Device", then the top-level rows and the node map as the widget
    // adds them.
    void fill(std::initializer_list<const char*> favorites = {})
    {
        for (const char* name : favorites) {
            FavoritesData::instance().append({name, QString::fromLatin1(name), QStringLiteral("Device")});
        }
        model->createTopLevelItems();
        model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    }
    // The row of that internal name ("Device*Width", "Fav*Device*Width").
    QModelIndex row(const QString& name, int column = 0) const { return model->indexFromName(name, nullptr, column); }
    QModelIndex feature(const char* name, int column = 0) const
    {
        return row(QStringLiteral("Device*") + QLatin1String(name), column);
    }
    QModelIndex favorite(const char* name, int column = 0) const
    {
        return row(QStringLiteral("Fav*Device*") + QLatin1String(name), column);
    }
    // Expands the rows, each found after its parent was expanded, as the user would.
    void expand(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const QModelIndex index = row(QString::fromLatin1(name));
            ASSERT_TRUE(index.isValid()) << name;
            view->expand(index);
        }
    }
    bool hidden(const QModelIndex& index) const { return view->isRowHidden(index.row(), index.parent()); }
    bool hasEditor(const QModelIndex& index) const { return view->indexWidget(index.siblingAtColumn(1)) != nullptr; }

    std::unique_ptr<FeatureTreeView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
    IFeatureTreeModelExtension* model;
};

}  // namespace feature_tree_test
