// The spin boxes' keys and focus in an active window: page keys, Escape as undo inside an
// item view's open editor, Return and Enter kept, typed values aligned, steps reported, and
// the focus that drives the update gate.
#include "ComboSlider.h"
#include "DoubleComboSlider.h"
#include "DoubleSpinBox.h"
#include "QStringPrinter.h"
#include "VeldoQtDoubleSpinBox.h"
#include "VeldoQtSpinBox.h"

#include <GenApi/Types.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// Shows the window, asks for activation and waits until the window system reports it active; the
// tests assert the result because key clicks and focus changes only land as expected in an active
// window.
bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Runs events until the condition holds or five seconds pass.
bool eventually(const std::function<bool()>& condition)
{
    // The deadline is measured from here, so the five seconds cover every round of the loop and
    // not each round alone.
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events run, so one that already holds returns true at
    // once without waiting.
    while (!condition()) {
        if (timer.hasExpired(5000)) {
            return false;
        }
        // Each round handles events for at most 20 ms, so the condition is checked again soon
        // after a focus change arrives.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Each case sets range, steps and start value afresh before one key click. A page key moves page
// step times single step: 80 × 40 = 3200 from 0, which a maximum of 1000 cuts down to 1000. Arrow
// keys move one single step, such as 500 + 40 = 540.
TEST(VeldoQtSpinBox, PageKeysMovePageStepTimesSingleStepWithinTheLimits)
{
    QWidget window;
    auto* box = new VeldoQtSpinBox(&window);
    ASSERT_TRUE(showActive(window));
    box->setFocus();

    const struct {
        int max, singleStep, pageStep, start;
        Qt::Key key;
        int expected;
    } cases[] = {
        {10000, 1, 50, 100, Qt::Key_PageUp, 150},
        {10000, 1, 50, 100, Qt::Key_PageDown, 50},
        {100000, 40, 80, 0, Qt::Key_PageUp, 3200},  // page step times single step
        {1000, 40, 80, 0, Qt::Key_PageUp, 1000},    // limited by the maximum
        {1000, 40, 80, 500, Qt::Key_Up, 540},
        {1000, 40, 80, 500, Qt::Key_Down, 460},
    };
    for (const auto& c : cases) {
        box->setRange(0, c.max);
        box->setSingleStep(c.singleStep);
        box->setPageStep(c.pageStep);
        box->setValue(c.start);
        // The spy is new in every case, so its count holds only the editingFinished signals of
        // this case's single key.
        QSignalSpy finished(box, &QAbstractSpinBox::editingFinished);
        QTest::keyClick(box, c.key);
        EXPECT_EQ(box->value(), c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(finished.count(), 1) << "every step counts as finished editing";
    }

    // A page key at the limit steps nothing, and the next arrow key is a single step again.
    box->setValue(1000);
    QTest::keyClick(box, Qt::Key_PageUp);
    EXPECT_EQ(box->value(), 1000);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->value(), 960);
}

// Records the keys that reach the view around the editor.
class KeyRecordingTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // Key codes of every press that reaches the table; the test expects none, which means the open
    // editor kept Escape, Return and Enter for itself.
    QList<int> keys;
    // True while the view is in its editing state, that is while an item editor is open.
    bool isEditing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The key is recorded before the base class handles it, so a key the view acts on, such as
        // one that closes the editor, is still counted.
        keys << event->key();
        QTableWidget::keyPressEvent(event);
    }
};

// Builds an editor with a known start value: a DoubleSpinBox at 42.5 when floating, otherwise a
// ComboSlider at 42. Its setEditorData and setModelData do nothing, so the model's empty item
// never replaces that start text and the test sees only what the keys do.
class EditorDelegate : public QStyledItemDelegate {
public:
    explicit EditorDelegate(bool floating) : floating_(floating) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        if (floating_) {
            auto* editor = new DoubleSpinBox(parent, GenApi::Linear);
            editor->initControls(0.0, 100.0, 42.5, 0.5);
            return editor;
        }
        auto* editor = new ComboSlider(parent);
        editor->setRangeAndStep(0, 100, 1);
        editor->setValue(42);
        return editor;
    }
    // Left empty so the preset 42 or 42.5 stays in the editor when the view opens it.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    bool floating_;
};

// Runs once with the integer editor and once with the floating one, each in a fresh one-cell
// table.
TEST(SpinBoxes, EscapeUndoesTheEditInsideAnOpenEditorAndReturnStaysInside)
{
    for (const bool floating : {false, true}) {
        KeyRecordingTable table(1, 1);
        EditorDelegate delegate(floating);
        table.setItemDelegate(&delegate);
        table.resize(500, 200);
        table.setColumnWidth(0, 400);
        ASSERT_TRUE(showActive(table));
        const QModelIndex index = table.model()->index(0, 0);
        // edit() opens the delegate's editor on the cell, and indexWidget returns that editor
        // widget.
        table.edit(index);
        QWidget* editor = table.indexWidget(index);
        ASSERT_NE(editor, nullptr);
        // The editor is a composite widget, so the spin box that receives the keys is looked up
        // among its children.
        QAbstractSpinBox* box = editor->findChild<QAbstractSpinBox*>();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        // Focus can arrive through queued events, so the test waits for it before typing.
        ASSERT_TRUE(eventually([&] { return box->hasFocus(); }));
        const QString before = box->text();
        EXPECT_EQ(before, floating ? QStringLiteral("42.5") : QStringLiteral("42"));

        // Selecting all first makes the typed "17" replace "42" instead of being inserted into it.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("17"));
        ASSERT_EQ(box->text(), QStringLiteral("17"));
        // Escape must bring back the text from before the edit while the editor stays open.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(box->text(), before) << (floating ? "floating" : "integer");
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets any queued close or commit run before the test checks that the editor is still the
        // cell's widget.
        QCoreApplication::processEvents();
        EXPECT_EQ(table.indexWidget(index), editor) << "the editor stays open";
        EXPECT_TRUE(table.isEditing());
        EXPECT_TRUE(table.keys.isEmpty()) << "no key reached the view";
    }
}

// With range 0..100 and step 7, a typed 100 is aligned down to 98 (14 × 7). Typing alone emits
// nothing; Return commits once, and both slider and spin box then hold 98.
TEST(ComboSlider, TypedValueIsAlignedInBothPartsAndCommittedOnceWhenConfirmed)
{
    ComboSlider combo;
    combo.setRangeAndStep(0, 100, 7);
    combo.resize(400, 30);
    ASSERT_TRUE(showActive(combo));
    combo.spinBox()->setFocus();
    QSignalSpy values(&combo, &ComboSlider::valueChanged);
    combo.spinBox()->selectAll();
    QTest::keyClicks(combo.spinBox(), QStringLiteral("100"));
    EXPECT_TRUE(values.isEmpty()) << "typing alone commits nothing";
    QTest::keyClick(combo.spinBox(), Qt::Key_Return);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 98);
    EXPECT_EQ(combo.slider()->value(), 98);
    EXPECT_EQ(combo.spinBox()->value(), 98);
}

TEST(VeldoQtDoubleSpinBox, KeysReportStepsAndFocusDrivesTheUpdateGate)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new DoubleComboSlider(&window);
    auto* single = new DoubleSpinBox(&window, GenApi::Linear);
    auto* other = new QLineEdit(&window);
    layout->addWidget(combo);
    layout->addWidget(single);
    layout->addWidget(other);
    // Double range 0..100, integer value 50, integer range 0..100 and an increment of 1, in the
    // argument order the other tests use for initControls.
    combo->initControls(0.0, 100.0, 50, 0, 100, 1);
    combo->setValue(50.0);
    single->initControls(0.0, 100.0, 50.0, 1.0);
    ASSERT_TRUE(showActive(window));
    // Focus starts in the line edit, so giving it to the spin box is a real focus change for the
    // gate to follow.
    other->setFocus();
    ASSERT_TRUE(eventually([&] { return other->hasFocus(); }));
    EXPECT_FALSE(combo->spinBoxHasFocus());

    combo->spinBox()->setFocus();
    ASSERT_TRUE(eventually([&] { return combo->spinBoxHasFocus(); }));
    // While the spin box has focus, the combo's update gate is closed.
    EXPECT_FALSE(combo->isUpdateEnabled());

    QSignalSpy steps(combo->spinBox(), &VeldoQtDoubleSpinBox::stepTriggered);
    // Up, Down, PageUp and PageDown should report 1, −1, 10 and −10 through stepTriggered, a page
    // key counting as ten steps.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(combo->spinBox(), key);
    }
    QList<int> reported;
    for (const QList<QVariant>& arguments : steps) {
        reported << arguments.at(0).toInt();
    }
    EXPECT_EQ(reported, (QList<int>{1, -1, 10, -10}));
    EXPECT_EQ(combo->value(), 50.0) << "the spin box never steps its own value";
    EXPECT_TRUE(combo->isUpdateEnabled()) << "a step lets one refresh through";

    // Moving focus to the other box closes that box's gate and leaves the combo's gate open.
    single->spinBox()->setFocus();
    ASSERT_TRUE(eventually([&] { return single->spinBoxHasFocus(); }));
    EXPECT_FALSE(single->isUpdateEnabled());
    EXPECT_FALSE(combo->spinBoxHasFocus());
    EXPECT_TRUE(combo->isUpdateEnabled());

    // Focus leaving the single box for the line edit opens its gate again.
    other->setFocus();
    ASSERT_TRUE(eventually([&] { return !single->spinBoxHasFocus(); }));
    EXPECT_TRUE(single->isUpdateEnabled());
}

}  // namespace
