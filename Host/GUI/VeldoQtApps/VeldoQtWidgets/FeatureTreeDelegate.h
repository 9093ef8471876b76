// The item delegate of the feature tree view: it creates the value editor of a feature row
// from the row's editor kind and its node (a slider for Linear and Logarithmic numbers),
// moves values between editor and model, makes every row 23 pixels high, and paints the
// name column as rich text with the search matches marked. GUI thread only.
//
// Camera texts are painted as text: the name column escapes a display name before it
// becomes mark-up. Only the widget's own rich-text rows (the Search row, the favourites
// hint) carry mark-up of their own.
#pragma once

#include <QStyledItemDelegate>

class IFeatureTreeModelExtension;
class QFontMetrics;
class SearchHighlighter;

class FeatureTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // None of the three is owned. `userLevel` is the view's user level, read by the
    // enumeration editors at each refresh; without `highlighter` names are painted plainly.
    FeatureTreeDelegate(QObject* parent, IFeatureTreeModelExtension* extension, int* userLevel,
                        SearchHighlighter* highlighter);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The base size with a height of 23 pixels, whatever the font.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Null for rows without a feature, features that are not available (NI, NA) and nodes of
    // another interface than their kind expects; the base editor for strings and other kinds.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The HTML the name column of the row shows in a text rectangle `textWidth` pixels wide,
    // its text elided with `metrics`.
    QString nameMarkup(const QModelIndex& index, const QFontMetrics& metrics, int textWidth) const;

public slots:
    // Commits the editor that sent the signal.
    void emitCommitData();

private:
    QWidget* createFeatureEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    int* userLevel_;
    IFeatureTreeModelExtension* extension_;
    SearchHighlighter* highlighter_;
};
