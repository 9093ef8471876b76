/*
 * Stores a window's size and its position, either absolute or relative to a reference widget, in
 * QSettings. It restores them only where some screen would show more than the window's frame. The
 * wchar_t overloads wrap the same calls in a named group of a default QSettings. Restoring resizes
 * first, so the stored size takes part in the visibility test, and it moves the window only when
 * that test passes.
 */
#include "WidgetGeometry.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

const QString positionKey = QStringLiteral("pos");
const QString relativePositionKey = QStringLiteral("pos_r");
const QString sizeKey = QStringLiteral("size");

// The window without a margin of its frame (8 pixels, 16 at the title bar): a screen must
// show more than the frame for the window to count as visible there.
QRect visibleCore(const QPoint& position, const QSize& size)
{
    // A window at (100, 50) of 400 × 300 has a core from (108, 66) to (491, 341). A window
    // narrower than 17 or lower than 25 pixels has an invalid core.
    return QRect(QPoint(position.x() + 8, position.y() + 16),
                 QPoint(position.x() + size.width() - 9, position.y() + size.height() - 9));
}

bool isShownOnAnyScreen(const QRect& core)
{
    // An invalid core, which comes from a tiny size, counts as shown nowhere, so such a window is
    // never moved.
    if (!core.isValid()) {
        return false;
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        // availableGeometry leaves out areas reserved for panels, so a core that overlaps only
        // those does not count.
        if (core.intersects(screen->availableGeometry())) {
            return true;
        }
    }
    return false;
}

template <typename Operation>
bool inGroup(const wchar_t* group, QWidget* widget, Operation operation)
{
    // A null or empty group name, or a null widget, fails before any settings are opened.
    if (!group || !*group || !widget) {
        return false;
    }
    // A default QSettings uses the application's organization and application names.
    QSettings settings;
    settings.beginGroup(QString::fromWCharArray(group));
    const bool result = operation(&settings);
    settings.endGroup();
    return result;
}

}  // namespace

bool saveWidgetGeometry(QSettings* settings, QWidget* widget, QWidget* reference)
{
    if (!settings || !widget) {
        return false;
    }
    if (reference) {
        // The offset is stored rather than the position, so on restore the window lands beside
        // wherever the reference is then.
        settings->setValue(relativePositionKey, widget->pos() - reference->pos());
    } else {
        settings->setValue(positionKey, widget->pos());
    }
    settings->setValue(sizeKey, widget->size());
    return true;
}

bool restoreWidgetGeometry(QSettings* settings, QWidget* widget, QWidget* reference)
{
    if (!settings || !widget) {
        return false;
    }
    QPoint target;
    if (reference) {
        if (!settings->contains(relativePositionKey)) {
            return false;
        }
        target = reference->pos() + settings->value(relativePositionKey).toPoint();
    } else {
        if (!settings->contains(positionKey)) {
            return false;
        }
        target = settings->value(positionKey).toPoint();
    }
    // Without a stored size, the current size is used for the visibility test.
    QSize size = widget->size();
    if (settings->contains(sizeKey)) {
        size = settings->value(sizeKey).toSize();
        // The resize happens even when the move below is refused, so a false result can still have
        // changed the size.
        widget->resize(size);
    }
    if (!isShownOnAnyScreen(visibleCore(target, size))) {
        return false;
    }
    widget->move(target);
    return true;
}

bool saveWidgetGeometry(const wchar_t* group, QWidget* widget, QWidget* reference)
{
    return inGroup(group, widget,
                   [&](QSettings* settings) { return saveWidgetGeometry(settings, widget, reference); });
}

bool restoreWidgetGeometry(const wchar_t* group, QWidget* widget, QWidget* reference)
{
    return inGroup(group, widget,
                   [&](QSettings* settings) { return restoreWidgetGeometry(settings, widget, reference); });
}
