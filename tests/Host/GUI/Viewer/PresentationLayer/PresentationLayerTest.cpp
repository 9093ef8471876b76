// The presentation layer module: its icons resolve exactly between init and cleanUp, and it
// knows the main window from setMainWindow until cleanUp.
#include "PresentationLayer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>

namespace {

// The resource names that are checked: each must be missing before init and after cleanUp, and
// must load as an image in between.
const QStringList kIcons = {
    "nivra_16x16.png",   "nivra_16x16@2x.png",   "nivra_32x32.png",   "nivra_32x32@2x.png",
    "nivra_48x48.png",   "nivra_64x64.png",      "nivra_64x64@2x.png", "nivra_128x128.png",
    "nivra_128x128@2x.png", "nivra_256x256.png", "nivra_256x256@2x.png", "save_64.png",
    "connect.png",       "disconnect.png",       "media-playback-start.png", "media-playback-stop.png",
    "autoimageadjustment_64.png", "refresh.png"};

// The leading colon makes QFile and QImage look in Qt's registered resources, not on disk, so a
// name resolves only while the resources are registered.
QString iconPath(const QString& name) { return QStringLiteral(":/presentationlayer/Resources/") + name; }

TEST(PresentationLayerTest, IconsResolveOnlyBetweenInitAndCleanUp)
{
    for (const QString& name : kIcons) {
        // This holds only if nothing earlier in the process left the resources registered.
        EXPECT_FALSE(QFile::exists(iconPath(name))) << name.toStdString() << " before init";
    }
    ASSERT_TRUE(PresentationLayer::init());
    for (const QString& name : kIcons) {
        const QImage icon(iconPath(name));
        EXPECT_FALSE(icon.isNull()) << name.toStdString();
    }
    // The @2x variant has twice the side of its base size, so 32x32@2x loads as 64 x 64.
    EXPECT_EQ(QImage(iconPath("nivra_48x48.png")).size(), QSize(48, 48));
    EXPECT_EQ(QImage(iconPath("nivra_32x32@2x.png")).size(), QSize(64, 64));
    // A second init needs no second clean-up.
    EXPECT_TRUE(PresentationLayer::init());
    PresentationLayer::cleanUp();
    for (const QString& name : kIcons) {
        EXPECT_FALSE(QFile::exists(iconPath(name))) << name.toStdString() << " after cleanUp";
    }
    // And they come back for another round.
    PresentationLayer::init();
    EXPECT_TRUE(QFile::exists(iconPath("refresh.png")));
    PresentationLayer::cleanUp();
}

TEST(PresentationLayerTest, MainWindowFromItsConstructorUntilCleanUp)
{
    // The main window is null before and after init until setMainWindow sets it, and cleanUp makes
    // it null again.
    EXPECT_EQ(PresentationLayer::mainWindow(), nullptr);
    PresentationLayer::init();
    EXPECT_EQ(PresentationLayer::mainWindow(), nullptr);
    QMainWindow window;
    PresentationLayer::setMainWindow(&window);
    EXPECT_EQ(PresentationLayer::mainWindow(), &window);
    PresentationLayer::cleanUp();
    EXPECT_EQ(PresentationLayer::mainWindow(), nullptr);
}

}  // namespace
