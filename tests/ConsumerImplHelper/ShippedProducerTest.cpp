// The camera types bound to the shipped producer and to the generic producer name. The
// shipped producer offers its one host interface, which the start opens.
#include "ConsumerTestSupport.h"
#include "paths/BuildTreePath.h"

#include <string>

using namespace consumer_tests;
using namespace GenTLConsumerImplHelper;

namespace {

TEST(ShippedProducer, CamerasExistWithoutAProducer) {
    unsetenv("GENICAM_GENTL64_PATH");
    CNivraCameraT nivra;
    CGEVCamera generic;
    EXPECT_FALSE(nivra.IsOpen());
    EXPECT_FALSE(generic.IsConnected());
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([] { CGEVCamera::EnumerateCameras(); }),
              "GenTL producer must be initialized first.");
    // Not on the loader's own path, and no search path: the loader's text is passed on.
    const std::string text = DescriptionOf<GenICam::RuntimeException>([] { InitProducer<GEVProducerName>(); });
    EXPECT_EQ(text.rfind("Failed to load the producer file ProducerGeneric.cti: ", 0), 0u) << text;
}

TEST(ShippedProducer, StartOpensTheHostInterfaceAndStaysInitialized) {
    setenv("GENICAM_GENTL64_PATH", testing_support::BuildTreePath(SHIPPED_PRODUCER_DIR), 1);
    InitProducer<NivraVeldoProducerName>();
    EXPECT_TRUE(CNivraCameraT::IsProducerInitialized());
    EXPECT_TRUE(CNivraCameraT::IsTLOpen());
    EXPECT_TRUE(CNivraCameraT::IsInterfaceOpen());
    EXPECT_EQ(DescriptionOf<GenICam::LogicalErrorException>([] { InitProducer<NivraVeldoProducerName>(); }),
              "GenTL producer is already initialized.");
    TerminateProducer<NivraVeldoProducerName>();
    EXPECT_FALSE(CNivraCameraT::IsProducerInitialized());
    EXPECT_FALSE(CNivraCameraT::IsTLOpen());
}

}  // namespace
