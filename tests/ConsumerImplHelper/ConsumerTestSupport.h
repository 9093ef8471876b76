// The consumer helper bound to the test producer, and what the tests share.
#pragma once

#include "GenTLCamera.h"
#include "TestProducerControl.h"
#include "paths/BuildTreePath.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace consumer_tests {

inline constexpr char kTestProducerName[] = "ProducerTest.cti";
using TestCamera = GenTLConsumerImplHelper::CGenTLCamera<kTestProducerName>;
using Proxy = GenTLConsumerImplHelper::CProducerProxy<kTestProducerName>;

inline Proxy& proxy() { return TestCamera::ProducerProxy(); }

// The description of the GenICam exception that `action` throws; fails when none.
template <class Exception = GenICam::GenericException>
std::string DescriptionOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.GetDescription();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// Devices of the test producer, found through the search path as a program finds its
// producer file.
class ConsumerSession : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("GENICAM_GENTL64_PATH",
               (std::string(":") + testing_support::BuildTreePath(TEST_PRODUCER_DIR) + ":").c_str(), 1);
        setenv("NIVRA_TEST_DEVICES", Devices(), 1);
    }
    void TearDown() override { TestCamera::TerminateProducer(); }

    virtual const char* Devices() const { return "Korvel|Nivra-Q4|99|left;Korvel|Nivra-Q4|100|right"; }

    // The test producer's scripting functions, from the library the proxy loaded.
    PTestProducerLoseDevice LoseDevice() {
        void* library = ::dlopen(testing_support::BuildTreePath(TEST_PRODUCER_PATH), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr);
        auto function = reinterpret_cast<PTestProducerLoseDevice>(::dlsym(library, "TestProducerLoseDevice"));
        ::dlclose(library);
        return function;
    }
};

}  // namespace consumer_tests
