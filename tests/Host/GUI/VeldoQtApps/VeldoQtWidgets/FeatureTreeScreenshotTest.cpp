// Pictures of the rows as a plain tree view shows them (before the feature tree's own view
// and delegate exist), and of a node row's tool tip with a search match whose camera texts
// carry mark-up. Saved as feature-tree-rows.png and feature-tree-tooltip.png in
// $NIVRA_SCREENSHOT_DIR when set.
#include "FeatureTreeFixture.h"
#include "SearchHighlighter.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTreeView>

namespace feature_tree_test {
namespace {

void save(const QImage& picture, const QString& name)
{
    const QByteArray folder = qgetenv("NIVRA_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(folder)));
        EXPECT_TRUE(picture.save(QDir(QString::fromLocal8Bit(folder)).filePath(name)));
    }
}

using FeatureTreeScreenshot = FeatureTreeTest;

TEST_F(FeatureTreeScreenshot, ShowsRowsValuesAndToolTip)
{
    node<CIntegerNode>("Width").SetValue(1024);
    FeatureTreeINodeItem* root = model->hangNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"));
    QTreeView view;
    view.setModel(model.get());
    view.resize(560, 900);
    view.header()->resizeSection(0, 300);
    const QModelIndex rootIndex = model->createIndex(root, 0);
    view.setFirstColumnSpanned(0, QModelIndex(), true);
    view.expand(rootIndex);
    for (int i = 0; i < model->rowCount(rootIndex); ++i) {
        const QModelIndex category = model->index(i, 0, rootIndex);
        view.setFirstColumnSpanned(i, rootIndex, model->data(category, FeatureTreeRole::Spanned).toBool());
        view.expand(category);
    }
    view.show();
    const QImage rows = view.grab().toImage();
    ASSERT_FALSE(rows.isNull());
    save(rows, QStringLiteral("feature-tree-rows.png"));

    node("Count").SetDisplayName("<img src=x> Frame <b>counter</b>");
    node("Count").SetToolTip("Counts frames; <i>not</i> mark-up.");
    FeatureTreeINodeItem* count = hang("Count");
    SearchHighlighter highlighter;
    highlighter.setText(QStringLiteral("count"));
    count->setHighlighter(&highlighter);
    QLabel tip(count->data(0, Qt::ToolTipRole).toString());
    tip.setTextFormat(Qt::RichText);
    tip.setMargin(6);
    tip.adjustSize();
    tip.show();
    const QImage toolTip = tip.grab().toImage();
    ASSERT_FALSE(toolTip.isNull());
    save(toolTip, QStringLiteral("feature-tree-tooltip.png"));
}

}  // namespace
}  // namespace feature_tree_test
