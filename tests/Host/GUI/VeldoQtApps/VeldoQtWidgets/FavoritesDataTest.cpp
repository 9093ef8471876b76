/*
 * Tests the favorites store, a list of entries each named by feature, display name and role, kept
 * as a settings group of "N=feature*display*role" keys under NumberOfEntries. Loading skips
 * malformed or duplicate entries and adds to what is already listed; saving rewrites the group and
 * clears stale keys. Insert, remove and move work by index and send dataUpdated, which suspension
 * folds into one signal. Views hook in by their slot names, and detaching one saves the list.
 */
#include "FavoritesData.h"

#include "QStringPrinter.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

namespace {

// Role defaults to Device and display to empty, so favorite("A") is listed as A@Device.
FavoriteEntry favorite(const char* feature, const char* display = "", const char* role = "Device")
{
    return FavoriteEntry{feature, QString::fromUtf8(display), QString::fromUtf8(role)};
}

// "feature@role" per entry, in list order.
std::vector<std::string> listed(const FavoritesData& store)
{
    // One string per entry lets a whole list be compared in one EXPECT_EQ.
    std::vector<std::string> names;
    for (int i = 0; i < store.count(); ++i) {
        names.push_back(store.entryAt(i)->featureName.str() + "@" + store.entryAt(i)->roleName.toStdString());
    }
    return names;
}

class FavoritesDataTest : public testing::Test {
protected:
    void SetUp() override { settingsfile::useViewerIdentity(); }

    void fill(std::initializer_list<const char*> features)
    {
        for (const char* feature : features) {
            // An ASSERT here ends only this helper, not the calling test.
            ASSERT_TRUE(store.append(favorite(feature)));
        }
    }

    FavoritesData store;
};

// A view as the feature tree view is one: it only has the two slots.
class RecordingView : public QObject {
    Q_OBJECT

public:
    // Counted only while attached, through the slot the store looks up by name.
    int updates = 0;
    std::vector<bool> expansions;

public slots:
    void onFavoriteDataUpdated() { ++updates; }
    void onFavoriteDataExpanded(bool expanded) { expansions.push_back(expanded); }
};

TEST_F(FavoritesDataTest, LoadingKeepsWellFormedEntriesAndSkipsTheRest)
{
    struct Case {
        const char* stored;                 // the INI lines of the group
        std::vector<std::string> expected;  // what loads
    };
    // Rules the cases pin: nothing loads without NumberOfEntries; a value needs exactly three *
    // fields with non-empty feature and display; keys at or beyond the count are ignored; a
    // missing key is skipped; a second entry with the same feature and role is skipped whatever
    // its label.
    const std::vector<Case> cases = {
        {"NumberOfEntries=1\n0=ExposureTime*Exposure Time*Device\n", {"ExposureTime@Device"}},
        {"0=ExposureTime*Exposure Time*Device\n", {}},  // no count: nothing is read
        {"NumberOfEntries=1\n0=Gain*Device\n", {}},
        {"NumberOfEntries=1\n0=Gain*Gain*Device*Extra\n", {}},
        {"NumberOfEntries=1\n0=Gain**Device\n", {}},
        {"NumberOfEntries=1\n0=\n", {}},
        {"NumberOfEntries=1\n0=*Gain*Device\n", {}},
        {"NumberOfEntries=2\n1=Gain*Gain*Device\n", {"Gain@Device"}},  // a missing key is skipped
        {"NumberOfEntries=3\n0=Gain*Gain*Device\n1=Gain*Other label*Device\n2=Gain*Gain*DataStream\n",
         {"Gain@Device", "Gain@DataStream"}},
        {"NumberOfEntries=1\n0=Gain*Gain*Device\n1=Width*Width*Device\n", {"Gain@Device"}},
    };
    QString text;
    for (size_t i = 0; i < cases.size(); ++i) {
        // All cases share one file as groups Case0, Case1 and so on, each loaded into its own
        // store.
        text += QStringLiteral("[Case%1]\n%2\n").arg(i).arg(QString::fromUtf8(cases[i].stored));
    }
    settingsfile::write(text);

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        FavoritesData loaded;
        QSignalSpy updates(&loaded, &FavoritesData::dataUpdated);
        ASSERT_TRUE(loaded.load(QStringLiteral("Case%1").arg(i)));
        EXPECT_EQ(listed(loaded), cases[i].expected);
        // Even an empty load leaves viewAll off and expanded on, and signals dataUpdated.
        EXPECT_FALSE(loaded.viewAll());
        EXPECT_TRUE(loaded.isExpanded());
        EXPECT_GE(updates.count(), 1);
    }
}

TEST_F(FavoritesDataTest, LoadingReadsTheFlagsAndAddsToTheList)
{
    settingsfile::write(QStringLiteral("[Favorites]\nVersion=7\nNumberOfEntries=2\n"
                                       "0=Gain*Gain*Device\n1=Width*Image Width*Device\n"
                                       "ViewAll=1\nExpanded=0\n"));
    // Loading adds to this list: the stored Gain@Device is already there and is skipped, and Width
    // comes after Height.
    fill({"Gain", "Height"});
    QSignalSpy expansions(&store, &FavoritesData::expanded);

    ASSERT_TRUE(store.load(QStringLiteral("Favorites")));

    EXPECT_EQ(listed(store), (std::vector<std::string>{"Gain@Device", "Height@Device", "Width@Device"}));
    EXPECT_EQ(store.entryAt(2)->displayName, QStringLiteral("Image Width"));
    EXPECT_TRUE(store.viewAll());
    EXPECT_FALSE(store.isExpanded());
    // Reading the flags raises no expanded signal.
    EXPECT_EQ(expansions.count(), 0);
    EXPECT_FALSE(store.load(QString()));
}

TEST_F(FavoritesDataTest, SavingWritesTheGroupAndRemovesStaleKeys)
{
    settingsfile::write(QStringLiteral("[Favorites]\nVersion=1\nNumberOfEntries=5\n"
                                       "0=A*A*Device\n1=B*B*Device\n2=C*C*Device\n3=D*D*Device\n4=E*E*Device\n"));
    ASSERT_TRUE(store.append(favorite("ExposureTime", "Exposure Time")));
    ASSERT_TRUE(store.append(favorite("Gain", "Gain")));
    ASSERT_TRUE(store.append(favorite("StreamBufferCount", "Buffers", "DataStream")));
    store.setExpanded(true);

    store.save(QStringLiteral("Favorites"));

    const auto values = settingsfile::values();
    // Version is written as 3, not kept from the file's 1.
    EXPECT_EQ(values.value("Favorites/Version"), "3");
    EXPECT_EQ(values.value("Favorites/NumberOfEntries"), "3");
    EXPECT_EQ(values.value("Favorites/0"), "ExposureTime*Exposure Time*Device");
    EXPECT_EQ(values.value("Favorites/1"), "Gain*Gain*Device");
    EXPECT_EQ(values.value("Favorites/2"), "StreamBufferCount*Buffers*DataStream");
    EXPECT_EQ(values.value("Favorites/ViewAll"), "1");
    EXPECT_EQ(values.value("Favorites/Expanded"), "1");
    // Seven keys remain: Version, NumberOfEntries, three entries, ViewAll and Expanded; keys 3 and
    // 4 from the old five-entry group are gone.
    EXPECT_EQ(settingsfile::keysOf("Favorites").size(), 7) << settingsfile::read().toStdString();
    EXPECT_FALSE(values.contains("Favorites/3"));
    EXPECT_FALSE(values.contains("Favorites/4"));

    FavoritesData reloaded;
    ASSERT_TRUE(reloaded.load(QStringLiteral("Favorites")));
    EXPECT_EQ(listed(reloaded), listed(store));
}

TEST_F(FavoritesDataTest, SavingToNoGroupTouchesNothing)
{
    fill({"Gain"});
    store.save(QString());
    // An empty group name writes nothing at all.
    EXPECT_TRUE(settingsfile::read().isEmpty());
}

TEST_F(FavoritesDataTest, DisplayNamesWithTheSeparatorSurviveARestart)
{
    ASSERT_TRUE(store.append(favorite("ExposureTime", "Exp*osure")));
    ASSERT_TRUE(store.append(favorite("Gain", "*Gain**")));
    ASSERT_TRUE(store.append(favorite("Width", "")));
    store.save(QStringLiteral("Favorites"));

    FavoritesData reloaded;
    ASSERT_TRUE(reloaded.load(QStringLiteral("Favorites")));
    ASSERT_EQ(listed(reloaded), (std::vector<std::string>{"ExposureTime@Device", "Gain@Device", "Width@Device"}));
    // Each * in a display name comes back as a space, so "*Gain**" reloads as " Gain  " and the
    // three-field format stays intact; an empty display name still reloads.
    EXPECT_EQ(reloaded.entryAt(0)->displayName, QStringLiteral("Exp osure"));
    EXPECT_EQ(reloaded.entryAt(1)->displayName, QStringLiteral(" Gain  "));
}

TEST_F(FavoritesDataTest, AnEntrySavingSkipsLeavesNoOlderValueBehind)
{
    settingsfile::write(QStringLiteral("[Favorites]\nNumberOfEntries=2\n0=Gain*Gain*Device\n1=Old*Old*Device\n"));
    ASSERT_TRUE(store.append(favorite("Gain", "Gain")));
    // An empty role makes save skip this entry.
    ASSERT_TRUE(store.append(favorite("Orphan", "Orphan", "")));

    store.save(QStringLiteral("Favorites"));

    const auto values = settingsfile::values();
    // The count is the list size, 2, while key 1 is removed rather than left holding Old; loading
    // then skips the missing key.
    EXPECT_EQ(values.value("Favorites/NumberOfEntries"), "2");
    EXPECT_FALSE(values.contains("Favorites/1"));
    FavoritesData reloaded;
    ASSERT_TRUE(reloaded.load(QStringLiteral("Favorites")));
    EXPECT_EQ(listed(reloaded), (std::vector<std::string>{"Gain@Device"}));
}

TEST_F(FavoritesDataTest, InsertionRules)
{
    fill({"A", "B"});
    QSignalSpy updates(&store, &FavoritesData::dataUpdated);

    // With two entries, positions 3 and -3 fail, as do an empty feature and a feature and role
    // already listed, whatever the display name; failures send no signal.
    EXPECT_FALSE(store.insert(3, favorite("C")));
    EXPECT_FALSE(store.insert(-3, favorite("C")));
    EXPECT_FALSE(store.insert(0, favorite("")));
    EXPECT_FALSE(store.insert(0, favorite("A", "another label")));
    EXPECT_EQ(updates.count(), 0);

    // A negative index counts from the end: [A, B] becomes [A, C, B]; A with role DataStream is a
    // new entry, and inserting at count appends.
    EXPECT_TRUE(store.insert(-1, favorite("C")));  // before the last
    EXPECT_TRUE(store.insert(0, favorite("A", "", "DataStream")));
    EXPECT_TRUE(store.insert(store.count(), favorite("D")));
    EXPECT_EQ(updates.count(), 3);
    EXPECT_EQ(listed(store), (std::vector<std::string>{"A@DataStream", "A@Device", "C@Device", "B@Device", "D@Device"}));
    // indexOf matches feature and role and ignores the display name.
    EXPECT_EQ(store.indexOf(favorite("B", "whatever")), 3);
    EXPECT_EQ(store.indexOf(favorite("B", "", "DataStream")), -1);
    EXPECT_EQ(store.entryAt(5), nullptr);
    EXPECT_EQ(store.entry(-1), nullptr);
}

TEST_F(FavoritesDataTest, RemovalHandsBackTheEntry)
{
    ASSERT_TRUE(store.append(favorite("Gain", "Gain label", "DataStream")));
    QSignalSpy updates(&store, &FavoritesData::dataUpdated);

    // Index 1 is past the one entry, so this fails.
    EXPECT_FALSE(store.remove(1, nullptr));
    FavoriteEntry removed;
    ASSERT_TRUE(store.remove(0, &removed));
    EXPECT_EQ(removed.featureName, "Gain");
    EXPECT_EQ(removed.displayName, QStringLiteral("Gain label"));
    EXPECT_EQ(removed.roleName, QStringLiteral("DataStream"));
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(FavoritesDataTest, MovesPlaceTheEntryBeforeTheTargetAndLoseNothing)
{
    struct Case {
        int from;
        int to;
        bool moved;
        std::vector<std::string> expected;
    };
    // The entry goes before the one that stood at to: move(0, 2) puts a before c, giving b, a, c;
    // a to at or past the count appends; a negative to or a from outside the list fails.
    const std::vector<Case> cases = {
        {0, 2, true, {"b", "a", "c"}},
        {2, 0, true, {"c", "a", "b"}},
        {1, 2, true, {"a", "b", "c"}},  // move(i, i + 1) keeps the order
        {1, 1, true, {"a", "b", "c"}},
        {0, 3, true, {"b", "c", "a"}},
        {0, 5, true, {"b", "c", "a"}},  // beyond the list: appended
        {2, 9, true, {"a", "b", "c"}},
        {0, -1, false, {"a", "b", "c"}},
        {3, 0, false, {"a", "b", "c"}},
        {-1, 0, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "move(" << c.from << ", " << c.to << ")");
        FavoritesData moved;
        for (const char* name : {"a", "b", "c"}) {
            ASSERT_TRUE(moved.append(FavoriteEntry{name, QString(), QString()}));
        }
        QSignalSpy updates(&moved, &FavoritesData::dataUpdated);
        EXPECT_EQ(moved.move(c.from, c.to), c.moved);
        std::vector<std::string> order;
        for (int i = 0; i < moved.count(); ++i) {
            order.push_back(moved.entryAt(i)->featureName.str());
        }
        EXPECT_EQ(order, c.expected);
        // Even a move that leaves the order as it was sends one update.
        EXPECT_EQ(updates.count(), c.moved ? 1 : 0);
    }
}

TEST_F(FavoritesDataTest, SuspendedUpdatesAreSentOnceOnResume)
{
    QSignalSpy updates(&store, &FavoritesData::dataUpdated);
    store.setUpdatesSuspended(true);
    fill({"A", "B", "C"});
    ASSERT_TRUE(store.move(0, 2));
    store.setViewAll(false);
    // Five changes while suspended send nothing yet.
    EXPECT_EQ(updates.count(), 0);

    store.setUpdatesSuspended(false);
    EXPECT_EQ(updates.count(), 1);

    store.setUpdatesSuspended(true);
    store.setUpdatesSuspended(false);
    // Resuming with no change in between sends nothing.
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(store.updatesSuspended());
}

TEST_F(FavoritesDataTest, FlagsSignalOnlyOnChange)
{
    QSignalSpy updates(&store, &FavoritesData::dataUpdated);
    QSignalSpy expansions(&store, &FavoritesData::expanded);

    store.setViewAll(true);  // the initial value
    // Setting a flag to its current value signals nothing.
    EXPECT_EQ(updates.count(), 0);
    store.setViewAll(false);
    EXPECT_EQ(updates.count(), 1);

    store.setUpdatesSuspended(true);
    store.setExpanded(true);
    store.setExpanded(true);
    // expanded is sent at once, even while suspended, and only for a change; it does not count as
    // a data update, so resuming sends none.
    ASSERT_EQ(expansions.count(), 1);
    EXPECT_TRUE(expansions.at(0).at(0).toBool());
    EXPECT_EQ(updates.count(), 1);
    store.setUpdatesSuspended(false);
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(FavoritesDataTest, OnlyTheFirstInitializeCounts)
{
    settingsfile::write(QStringLiteral("[Favorites]\nNumberOfEntries=1\n0=Gain*Gain*Device\n"
                                       "[Other]\nNumberOfEntries=1\n0=Width*Width*Device\n"));
    store.initialize(QStringLiteral("Favorites"));
    store.initialize(QStringLiteral("Other"));

    // The second initialize is ignored: group and list stay as the first one set them.
    EXPECT_EQ(store.group(), QStringLiteral("Favorites"));
    EXPECT_EQ(listed(store), (std::vector<std::string>{"Gain@Device"}));
}

TEST_F(FavoritesDataTest, ViewsAttachBySlotNamesAndDetachingSaves)
{
    settingsfile::write(QStringLiteral("[Favorites]\nNumberOfEntries=0\n"));
    store.initialize(QStringLiteral("Favorites"));
    RecordingView view;
    ASSERT_TRUE(store.attachView(&view));

    ASSERT_TRUE(store.append(favorite("Gain", "Gain")));
    store.setExpanded(false);  // loading found no flag: expanded
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.expansions, std::vector<bool>{false});

    // Detaching saves the list to the group set by initialize, and the view gets no further
    // signals.
    ASSERT_TRUE(store.detachView(&view));
    EXPECT_EQ(settingsfile::values().value("Favorites/0"), "Gain*Gain*Device");
    fill({"Width"});
    store.setExpanded(true);
    EXPECT_EQ(view.updates, 1);
    EXPECT_EQ(view.expansions.size(), 1u);

    QObject withoutSlots;
    // An object without the two slots can't be attached or detached, nor can null be attached.
    EXPECT_FALSE(store.attachView(&withoutSlots));
    EXPECT_FALSE(store.detachView(&withoutSlots));
    EXPECT_FALSE(store.attachView(nullptr));
}

TEST_F(FavoritesDataTest, OneStoreServesTheProcess)
{
    // instance() returns the same store each call; its defaults are an empty list, viewAll on and
    // expanded off.
    EXPECT_EQ(&FavoritesData::instance(), &FavoritesData::instance());
    EXPECT_EQ(FavoritesData::instance().count(), 0);
    EXPECT_TRUE(FavoritesData::instance().viewAll());
    EXPECT_FALSE(FavoritesData::instance().isExpanded());
}

}  // namespace

#include "FavoritesDataTest.moc"
