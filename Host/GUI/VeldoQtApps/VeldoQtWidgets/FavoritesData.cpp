/*
 * Keeps the process's favourite features as an ordered list of heap-held entries, changed through
 * insert, remove and move and mirrored into a QSettings group by load and save. insert, remove,
 * move, load and a changed view-all flag report through notifyDataUpdated. notifyDataUpdated emits
 * dataUpdated() at once or, while updates are suspended, marks one pending emission that
 * setUpdatesSuspended(false) sends. The expanded flag has its own signal, emitted directly and
 * never held back. Views are wired to both signals by attachView, and detachView first saves the
 * list to the group given to initialize or setGroup.
 */
#include "FavoritesData.h"

#include <QSettings>

#include <algorithm>

namespace {

// Written under "Version" by each save.
const int storedFormatVersion = 3;
const QString versionKey = QStringLiteral("Version");
const QString countKey = QStringLiteral("NumberOfEntries");
const QString viewAllKey = QStringLiteral("ViewAll");
const QString expandedKey = QStringLiteral("Expanded");
// A stored entry is "feature*display*role".
const QChar fieldSeparator = QLatin1Char('*');

// Entries are stored under their zero-based position, "0", "1" and so on, beside the count key, so
// the order of the keys is the order of the list: entryKey(2) gives "2".
QString entryKey(int position)
{
    return QString::number(position);
}

// The stored value must split back into exactly three non-empty parts, so a display name
// never contributes a separator or an empty part: both become a blank.
QString storedDisplayName(const QString& displayName)
{
    if (displayName.isEmpty()) {
        return QStringLiteral(" ");
    }
    QString text = displayName;
    text.replace(fieldSeparator, QLatin1Char(' '));
    return text;
}

// The feature name is read as Latin-1 bytes, and the display name is cleaned by storedDisplayName
// before the three fields are joined with the separator.
QString storedEntry(const FavoriteEntry& entry)
{
    return QStringLiteral("%1*%2*%3")
        .arg(QString::fromLatin1(entry.featureName.c_str()), storedDisplayName(entry.displayName),
             entry.roleName);
}

}  // namespace

FavoritesData::FavoritesData(QObject* parent) : QObject(parent) {}

FavoritesData::~FavoritesData() = default;

// A function-local static: it is built on the first call and destroyed at program exit, and its
// constructor is given no parent.
FavoritesData& FavoritesData::instance()
{
    static FavoritesData store;
    return store;
}

const FavoriteEntry* FavoritesData::entryAt(int index) const
{
    return isValidIndex(index) ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

FavoriteEntry* FavoritesData::entry(int index)
{
    return isValidIndex(index) ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

// A linear search comparing feature and role names through denotesSameFavorite, so a copy carrying
// another display name still matches.
int FavoritesData::indexOf(const FavoriteEntry& entry) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
        [&entry](const std::unique_ptr<FavoriteEntry>& held) { return held->denotesSameFavorite(entry); });
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

// With 3 entries, position -1 becomes 2 (before the last entry), -3 becomes 0 and -4 is refused;
// count() itself appends. A refused insert emits nothing.
bool FavoritesData::insert(int position, const FavoriteEntry& entry)
{
    const int n = count();
    if (position < 0) {
        position += n;
        if (position < 0) {
            return false;
        }
    }
    if (position > n || entry.featureName.empty() || indexOf(entry) >= 0) {
        return false;
    }
    // The entry is copied into a new heap object; pointers to the other entries stay valid.
    entries_.insert(entries_.begin() + position, std::make_unique<FavoriteEntry>(entry));
    notifyDataUpdated();
    return true;
}

bool FavoritesData::remove(int index, FavoriteEntry* removed)
{
    if (!isValidIndex(index)) {
        return false;
    }
    const auto held = entries_.begin() + index;
    // The copy into `removed` is made before erase destroys the held entry.
    if (removed) {
        *removed = **held;
    }
    entries_.erase(held);
    notifyDataUpdated();
    return true;
}

bool FavoritesData::move(int from, int to)
{
    if (!isValidIndex(from) || to < 0) {
        return false;
    }
    // `to` names a place in the list as it stands before the move; one past the end and
    // anything beyond it mean "at the end". Reordering in place can lose no entry.
    const int target = std::min(to, count());
    // Example with A B C D E: move(1, 4) gives target 4 and position 3, and rotating indices 1..3
    // yields A C D B E, with B now before E. move(3, 0) rotates indices 0..3 into D A B C E. When
    // position equals from nothing moves, yet an update is still notified.
    const int position = from < target ? target - 1 : target;
    const auto first = entries_.begin();
    if (from < position) {
        std::rotate(first + from, first + from + 1, first + position + 1);
    } else if (position < from) {
        std::rotate(first + position, first + from, first + from + 1);
    }
    notifyDataUpdated();
    return true;
}

void FavoritesData::setViewAll(bool viewAll)
{
    if (viewAll == viewAll_) {
        return;
    }
    viewAll_ = viewAll;
    notifyDataUpdated();
}

void FavoritesData::setExpanded(bool expanded)
{
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    emit this->expanded(expanded);
}

void FavoritesData::setUpdatesSuspended(bool suspended)
{
    // release is computed from the old flag. Only leaving suspension with an update held back
    // emits; entering suspension, or ending it with nothing pending, emits nothing.
    const bool release = updatesSuspended_ && !suspended && updatePending_;
    // The flags change before the signal, so a receiver that changes the list again is
    // notified at once rather than left pending.
    updatesSuspended_ = suspended;
    if (release) {
        updatePending_ = false;
        emit dataUpdated();
    }
}

void FavoritesData::notifyDataUpdated()
{
    // Many changes during a suspension collapse into one pending flag, and so into one signal.
    if (updatesSuspended_) {
        updatePending_ = true;
        return;
    }
    emit dataUpdated();
}

void FavoritesData::initialize(const QString& group)
{
    // loaded_ is set even when load refuses an empty group, so a later call with a real group does
    // nothing until reset().
    if (loaded_) {
        return;
    }
    group_ = group;
    load(group);
    loaded_ = true;
}

void FavoritesData::reset()
{
    // Disconnects nothing: views attached earlier stay connected.
    entries_.clear();
    loaded_ = false;
    viewAll_ = true;
    expanded_ = false;
    updatesSuspended_ = false;
    updatePending_ = false;
    group_.clear();
}

bool FavoritesData::load(const QString& group)
{
    if (group.isEmpty()) {
        return false;
    }
    // A default-constructed QSettings, so the application's organisation and name decide where the
    // values live.
    QSettings settings;
    settings.beginGroup(group);
    // "Version" is not consulted: every stored version reads the same way.
    const int stored = settings.value(countKey, 0).toInt();
    // Entries are appended through insert, which emits for each accepted one unless updates are
    // suspended. Entries already in the list stay, and duplicates are refused, so loading twice
    // keeps one copy of each favourite.
    for (int i = 0; i < stored; ++i) {
        const QString text = settings.value(entryKey(i)).toString();
        if (text.isEmpty()) {
            continue;
        }
        // SkipEmptyParts drops empty fields, so a stored value with an empty field yields fewer
        // than three parts and is skipped.
        const QStringList parts = text.split(fieldSeparator, Qt::SkipEmptyParts, Qt::CaseSensitive);
        if (parts.size() != 3) {
            continue;
        }
        const QByteArray featureName = parts[0].toLocal8Bit();
        // Empty feature names and favourites already listed are refused here, silently.
        insert(count(), FavoriteEntry{GenICam::gcstring(featureName.constData(), size_t(featureName.size())),
                                      parts[1], parts[2]});
    }
    // Flags missing from the group default to view-all off and expanded on, unlike the defaults of
    // a new store.
    viewAll_ = settings.value(viewAllKey, false).toBool();
    expanded_ = settings.value(expandedKey, true).toBool();
    settings.endGroup();
    notifyDataUpdated();
    return true;
}

void FavoritesData::save(const QString& group)
{
    if (group.isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue(versionKey, storedFormatVersion);
    // The old count is read before it is overwritten, so that the keys of a longer stored list can
    // be removed below.
    const int previousCount = settings.value(countKey, 0).toInt();
    settings.setValue(countKey, count());
    for (int i = 0; i < count(); ++i) {
        const FavoriteEntry& entry = *entries_[static_cast<size_t>(i)];
        if (entry.roleName.isEmpty() || entry.featureName.empty()) {
            // An older value under this key must not come back at the next load.
            settings.remove(entryKey(i));
        } else {
            settings.setValue(entryKey(i), storedEntry(entry));
        }
    }
    // Example: with 5 entries stored and 3 now, keys "3" and "4" are removed.
    for (int i = count(); i < previousCount; ++i) {
        settings.remove(entryKey(i));
    }
    // Flags are stored as 1 or 0, which toBool reads back at load.
    settings.setValue(viewAllKey, viewAll_ ? 1 : 0);
    settings.setValue(expandedKey, expanded_ ? 1 : 0);
    settings.endGroup();
}

bool FavoritesData::attachView(QObject* view)
{
    if (!view) {
        return false;
    }
    // String-based connections are checked only at run time: a view without the named slot makes
    // connect fail and return false.
    if (!connect(this, SIGNAL(dataUpdated()), view, SLOT(onFavoriteDataUpdated()))) {
        return false;
    }
    return static_cast<bool>(connect(this, SIGNAL(expanded(bool)), view, SLOT(onFavoriteDataExpanded(bool))));
}

bool FavoritesData::detachView(QObject* view)
{
    // The save comes before the null check, so even a null view saves; with an empty group save
    // does nothing.
    save(group_);
    if (!view) {
        return false;
    }
    if (!disconnect(this, SIGNAL(dataUpdated()), view, SLOT(onFavoriteDataUpdated()))) {
        return false;
    }
    return disconnect(this, SIGNAL(expanded(bool)), view, SLOT(onFavoriteDataExpanded(bool)));
}
