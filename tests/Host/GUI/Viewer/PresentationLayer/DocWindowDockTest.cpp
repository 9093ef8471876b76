// The documentation dock over node maps built in code: the page of each kind of node, the
// sample code by access mode, selector and node map, the locked features, and that camera
// texts are shown as text and a failing node leaves an empty page.
#include "Camera.h"
#include "DocWindowDock.h"

#include "Host/GUI/VeldoQtApps/VeldoQtWidgets/QStringPrinter.h"
#include "support/QtMessageCapture.h"

#include <GenApi/NodeMapBuilder.h>
#include <GenICam/GCException.h>

#include <gtest/gtest.h>

#include <QTextBrowser>

#include <cstdlib>
#include <memory>

namespace {

using namespace GenApi;

// The name must exist in the map, since the result of GetNode is dereferenced unchecked; the cast
// gives the built node's base so its display name and description can be set after Build.
CNodeBase& base(INodeMap& map, const char* name) { return dynamic_cast<CNodeBase&>(*map.GetNode(name)); }

class DocWindowDockTest : public ::testing::Test {
protected:
    // One device map where each node stands for one case the tests check: RO, WO and NA access, a
    // command, an enumeration without entries, one without a current entry, a selector pair,
    // camera texts carrying markup, and a node whose access check throws; Root lists them all so
    // the category page has members.
    void SetUp() override
    {
        CNodeMapBuilder b;
        b.Integer("ExposureTime", 1000);
        b.Integer("Width", 640).SetAccessMode(RO);
        b.Enumeration("PixelFormat", {{"Mono8", 1}, {"Mono16", 2}}).SetAccessMode(RO);
        b.Integer("Secret", 5).SetAccessMode(WO);
        b.Command("AcquisitionStart");
        b.Integer("Gone", 1).SetAccessMode(NA);
        b.Enumeration("Empty", {});
        // The init value 7 matches no entry (the only entry, A, is 1), so the enumeration has no
        // current entry and SamplesByAccessMode expects an empty sample for it.
        b.Enumeration("NoCurrent", {{"A", 1}}).InitValue(7);
        // Range is listed first although its value 4 is higher than Intensity's 1; the expected
        // selector samples use Range.
        b.Enumeration("ComponentSelector", {{"Range", 4}, {"Intensity", 1}});
        b.Boolean("ComponentEnable", true);
        // Making ComponentSelector select ComponentEnable is what puts the selector's SetValue
        // line before both ComponentEnable samples.
        b.Selector("ComponentSelector", {"ComponentEnable"});
        b.String("DeviceUserID", "<b>cam</b>");
        b.Integer("Evil", 3);
        // Every access-mode query on Failing throws, so any page built for it fails midway; the
        // last test needs the dock to catch this itself.
        b.Integer("Failing", 4).SetAccessModeSource([]() -> EAccessMode {
            throw GenICam::RuntimeException("Device has been removed.", __FILE__, __LINE__);
        });
        b.Category("Root", {"ExposureTime", "Width", "PixelFormat", "Secret", "AcquisitionStart", "Gone", "Empty",
                            "NoCurrent", "ComponentSelector", "ComponentEnable", "DeviceUserID", "Evil", "Failing"});
        device_ = b.Build();
        // Display name and description are set on the built node, with a link, an ampersand and an
        // image tag, for CameraTextsShowAsText to find escaped.
        base(*device_, "Evil").SetDisplayName("<a href=x>y</a>&");
        base(*device_, "Evil").SetDescription("<img src=z>");
        // Mono8 is described by its own symbolic name and Mono16 by real text; Pages expects the
        // first to get an empty description line and the second to show its text.
        base(*device_, "EnumEntry_PixelFormat_Mono8").SetDescription("Mono8");
        base(*device_, "EnumEntry_PixelFormat_Mono16").SetDescription("Sixteen bits");

        // Two separate single-feature maps tagged as data stream and device module, so the samples
        // take the stream and transport-layer prefixes instead of the device's.
        stream_ = single("StreamBufferCount", Camera::DataStream);
        module_ = single("DeviceLinkSpeed", Camera::DeviceModule);
    }

    // The integer value 7 is what appears in the SetValue samples of
    // PrefixesOfTheStreamAndTheDeviceModule; setNodeMapType tags the whole map with the given
    // kind.
    static std::unique_ptr<CNodeMapImpl> single(const char* feature, int kind)
    {
        CNodeMapBuilder b;
        b.Integer(feature, 7);
        b.Category("Root", {feature});
        std::unique_ptr<CNodeMapImpl> map = b.Build();
        setNodeMapType(map.get(), kind);
        return map;
    }

    INode* node(const char* name) const { return device_->GetNode(name); }
    // Both helpers call GetSampleCodeSection directly, giving the sample section alone, without
    // the page around it.
    QString cpp(INode* n) const { return dock_.GetSampleCodeSection(n, DocWindowDock::Cpp); }
    QString csharp(INode* n) const { return dock_.GetSampleCodeSection(n, DocWindowDock::CSharp); }
    // The browser's plain text, that is what setCurrentNode rendered, with the markup dropped.
    QString shown() const { return dock_.findChild<QTextBrowser*>()->toPlainText(); }

    std::unique_ptr<CNodeMapImpl> device_;
    std::unique_ptr<CNodeMapImpl> stream_;
    std::unique_ptr<CNodeMapImpl> module_;
    // Declared last, so it is destroyed before the node maps, since members are destroyed in
    // reverse order of declaration.
    DocWindowDock dock_{QStringLiteral("Documentation")};
};

// Every expected sample line is wrapped this way; the headings kSet and kGet sit between the
// blocks.
QString block(const QString& code) { return QStringLiteral("<blockquote><code>%1</code></blockquote>").arg(code); }

const QString kSet = QStringLiteral("<h3>How to set a value</h3>");
const QString kGet = QStringLiteral("<h3>How to get a value</h3>");

TEST_F(DocWindowDockTest, TheBrowserAndItsSize)
{
    auto* browser = qobject_cast<QTextBrowser*>(dock_.widget());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->openExternalLinks());
    EXPECT_TRUE(browser->isReadOnly());
    EXPECT_EQ(browser->font().pointSize(), 11);
    // The dock's own size hint, not the browser's, is what sets the height of 100.
    EXPECT_EQ(dock_.sizeHint().height(), 100);
}

TEST_F(DocWindowDockTest, ANullNodeLeavesTheBrowserEmpty)
{
    dock_.setCurrentNode(node("ExposureTime"));
    // A node is shown first so that the null step proves the browser is cleared, not merely left
    // empty.
    EXPECT_TRUE(shown().contains("camera.ExposureTime.SetValue(1000);"));
    dock_.setCurrentNode(nullptr);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DocWindowDockTest, SamplesByAccessMode)
{
    // Read and write, with both flavours.
    EXPECT_EQ(cpp(node("ExposureTime")), kSet + block("camera.ExposureTime.SetValue(1000);") + kGet +
                                             block("auto value = camera.ExposureTime.GetValue();"));
    // The C# form indexes Parameters by VDNivra for the device map; the stream and module maps use
    // VDStream and VDTransportLayer instead.
    EXPECT_EQ(csharp(node("ExposureTime")), kSet + block("camera.Parameters[VDNivra.ExposureTime].SetValue(1000);") +
                                                kGet + block("var value = camera.Parameters[VDNivra.ExposureTime].GetValue();"));
    // Read-only outside the locked list: only the get part.
    EXPECT_EQ(cpp(node("Width")), kGet + block("auto value = camera.Width.GetValue();"));
    // Read-only but locked by the viewer: both parts.
    EXPECT_EQ(cpp(node("PixelFormat")), kSet + block("camera.PixelFormat.SetValue(PixelFormat_Mono8);") + kGet +
                                            block("auto value = camera.PixelFormat.GetValue();"));
    EXPECT_EQ(csharp(node("PixelFormat")),
              kSet + block("camera.Parameters[VDNivra.PixelFormat].SetValue(VDNivra.PixelFormat.Mono8);") + kGet +
                  block("var value = camera.Parameters[VDNivra.PixelFormat].GetValue();"));
    // Write-only: only the set part.
    EXPECT_EQ(cpp(node("Secret")), kSet + block("camera.Secret.SetValue(value);"));
    // A command.
    EXPECT_EQ(cpp(node("AcquisitionStart")),
              "<h3>How to execute the command</h3>" + block("camera.AcquisitionStart.Execute();"));
    EXPECT_EQ(csharp(node("AcquisitionStart")),
              "<h3>How to execute the command</h3>" + block("camera.Parameters[VDNivra.AcquisitionStart].Execute();"));
    // Unavailable.
    EXPECT_EQ(cpp(node("Gone")), "No Sample Code available.");
    // A null node gives the same notice as an unavailable one, while a category and an enumeration
    // without a current entry give an empty string.
    EXPECT_EQ(cpp(nullptr), "No Sample Code available.");
    // A category and an enumeration without current entry produce nothing.
    EXPECT_EQ(cpp(node("Root")), "");
    EXPECT_EQ(cpp(node("NoCurrent")), "");
}

TEST_F(DocWindowDockTest, SelectorsComeFirstInBothSamples)
{
    const QString selector = block("camera.ComponentSelector.SetValue(ComponentSelector_Range);");
    EXPECT_EQ(cpp(node("ComponentEnable")), kSet + selector + block("camera.ComponentEnable.SetValue(true);") + kGet +
                                                selector + block("auto value = camera.ComponentEnable.GetValue();"));
    const QString csharpSelector =
        block("camera.Parameters[VDNivra.ComponentSelector].SetValue(VDNivra.ComponentSelector.Range);");
    // Only the start of the C# sample is checked: the set heading followed by the selector line.
    EXPECT_TRUE(csharp(node("ComponentEnable")).startsWith(kSet + csharpSelector));
}

TEST_F(DocWindowDockTest, PrefixesOfTheStreamAndTheDeviceModule)
{
    INode* buffers = stream_->GetNode("StreamBufferCount");
    EXPECT_TRUE(cpp(buffers).contains("camera.GetStreamGrabberParams().StreamBufferCount.SetValue(7);"));
    EXPECT_TRUE(csharp(buffers).contains("camera.Parameters[VDStream.StreamBufferCount].GetValue();"));
    INode* speed = module_->GetNode("DeviceLinkSpeed");
    EXPECT_TRUE(cpp(speed).contains("auto value = camera.GetTLParams().DeviceLinkSpeed.GetValue();"));
    EXPECT_TRUE(csharp(speed).contains("camera.Parameters[VDTransportLayer.DeviceLinkSpeed].SetValue(7);"));
}

TEST_F(DocWindowDockTest, Pages)
{
    const QString exposure = dock_.page(node("ExposureTime"));
    // Only fragments are compared, so the style sheet and the help link's target stay free to
    // change.
    EXPECT_TRUE(exposure.startsWith("<!DOCTYPE html><html><head><style type=\"text/css\">"));
    EXPECT_TRUE(exposure.contains("</style></head><body><h1>ExposureTime</h1><br><br><a href='https://"));
    EXPECT_TRUE(exposure.contains("'>Get Help</a><br><dl><dd><b>Node Name:</b> ExposureTime</dd>"
                                  "<dd><b>Interface Type:</b> IInteger</dd></dl><hr></hr><h2>C++ Sample Code:</h2>"));
    EXPECT_TRUE(exposure.contains("<div class=\"myelement\"></div><h2>C# Sample Code:</h2>"));
    EXPECT_TRUE(exposure.endsWith("</body></html>"));

    // An unavailable node: both headings, each with its notice.
    const QString gone = dock_.page(node("Gone"));
    EXPECT_TRUE(gone.contains("<h2>C++ Sample Code:</h2>No Sample Code available.<div class=\"myelement\"></div>"
                              "<h2>C# Sample Code:</h2>No Sample Code available.</body>"));

    // A category: the header and the rule, no sample headings.
    const QString root = dock_.page(node("Root"));
    EXPECT_TRUE(root.contains("<b>Interface Type:</b> ICategory</dd></dl><hr></hr></body></html>"));
    EXPECT_FALSE(root.contains("Sample Code"));

    // An enumeration with its values; an entry described by its own symbolic name gets an
    // empty first line.
    const QString pixelFormat = dock_.page(node("PixelFormat"));
    // The enumeration header adds the C++ enum type, the node name followed by "Enums", before the
    // values block.
    EXPECT_TRUE(pixelFormat.contains("<dd><b>C++ Enum Type:</b> PixelFormatEnums</dd></dl><hr></hr><h2>Possible Values</h2>"));
    EXPECT_TRUE(pixelFormat.contains("<br><dl><dd><b>Symbolic Name:</b> Mono8</dd><dd><b>Node Name:</b> "
                                     "EnumEntry_PixelFormat_Mono8</dd><dd><b>Interface Type:</b> IEnumEntry</dd></dl><br>"
                                     "<strong>"));
    EXPECT_TRUE(pixelFormat.contains("</strong><br><br><dl><dd><b>Symbolic Name:</b> Mono8"));
    EXPECT_TRUE(pixelFormat.contains("</strong><br>Sixteen bits<br><dl><dd><b>Symbolic Name:</b> Mono16</dd>"
                                     "<dd><b>Node Name:</b> EnumEntry_PixelFormat_Mono16</dd>"
                                     "<dd><b>Interface Type:</b> IEnumEntry</dd></dl><hr></hr>"));
    // Without entries, no values block.
    EXPECT_FALSE(dock_.page(node("Empty")).contains("Possible Values"));

    // What the user sees, when asked for.
    if (const char* folder = std::getenv("NIVRA_SCREENSHOT_DIR")) {
        // Screenshots are taken only when the variable is set, and save results are not checked,
        // so a folder that cannot be written does not fail the test.
        dock_.resize(520, 640);
        dock_.setCurrentNode(node("PixelFormat"));
        dock_.grab().save(QString::fromLocal8Bit(folder) + "/documentation-dock-pixelformat.png");
        dock_.setCurrentNode(node("ComponentEnable"));
        dock_.grab().save(QString::fromLocal8Bit(folder) + "/documentation-dock-selector.png");
    }
}

TEST_F(DocWindowDockTest, CameraTextsShowAsText)
{
    const QString evil = dock_.page(node("Evil"));
    // The page escapes <, > and & in both the display name and the description, so they show as
    // text.
    EXPECT_TRUE(evil.contains("<h1>&lt;a href=x&gt;y&lt;/a&gt;&amp;</h1>&lt;img src=z&gt;<br>"));
    // Exactly one escaped occurrence of the user ID in the C++ sample, the value in its SetValue
    // line.
    EXPECT_EQ(cpp(node("DeviceUserID")).count("&lt;b&gt;cam&lt;/b&gt;"), 1);

    dock_.setCurrentNode(node("Evil"));
    // The plain text shows the original characters, so the browser took the escaped text as text.
    EXPECT_TRUE(shown().contains("<a href=x>y</a>&"));
    const QString rendered = dock_.findChild<QTextBrowser*>()->toHtml();
    // No link attribute or image element in the browser's HTML, so nothing from the camera texts
    // turned into markup.
    EXPECT_FALSE(rendered.contains("href=\"x\"")) << rendered.toStdString();
    EXPECT_FALSE(rendered.contains("<img")) << rendered.toStdString();
}

TEST_F(DocWindowDockTest, ANodeThatFailsLeavesAnEmptyPageAndNothingThrown)
{
    // A page is shown first, so the empty text afterwards proves the failing node cleared it.
    dock_.setCurrentNode(node("ExposureTime"));
    // The capture starts before the call so the dock's warning is collected.
    testing_support::QtMessageCapture messages;
    EXPECT_NO_THROW(dock_.setCurrentNode(node("Failing")));
    EXPECT_TRUE(shown().isEmpty());
    bool warned = false;
    for (const auto& message : messages.messages()) {
        // Any warning whose text mentions "documentation" is enough; other messages are ignored.
        warned = warned || (message.type == QtWarningMsg && message.text.contains("documentation"));
    }
    EXPECT_TRUE(warned);
}

}  // namespace
