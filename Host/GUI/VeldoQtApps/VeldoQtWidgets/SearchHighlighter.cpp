#include "SearchHighlighter.h"

#include <QSettings>

namespace {

const QString settingsGroup = QStringLiteral("FeatureTree");
const QString colorKey = QStringLiteral("HighlightColor");
const QString defaultColorName = QStringLiteral("#ffff50");

// The row's own text colour may be anything (white in the viewer's dark palette, unreadable on
// the default yellow), so a match takes black on a light mark and white on a dark one.
QColor textColorOn(const QColor& mark)
{
    constexpr int lightFromGray = 128;
    return qGray(mark.rgb()) >= lightFromGray ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

SearchHighlighter::SearchHighlighter()
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    color_ = QColor(settings.value(colorKey, defaultColorName).toString());
    if (!color_.isValid()) {
        color_ = QColor(defaultColorName);
    }
    settings.setValue(colorKey, color_.name());
    settings.endGroup();
}

QString SearchHighlighter::highlight(const QString& text) const
{
    if (text_.isEmpty()) {
        return text.toHtmlEscaped();
    }
    const QString opening = QStringLiteral("<span style='background-color: %1; color: %2; font-weight:bold'>")
                                .arg(color_.name(), textColorOn(color_).name());
    const QString closing = QStringLiteral("</span>");

    // Matches are found in the plain text, so neither the escapes nor the marks are searched.
    QString result;
    int position = 0;
    for (int found = text.indexOf(text_, 0, Qt::CaseInsensitive); found >= 0;
         found = text.indexOf(text_, position, Qt::CaseInsensitive)) {
        result += text.mid(position, found - position).toHtmlEscaped();
        result += opening;
        result += text.mid(found, text_.length()).toHtmlEscaped();
        result += closing;
        position = found + text_.length();
    }
    result += text.mid(position).toHtmlEscaped();
    return result;
}
