#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "LoopbackParticipant.h"
#include "ServiceRequestSamples.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "support/TestDomain.h"

namespace {

std::atomic<int> g_peerRequestsTaken{0};

/* The application's listener on its "DDSServiceRequest" reader: it takes what it is told of, as listeners do. */
void takeServiceRequests(void *, DDS_DataReader *reader)
{
    g_peerRequestsTaken += ServiceRequestSamples_count(reader, true);
}

/* The application's "DDSServiceRequest" reader, with the internal reader's QoS (but its own object id). */
DDS_DataReader *createListenedServiceRequestReader(DDS_DomainParticipant *participant,
                                                   const DDS_DataReaderListener *listener)
{
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriberI(
        participant, &created, &needEnable, DDS_BOOLEAN_TRUE, DDS_BUILTIN_SUBSCRIBER_KIND);
    if (subscriber == nullptr || DDS_Entity_enable(&subscriber->entity) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_Builtin *builtin = &participant->builtin;
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    if (DDS_Builtin_get_service_request_datareader_qosI(DDS_BOOLEAN_FALSE, participant, &qos)) {
        qos.protocol.rtps_object_id = DDS_RTPS_AUTO_ID;
        builtin->service_request_user_reader = DDS_Subscriber_create_datareader(
            subscriber, &builtin->service_request_topic->description, &qos, listener, DDS_DATA_AVAILABLE_STATUS);
    }
    DDS_DataReaderQos_finalize(&qos);
    return builtin->service_request_user_reader;
}

/*
 * Runs the step on a thread of its own. A step that has not returned within
 * the bound is stuck on an area some thread left held: the test reports it
 * and the process ends, for cleaning up would hang on the same area.
 */
void runWithin(const char *what, const std::function<void()> &step)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([step, done] {
        step();
        done->set_value();
    }).detach();
    if (returned.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within 30 s";
        fflush(stdout);
        _Exit(1);
    }
}

double peerNow()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/*
 * A peer's service requests reach the internal reader on a receive thread,
 * whose listener copies them into the application's "DDSServiceRequest"
 * reader; the application's listener there takes them, all nested in that
 * one delivery. The receive thread comes out of it holding nothing: the
 * application then reads the participant's reader from another thread, and
 * both participants are deleted.
 */
TEST(BuiltinServiceRequestPeer, AListenerTakingAPeersRequestsInsideTheirDeliveryLeavesNothingHeld)
{
    /* Waits for a domain when every one is taken, and keeps the same one for a repeated run. */
    const int domain = TestDomain_for("BuiltinServiceRequestPeer");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipant *receiver = LoopbackParticipant_createDiscovering(factory, domain);
    DDS_DomainParticipant *sender = LoopbackParticipant_createDiscovering(factory, domain);
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(sender, nullptr);
    g_peerRequestsTaken = 0;
    DDS_DataReaderListener listener = {};
    listener.on_data_available = takeServiceRequests;
    DDS_DataReader *reader = createListenedServiceRequestReader(receiver, &listener);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = sender->builtin.service_request_writer;
    ASSERT_NE(writer, nullptr);

    /* A service none of the receiver's services knows: the request is only copied and dropped. */
    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    request.service_id = 7;
    DDS_GUID_t guid = {};
    DDS_Entity_get_guidI(&writer->entity, &guid);
    memcpy(request.instance_id.value, guid.value, sizeof(guid.value));
    /* Written until the participants have found each other and the first copy is taken. */
    const double deadline = peerNow() + 20.0;
    while (g_peerRequestsTaken == 0 && peerNow() < deadline) {
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        EXPECT_EQ(DDS_ServiceRequestDataWriter_write_w_params(writer, &request, &params), DDS_RETCODE_OK);
        const timespec pause = {0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    DDS_ServiceRequest_finalize(&request);
    ASSERT_GE(g_peerRequestsTaken, 1) << "the peer's request never reached the application's listener";

    runWithin("reading the receiver's reader", [reader] { ServiceRequestSamples_count(reader); });
    runWithin("deleting both participants", [factory, receiver, sender] {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, sender), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, receiver), DDS_RETCODE_OK);
    });
}

} // namespace
