// Marks the occurrences of the feature tree's search text in a display text as bold spans
// with the highlight colour of the settings ("FeatureTree/HighlightColor") and a text colour
// that reads on it: black on a light mark, white on a dark one. GUI thread only.
#pragma once

#include <QColor>
#include <QString>

class SearchHighlighter {
public:
    // Reads the colour from the settings and writes it back in "#rrggbb" form, so the key
    // always holds a valid colour afterwards.
    SearchHighlighter();

    void setText(const QString& text) { text_ = text; }
    const QString& text() const { return text_; }
    int textLength() const { return text_.length(); }
    const QColor& color() const { return color_; }

    // Takes plain text and returns HTML: the text escaped, every case-insensitive,
    // non-overlapping occurrence of the search text wrapped in a coloured bold span that
    // keeps the display text's own letter case.
    QString highlight(const QString& text) const;

private:
    QString text_;
    QColor color_;
};
