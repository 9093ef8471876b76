/*
 * Sizes a spin box and lays it out beside a slider inside an owner widget.
 */
#include "SpinBoxLayout.h"

#include <QAbstractSpinBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSpinBox>

int defaultEditBoxWidth(const QAbstractSpinBox& spinBox)
{
    const QFontMetrics metrics(spinBox.font());
    QStyleOptionSpinBox option;
    option.initFrom(&spinBox);
    const QSize contents(metrics.horizontalAdvance(QStringLiteral("999999999999")), metrics.height());
    // The width is twelve digit 9s plus the frame and buttons the style adds for a spin box.
    return spinBox.style()->sizeFromContents(QStyle::CT_SpinBox, &option, contents, &spinBox).width();
}

void layOutSpinBoxAndSlider(QWidget& owner, QAbstractSpinBox& spinBox, QSlider& slider, int editBoxWidth)
{
    // Giving the owner to the constructor installs the layout on it and makes the owner its
    // parent.
    auto* layout = new QHBoxLayout(&owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    owner.setContentsMargins(0, 1, 0, 1);

    QSizePolicy sliderPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sliderPolicy.setHorizontalStretch(10);
    // The slider's stretch of 10, against the spin box's fixed width and zero stretch, gives all
    // spare width to the slider.
    slider.setSizePolicy(sliderPolicy);

    QSizePolicy boxPolicy = spinBox.sizePolicy();
    boxPolicy.setHorizontalPolicy(QSizePolicy::Fixed);
    boxPolicy.setHorizontalStretch(0);
    spinBox.setSizePolicy(boxPolicy);
    // The minimum width keeps the fixed-size box at least editBoxWidth wide.
    spinBox.setMinimumWidth(editBoxWidth);

    layout->addWidget(&spinBox);
    layout->addWidget(&slider);
}
