// OpenSceneGraph objects count their references themselves; this hands a new one to its
// first reference at once.
#pragma once

#include <osg/ref_ptr>

#include <utility>

template <typename T, typename... Args>
osg::ref_ptr<T> makeRef(Args&&... args) {
    return osg::ref_ptr<T>(new T(std::forward<Args>(args)...));
}
