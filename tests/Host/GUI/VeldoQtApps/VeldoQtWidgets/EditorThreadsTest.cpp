// Node changes from other threads reaching the editors: the callback runs on the writing
// thread inside the node map's lock and hands over to the GUI thread, where the widget
// changes. Also a node map destroyed while such a hand-over is still queued. Run under
// ThreadSanitizer and AddressSanitizer as well.
#include "FloatSliderEditor.h"
#include "QStringPrinter.h"
#include "StringControl.h"

#include "support/QtMessageCapture.h"
#include "support/QtWait.h"

#include <GenApi/NodeMapBuilder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSlider>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using namespace GenApi;
using testing_support::processEventsUntil;

// ExposureTime = 10 × ExposureTimeRaw, the raw integer being its alias.
std::unique_ptr<CNodeMapImpl> exposureMap()
{
    CNodeMapBuilder b;
    CIntegerNode& raw = b.Integer("ExposureTimeRaw", 200);
    raw.SetLimits(0, 1000, 1);
    CFloatNode& exposure = b.Float("ExposureTime");
    exposure.SetSource({[&raw] { return 10.0 * static_cast<double>(raw.GetValue()); },
                        [&raw](double v) { raw.SetValue(std::llround(v / 10.0)); }});
    exposure.SetLimits(0.0, 10000.0);
    exposure.SetRepresentation(Linear);
    b.Alias("ExposureTime", "ExposureTimeRaw");
    b.DependsOn("ExposureTime", "ExposureTimeRaw");
    return b.Build();
}

TEST(EditorThreads, AnAliasChangedOnAnotherThreadMovesTheSliderOnTheGuiThread)
{
    std::unique_ptr<CNodeMapImpl> map = exposureMap();
    FloatSliderEditor editor;
    editor.setEditorData(map->GetNode("ExposureTime"));
    ASSERT_EQ(editor.intValue(), 200);
    std::atomic<bool> offGuiThread{false};
    QObject::connect(editor.slider(), &QSlider::valueChanged, [&offGuiThread] {
        if (QThread::currentThread() != qApp->thread()) {
            offGuiThread = true;
        }
    });

    auto* raw = dynamic_cast<IInteger*>(map->GetNode("ExposureTimeRaw"));
    std::thread writer([raw] {
        for (int64_t value = 300; value <= 700; value += 100) {
            raw->SetValue(value);
        }
    });
    writer.join();
    EXPECT_EQ(editor.intValue(), 200) << "nothing moves before the GUI thread runs its events";
    ASSERT_TRUE(processEventsUntil([&editor] { return editor.intValue() == 700; }));
    EXPECT_FALSE(offGuiThread);
    EXPECT_EQ(dynamic_cast<CNodeBase*>(map->GetNode("ExposureTimeRaw"))->WriteCount(), 5u)
        << "following the alias wrote nothing back";
}

TEST(EditorThreads, AnAliasUpdateQueuedWhenTheNodeMapGoesDoesNothing)
{
    std::unique_ptr<CNodeMapImpl> map = exposureMap();
    auto editor = std::make_unique<FloatSliderEditor>();
    editor->setEditorData(map->GetNode("ExposureTime"));
    auto* raw = dynamic_cast<IInteger*>(map->GetNode("ExposureTimeRaw"));
    std::thread writer([raw] { raw->SetValue(600); });
    writer.join();

    // The camera is closed before the queued update runs: its node is freed.
    map.reset();
    testing_support::QtMessageCapture messages;
    QCoreApplication::sendPostedEvents(editor.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->intValue(), 200);
    EXPECT_TRUE(messages.messages().empty()) << messages.messages().front().text.toStdString();

    // What the user does with the editor now is refused with warnings, and it goes away
    // without touching the freed map.
    editor->slider()->setValue(300);
    EXPECT_FALSE(messages.messages().empty());
    editor.reset();
}

TEST(EditorThreads, AStringChangedOnAnotherThreadUpdatesTheControlOnTheGuiThread)
{
    CNodeMapBuilder b;
    b.String("DeviceUserID", "left");
    std::unique_ptr<CNodeMapImpl> map = b.Build();
    StringControl control(map->GetNode("DeviceUserID"));
    ASSERT_EQ(control.text(), QStringLiteral("left"));
    std::atomic<bool> offGuiThread{false};
    QObject::connect(&control, &QLineEdit::textChanged, [&offGuiThread] {
        if (QThread::currentThread() != qApp->thread()) {
            offGuiThread = true;
        }
    });

    auto* id = dynamic_cast<IString*>(map->GetNode("DeviceUserID"));
    std::thread writer([id] { id->SetValue("right"); });
    writer.join();
    EXPECT_EQ(control.text(), QStringLiteral("left"));
    ASSERT_TRUE(processEventsUntil([&control] { return control.text() == QStringLiteral("right"); }));
    EXPECT_FALSE(offGuiThread);
}

}  // namespace
