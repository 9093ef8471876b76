// The number of search results the feature tree widget reports, over the fixture's node map
// with known matches: each search of the table in this process, and the whole table again in
// fresh processes, whose hash seeds differ and so the order in which Qt filters rows.
#include "FeatureTreeFixture.h"

#include "FavoritesData.h"
#include "FeatureTreeWidget.h"
#include "IFeatureTreeModelExtension.h"
#include "SearchEdit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>

#include <memory>
#include <string>

namespace feature_tree_test {
namespace {

struct CountCase {
    const char* name;
    const char* search;
    bool withFavorites;  // Width and GuruFeature under Favorites; otherwise the hint row
    int results;
    int higherLevel;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c)
{
    return out << c.name;
}

// At Expert, the level the viewer starts with.
const CountCase countCases[] = {
    {"OneFeature", "mask", false, 1, 0},
    // The display name "Image Width" and the favourite row are the same feature.
    {"AFavoriteCountsOnce", "width", true, 1, 0},
    {"TwoFeaturesOfOneCategory", "alias", false, 2, 0},
    {"ThreeFeaturesOfOneCategory", "readonly", false, 3, 0},
    {"SixFeaturesAndTheirCategory", "bounded", false, 6, 0},
    {"AGuruFeatureCountsAtAHigherLevel", "feature", false, 2, 1},
    {"AHiddenFavoriteCountsAtAHigherLevel", "guru", true, 1, 1},
    // The hint row under Favorites matches but is no feature.
    {"TheFavoritesHintIsNoResult", "right-click", false, 0, 0},
    {"NothingMatches", "zebra", false, 0, 0},
};

class SearchCounts : public ::testing::TestWithParam<CountCase> {
protected:
    SearchCounts() : map(buildNodeMap())
    {
        widget = std::make_unique<FeatureTreeWidget>(QStringLiteral("Favorites"), nullptr, 1, false, nullptr, nullptr);
        widget->resize(480, 900);
    }

    std::unique_ptr<CNodeMapImpl> map;
    std::unique_ptr<FeatureTreeWidget> widget;
};

TEST_P(SearchCounts, TheWidgetReportsEachMatchingFeatureOnce)
{
    const CountCase& c = GetParam();
    if (c.withFavorites) {
        for (const char* name : {"Width", "GuruFeature"}) {
            FavoritesData::instance().append({name, QString::fromLatin1(name), QStringLiteral("Device")});
        }
    }
    widget->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    QSignalSpy matches(widget.get(), &FeatureTreeWidget::filterMatchesChanged);
    widget->searchEdit()->setText(QString::fromLatin1(c.search));
    ASSERT_EQ(matches.count(), 1);
    EXPECT_EQ(matches.last(), (QList<QVariant>{c.results, c.higherLevel}));
    const QString line = QStringLiteral("<B>%1 search results (%2 of them visible at higher user level)</B>")
                             .arg(c.results)
                             .arg(c.higherLevel);
    EXPECT_EQ(widget->extension()->searchItem()->toolTip(), line);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchCounts, ::testing::ValuesIn(countCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Qt walks its row mappings in hash order, and each process seeds its hashes afresh.
TEST(SearchCountsInFreshProcesses, AreTheSameInEveryProcess)
{
    constexpr int kProcesses = 6;
    for (int run = 0; run < kProcesses; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Table/SearchCounts.*")});
        ASSERT_TRUE(child.waitForFinished(60000)) << "run " << run;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "run " << run << ":\n" << child.readAll().toStdString();
    }
}

}  // namespace
}  // namespace feature_tree_test
