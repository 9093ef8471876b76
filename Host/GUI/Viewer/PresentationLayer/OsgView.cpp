/*
 * Passes each redraw request both to OSG's view and, when one is set, to the hosting callee.
 */
#include "OsgView.h"

#include "EventHandlerCallee.h"

OsgView::OsgView(const OsgView& other, const osg::CopyOp& copyOp)
    : osg::Object(other, copyOp), osgViewer::View(other, copyOp), callee(other.callee) {}

void OsgView::requestRedraw() {
    osgViewer::View::requestRedraw();
    if (callee != nullptr) {
        callee->requestRedraw();
    }
}
