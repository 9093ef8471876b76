// The layout of a spin box beside a slider, shared by the integer and floating-point
// combo sliders.
#pragma once

class QAbstractSpinBox;
class QSlider;
class QWidget;

// The style's width of a spin box whose text is as wide as "999999999999" in its font.
int defaultEditBoxWidth(const QAbstractSpinBox& spinBox);

// A horizontal layout on `owner` without margin (the owner's contents margins 0, 1, 0, 1),
// spacing 4: the spin box at a fixed width of at least its edit box width, then the slider,
// which takes the remaining room.
void layOutSpinBoxAndSlider(QWidget& owner, QAbstractSpinBox& spinBox, QSlider& slider, int editBoxWidth);
