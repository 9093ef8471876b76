/*
 * A QLineEdit search field with two trailing actions: a disabled lens shown while the field is
 * empty, and a clear cross shown while it holds text. onTextChanged keeps their visibility in
 * step. paintEvent draws the hint on top of the base painting only while the cross is hidden,
 * placing it with hintRectangle, which is derived from the style's contents rectangle.
 */
#include "SearchEdit.h"

#include "FeatureTreeResources.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

SearchEdit::SearchEdit(QWidget* parent) : QLineEdit(parent), searchAction_(nullptr), clearAction_(nullptr)
{
    // Runs before the two icons below are loaded from the ":/veldoqtwidgets" resource paths.
    initFeatureTreeResources();
    connect(this, &QLineEdit::textChanged, this, &SearchEdit::onTextChanged);

    // The lens is decoration only: disabled, so a click on it does nothing.
    searchAction_ =
        addAction(QIcon(QStringLiteral(":/veldoqtwidgets/Resources/searchlens_16.png")), QLineEdit::TrailingPosition);
    searchAction_->setEnabled(false);
    searchAction_->setVisible(true);

    clearAction_ =
        addAction(QIcon(QStringLiteral(":/veldoqtwidgets/Resources/cross_16.png")), QLineEdit::TrailingPosition);
    // clear() emits textChanged with an empty text, which brings the lens back through
    // onTextChanged.
    connect(clearAction_, &QAction::triggered, this, &QLineEdit::clear);
    clearAction_->setVisible(false);

    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid gray; border-radius: 0px; }"));
}

QSize SearchEdit::sizeHint() const
{
    return QFontMetrics(font()).boundingRect(hintText_).size();
}

void SearchEdit::onTextChanged(const QString& text)
{
    searchAction_->setVisible(text.isEmpty());
    clearAction_->setVisible(!text.isEmpty());
}

QRect SearchEdit::contentsRectangle() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's own contents area for the current state, so frame and padding follow the active
    // style and the style sheet.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect SearchEdit::hintRectangle() const
{
    const QRect contents = contentsRectangle();
    const int frameWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int fontHeight = fontMetrics().height();
    const int left = contents.left() + 2 * frameWidth;
    // With a contents height of 20, a font height of 14 and a frame width of 1, top =
    // contents.top() + 7 / 2 - 1 = contents.top() + 2.
    const int top = contents.top() + (contents.height() - fontHeight + 1) / 2 - frameWidth;
    // The widget's height leaves room for the trailing icon.
    const int right = contents.right() - frameWidth - height();
    return QRect(left, top, right - left + 1, fontHeight);
}

void SearchEdit::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the hint is drawn over the empty field rather than under it.
    QLineEdit::paintEvent(event);
    // A visible cross means the field holds text, so the hint only shows while the field is empty.
    if (clearAction_->isVisible() || hintText_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inactive text colour gives the hint its grey.
    painter.setPen(palette().color(QPalette::Inactive, QPalette::Text));
    // ReplaceClip confines the hint to the contents, off the frame.
    painter.setClipRect(contentsRectangle(), Qt::ReplaceClip);
    painter.setFont(QApplication::font("QLineEdit"));
    painter.drawText(hintRectangle(), hintText_, QTextOption());
}

void SearchEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Makes the font the widget holds now its own, so a style sheet or a parent's font
        // cannot take it away again.
        setFont(font());
    }
}
