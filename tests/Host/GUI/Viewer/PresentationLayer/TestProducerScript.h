// The test producer's scripting functions (TestProducerControl.h) for the viewer's tests:
// bound by name in the library the data layer loaded through the shipped producer's file
// name, and held only until release, so that the data layer's clean-up unloads it.
#pragma once

#include "TestProducerControl.h"

#include <QFile>
#include <QString>

#include <dlfcn.h>

class TestProducerScript {
public:
    TestProducerScript() = default;
    ~TestProducerScript() { release(); }
    TestProducerScript(const TestProducerScript&) = delete;
    TestProducerScript& operator=(const TestProducerScript&) = delete;

    // False when no producer is loaded from `path` or it lacks the functions.
    bool bind(const QString& path)
    {
        release();
        library_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!library_) {
            return false;
        }
        loseDevice = reinterpret_cast<PTestProducerLoseDevice>(::dlsym(library_, "TestProducerLoseDevice"));
        addDevice = reinterpret_cast<PTestProducerAddDevice>(::dlsym(library_, "TestProducerAddDevice"));
        return loseDevice && addDevice;
    }

    void release()
    {
        loseDevice = nullptr;
        addDevice = nullptr;
        if (library_) {
            ::dlclose(library_);
            library_ = nullptr;
        }
    }

    PTestProducerLoseDevice loseDevice = nullptr;
    PTestProducerAddDevice addDevice = nullptr;

private:
    void* library_ = nullptr;
};
