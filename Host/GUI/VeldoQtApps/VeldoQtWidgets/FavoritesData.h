// The user's favourite features: an ordered list of (feature, display name, role) entries
// shared by every feature tree of the process and kept in the application's settings.
// Names only: the store knows nothing of node maps or tree items. GUI thread only.
#pragma once

#include <GenICam/GCString.h>

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

struct FavoriteEntry {
    GenICam::gcstring featureName;  // the node's name, e.g. "ExposureTime"
    QString displayName;            // shown while the entry's node map is absent
    QString roleName;               // the role its node map was added under, e.g. "Device"

    // The display name takes no part: it is only a label.
    bool denotesSameFavorite(const FavoriteEntry& other) const
    {
        return featureName == other.featureName && roleName == other.roleName;
    }
};

class FavoritesData : public QObject {
    Q_OBJECT

public:
    explicit FavoritesData(QObject* parent = nullptr);
    ~FavoritesData() override;

    // The one store that every feature tree of the process shares; lives until the program ends.
    static FavoritesData& instance();

    int count() const { return static_cast<int>(entries_.size()); }
    bool isValidIndex(int index) const { return index >= 0 && index < count(); }
    // Null when index is out of range.
    const FavoriteEntry* entryAt(int index) const;
    FavoriteEntry* entry(int index);
    // Position of the entry with equal role and feature name, -1 if none.
    int indexOf(const FavoriteEntry& entry) const;

    // A negative position counts from the end. Refused (false, nothing changes) for a position
    // outside the list, an empty feature name or a favourite already in the list.
    bool insert(int position, const FavoriteEntry& entry);
    bool append(const FavoriteEntry& entry) { return insert(count(), entry); }
    // Copies the entry into `removed` when that is not null.
    bool remove(int index, FavoriteEntry* removed = nullptr);
    // Places the entry at `from` before the entry now at `to`; a target at or beyond the end
    // appends. False without change for an invalid `from` or a negative `to`.
    bool move(int from, int to);

    void setViewAll(bool viewAll);
    bool viewAll() const { return viewAll_; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }

    // While suspended, dataUpdated() is held back and sent once when suspension ends.
    void setUpdatesSuspended(bool suspended);
    bool updatesSuspended() const { return updatesSuspended_; }
    void notifyDataUpdated();

    QString group() const { return group_; }
    void setGroup(const QString& group) { group_ = group; }

    // Only the first call counts: it stores the group and loads from it.
    void initialize(const QString& group);
    // Back to the state of a new store: no entries, no group, nothing loaded yet, default
    // flags. Emits nothing; for a process that starts over, such as a test program between
    // its cases.
    void reset();
    // Adds the entries stored in the settings group to the list; false for an empty group.
    bool load(const QString& group);
    void save(const QString& group);

    // Connects dataUpdated() and expanded(bool) to the object's slots onFavoriteDataUpdated()
    // and onFavoriteDataExpanded(bool); true when both connections exist.
    bool attachView(QObject* view);
    // Saves to the stored group, then undoes attachView.
    bool detachView(QObject* view);

signals:
    void dataUpdated();
    void expanded(bool expanded);

private:
    bool loaded_ = false;
    bool viewAll_ = true;
    bool expanded_ = false;
    bool updatesSuspended_ = false;
    bool updatePending_ = false;
    QString group_;
    // Entries live on the heap so that pointers handed out stay valid while others move.
    std::vector<std::unique_ptr<FavoriteEntry>> entries_;
};
