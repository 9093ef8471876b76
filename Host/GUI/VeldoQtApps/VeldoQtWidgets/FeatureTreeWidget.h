// The feature tree as the viewer shows it: the tree view with a search field above it and,
// below it, the user-level selector, the "Show Unavailable Favorites" and "Polling" check
// boxes and a refresh button; shortcuts and a context menu manage the favourites. It adds
// node maps to the tree (after their filter file), re-emits the current feature, copies the
// visible tree as text and reports search results. It reaches the model only through the
// view's model (the proxy) as IFeatureTreeModelExtension. GUI thread only.
//
// The check boxes only report a click (pollingStateChanged, viewAllFavoritesStateChanged);
// the owner decides whether to apply it.
#pragma once

#include "TreeWidgetBase.h"

#include <GenApi/Types.h>

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class FeatureTreeItem;
class FeatureTreeProxyModel;
class FeatureTreeView;
class IFeatureTreeModelExtension;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class SearchEdit;

namespace GenApi {
class INode;
class INodeMap;
}  // namespace GenApi

class FeatureTreeWidget : public TreeWidgetBase {
    Q_OBJECT

public:
    // `level` is the initial user level (0 Beginner to 3 Debug); without `nodeDebug` the
    // selector offers no "Debug". The extra actions, each optional and owned by the caller,
    // join the widget's actions and the end of its context menu.
    FeatureTreeWidget(const QString& name, QWidget* parent, unsigned int level, bool nodeDebug,
                      QAction* extraAction1 = nullptr, QAction* extraAction2 = nullptr);
    ~FeatureTreeWidget() override;

    QSize sizeHint() const override;
    QTreeView* treeView() const override;
    virtual FeatureTreeView* featureTreeView() const;

    // Level to view and model; the selector shows levels 1 to 3 as themselves and any other
    // as "Beginner" (with three entries, 3 selects none). Emits nothing.
    void setVisibility(int level);
    bool isPolling() const;
    bool viewAllFavorites() const;
    // Wait cursor while every node of every node map is invalidated.
    void refresh();
    void setNodeCallbacksEnabled(bool enabled);
    void disableNodeAccess();
    // The camera name of documentation links.
    void setHelpCameraName(const QString& name) { helpCameraName_ = name; }
    // The node of the current row when that is a feature row, else null.
    GenApi::INode* currentNode() const;
    FeatureTreeItem* currentItem() const;
    bool isCurrentFavorite() const;
    QModelIndex currentIndex() const;
    // The row under the global position is the current row.
    bool isCurrentIndexAt(const QPoint& globalPos) const;
    IFeatureTreeModelExtension* extension() const;
    void expandTopLevel();
    // Filters every row again for the level and the search text.
    void reapplyFilter();

    SearchEdit* searchEdit() const { return filterEdit_; }
    QComboBox* levelComboBox() const { return comboBox_; }

signals:
    void visibilityChanged(GenApi::EVisibility level);
    void onCurrentChanged(GenApi::INode* pCurrentNode);
    // The description of the current row, when it has one.
    void onNewText(const QString& str);
    void pollingStateChanged(bool polling);
    void viewAllFavoritesStateChanged(bool viewAll);
    // Matches of a search: all of them, and those that only a higher user level shows.
    void filterMatchesChanged(int total, int hidden);

public slots:
    void setPolling(bool Polling);
    void setViewAllFavorites(bool viewAllFavorites);
    void setMonitorMode(bool bMonitorMode);
    // Applies the node map's filter file, then adds it to the tree as the top-level row
    // `rootName`; its rows are named after `roleName`.
    void addNodeMap(GenApi::INodeMap* pNodeMap, QString rootName, QString roleName, bool isUtf8);
    // The rows the tree shows now (collapsed ones too), one per line: indented by two blanks
    // per level, the name padded to end at column 40, a tab and the value.
    void copyToClipboard();
    void clear();
    void expandTree();

protected slots:
    void onCurrentChanged(const QModelIndex& current);
    void contextualMenu(const QPoint& point);
    void onFilterTextChanged(const QString& newText);

private slots:
    void onVisibilityChanged(int index);
    void on_resetButton_clicked();
    void on_checkBoxPolling_clicked();
    void on_checkBoxViewAllFavorites_clicked();
    void AddToFavourites_triggered();
    void ViewHelp_triggered();
    void FavouriteMoveUp_triggered();
    void FavouriteMoveDown_triggered();
    void FavouriteRemove_triggered();
    void TogglePolling_triggered();

protected:
    bool event(QEvent* event) override;
    // Escape twice in a row, in any feature tree widget, empties the search.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupForm();
    void createActions(QAction* extraAction1, QAction* extraAction2);
    void createShortcuts();
    FeatureTreeProxyModel* proxy() const;
    void applyLevel(int level);
    void updateActions(const QModelIndex& current);
    void saveExpansionState();
    void restoreExpansionState();
    void showSearchResults(const QString& text);

    QList<quint64> expandedRows_;
    QVariant savedCurrentRow_;

    SearchEdit* filterEdit_ = nullptr;
    FeatureTreeView* treeView_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* comboBox_ = nullptr;
    QCheckBox* checkBoxViewAllFavorites_ = nullptr;
    QCheckBox* checkBoxPolling_ = nullptr;
    QToolButton* resetButton_ = nullptr;

    QAction* addAction_ = nullptr;
    QAction* extraAction1_ = nullptr;
    QAction* extraAction2_ = nullptr;
    QAction* moveUpAction_ = nullptr;
    QAction* moveDownAction_ = nullptr;
    QAction* removeAction_ = nullptr;
    QAction* pollingAction_ = nullptr;

    QString name_;
    bool firstSearch_ = true;
    QString filterText_;
    QString helpCameraName_;
};
