// The value editor of Linear and Logarithmic float nodes with an integer alias (the raw
// register behind the float): a DoubleComboSlider whose slider is the alias and whose spin
// box is the float. The node map maps one to the other; the editor never converts, and a
// Logarithmic float's slider is linear in the alias.
//
// Moving the slider writes the alias at once, at every position. Spin-box steps move the
// slider. A typed float value is handed to the delegate when editing finishes
// (boxValueChanged). The slider follows the alias through a callback on it, which may come
// from any thread and is handed to the GUI thread. Alias limits, value and increment beyond
// 32 bits saturate.
#pragma once

#include "DoubleComboSlider.h"
#include "FloatNodeEditor.h"
#include "GenApiMetaTypes.h"
#include "SafePointer.h"

#include <GenApi/Interfaces.h>

#include <cstdint>

class FloatSliderEditor : public DoubleComboSlider, public float_editor::FloatNodeEditor<FloatSliderEditor> {
    Q_OBJECT

public:
    explicit FloatSliderEditor(QWidget* parent = nullptr);

    // Whether a float node is edited by this editor (Linear or Logarithmic, with an integer
    // alias) rather than by a FloatEditor. Never throws: a node that cannot tell is false.
    static bool suits(GenApi::INode* node) noexcept;
    ~FloatSliderEditor() override;
    FloatSliderEditor(const FloatSliderEditor&) = delete;
    FloatSliderEditor& operator=(const FloatSliderEditor&) = delete;

    // As FloatEditor's, with the notation chosen by the float node's limits and the
    // increment being the float node's own.
    void updateToolTip() override;
    // setEditorData (FloatNodeEditor.h): the first call with a readable float binds the
    // editor to it and its integer alias and sets the slider from the alias. Each call loads
    // the float's range, value, decimals and enabled state; the slider is left to the alias.

signals:
    void boxValueChanged();

protected slots:
    void onSpinBoxEditingFinished();
    // Writes the alias, aligned to its increment from the slider's minimum, unless the
    // alias already holds the value.
    void onSliderValueChanged(int val);
    // The alias changed: range, increment, value and enabled state of the slider from it.
    // `pAlias` is only compared with the bound alias, never used: a queued call may arrive
    // after its node map is gone.
    void onAliasNodeUpdateImpl(GenApi::INode* pAlias);

private:
    // Binds the float, its integer alias and a callback on the alias; unbinds all of them.
    void bind(GenApi::INode* pNode);
    void unbind() noexcept;
    // GenApi's callback on the alias, inside the node map's lock on any thread.
    void onAliasNodeCallback(GenApi::INode* node);

    // The steps of a load that are this editor's own (FloatNodeEditor.h), besides bind:
    // the increment is the alias's, and must not be 0.
    friend class float_editor::FloatNodeEditor<FloatSliderEditor>;
    static float_editor::RefreshTexts refreshTexts();
    void initControlsFromNode();
    int32_t readIncrement() const;
    void checkIncrement(int32_t increment) const;
    int32_t shownIncrement() const { return intIncrement(); }

    // Set while the editor moves the slider to the alias itself: the positions the slider
    // passes on the way (clamped by a new range) are no user's choice and are not written.
    bool followingAlias_ = false;
    CSafePointer<GenApi::INode> aliasNode_;
    CSafePointer<GenApi::IInteger> aliasInteger_;
    GenApi::CallbackHandleType aliasCallback_ = 0;
};
