// The feature tree's own data roles and the editor kinds of its rows.
#pragma once

#include <Qt>

namespace FeatureTreeRole {
enum : int {
    Name = Qt::UserRole + 1,             // column 0 of a node row: the node's name; else the row's name
    NodeToolTip = Qt::UserRole + 2,      // the node's own tool tip (column 0 of a node row)
    NodeDescription = Qt::UserRole + 3,  // the node's description (column 0 of a node row)
    DocuUrl = Qt::UserRole + 4,          // the node's documentation link (column 0 of a node row)
    IsCategory = Qt::UserRole + 5,       // the row is a category (or the Favorites row)
    Visibility = Qt::UserRole + 6,       // the level from which the row is shown (int)
    Identity = Qt::UserRole + 10,        // the node's address (column 0 of a node row); else a hash of the name
    Prefixed = Qt::UserRole + 11,        // a link row: column 0 shows its prefix before the text
    Spanned = Qt::UserRole + 12,         // column 0 spans both columns
    RichText = Qt::UserRole + 13,        // the shown text is HTML
    ShownAtGuru = Qt::UserRole + 14,     // the row is shown at user level Guru
    ItemName = Qt::UserRole + 32,        // the row's name, unique in the tree
};
}  // namespace FeatureTreeRole

// Which editor a row's value cell gets, from its node's type and representation.
namespace EditorKind {
enum : int {
    IntegerField = 0,   // integer, neither Linear nor Logarithmic: an editor only while editing
    IntegerSlider = 1,  // integer, Linear or Logarithmic
    FloatField = 2,     // float, neither Linear nor Logarithmic
    FloatSlider = 3,    // float, Linear or Logarithmic
    Enumeration = 4,
    Boolean = 5,
    String = 6,  // an editor only while editing
    Command = 7,
    Default = 10,  // categories, registers, plain rows, link rows shown elsewhere, rows without node
    Failed = 11,   // the node's type or representation could not be read
};
}  // namespace EditorKind
