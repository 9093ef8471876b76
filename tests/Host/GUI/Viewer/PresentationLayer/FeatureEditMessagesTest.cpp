// A value typed into the feature tree that the camera refuses, as the user meets it: the main
// window's box (read from the box itself, which a timer closes) names the feature whose value
// was not set and, under that, gives the camera's reason; the Message Log has the report once,
// as an error of the camera; the editor shows the camera's value again.
#include "BoxRecorder.h"
#include "FeatureTreeView.h"
#include "FloatEditor.h"
#include "IFeatureTreeModelExtension.h"
#include "MainWindowTestSupport.h"
#include "VeldoQtDoubleSpinBox.h"

#include <GenApi/NodeMapBuilder.h>
#include <GenICam/GCException.h>

#include <QAbstractItemModelTester>
#include <QSortFilterProxyModel>
#include <QtTest/QTest>

#include <memory>

namespace main_window_tests {
namespace {

using FeatureEditMessages = MainWindowFixture;

const QString kRefusal = QStringLiteral("Unable to write 4 bytes to address 10320: invalid parameter");

TEST_F(FeatureEditMessages, ARefusedValueShowsTheCamerasReasonUnderTheHeadline)
{
    // A camera that takes no exposure time the host lets through.
    double exposure = 1000.0;
    GenApi::CNodeMapBuilder b;
    auto& node = b.Float("ExposureTime", exposure);
    node.SetLimits(10.0, 100000.0);
    node.SetSource({[&exposure] { return exposure; },
                    [](double) { GENICAM_THROW(RuntimeException, "%s", kRefusal.toLatin1().constData()); }});
    b.Category("Root", {"ExposureTime"});
    const std::unique_ptr<GenApi::CNodeMapImpl> map = b.Build();

    MainWindow& window = open();
    window.show();
    auto* log = window.findChild<LogWindow*>();
    ASSERT_NE(log, nullptr);

    FeatureTreeView view;
    QAbstractItemModelTester proxyTester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(view.model());
    ASSERT_NE(proxy, nullptr);
    QAbstractItemModelTester modelTester(proxy->sourceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* model = dynamic_cast<IFeatureTreeModelExtension*>(view.model());
    ASSERT_NE(model, nullptr);
    model->createTopLevelItems();
    model->addNodeMap(map.get(), QStringLiteral("Camera"), QStringLiteral("Device"), false);
    view.expand(model->indexFromName(QStringLiteral("Device*Root"), nullptr, 0));
    view.resize(480, 600);
    view.show();

    auto* editor = qobject_cast<FloatEditor*>(
        view.indexWidget(model->indexFromName(QStringLiteral("Device*ExposureTime"), nullptr, 1)));
    ASSERT_NE(editor, nullptr);
    BoxRecorder recorder;
    VeldoQtDoubleSpinBox* spin = editor->spinBox();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2000"));
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !recorder.seen.empty(); }));

    const BoxRecorder::Seen& box = recorder.seen.front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text, "Failed to set the value of ExposureTime.");
    EXPECT_EQ(box.informativeText, kRefusal);
    EXPECT_EQ(box.detailedText, "") << "nothing hidden behind Show Details";
    EXPECT_EQ(exposure, 1000.0);

    // Once: the editor losing the focus to the box wrote nothing more.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        return AsyncErrorQueue::instance()->pendingCount() == 0 && !QApplication::activeModalWidget();
    }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recorder.seen.size(), 1u);
    QStringList rows;
    QStringList levels;
    QStringList sources;
    for (int row = 0; row < log->model()->rowCount(); ++row) {
        const QString text = log->model()->item(row, LogWindow::MessageColumn)->text();
        if (text.contains(QLatin1String("Failed to set"))) {
            rows << text;
            levels << log->model()->item(row, LogWindow::LevelColumn)->text();
            sources << log->model()->item(row, LogWindow::SourceColumn)->text();
        }
    }
    EXPECT_EQ(rows, QStringList{"Failed to set the value of ExposureTime.\n\n" + kRefusal});
    // As a feature file the camera refuses.
    EXPECT_EQ(levels, QStringList{"Error"});
    // A name of the Message Log's own, as the camera's other rows have, not the model's call.
    EXPECT_EQ(sources, QStringList{"Camera"});
    // The camera kept its value, and the editor shows it, not the value it refused.
    EXPECT_EQ(spin->value(), 1000.0);
    EXPECT_EQ(editor->editorData().toDouble(), 1000.0);
}

}  // namespace
}  // namespace main_window_tests
