#include <gtest/gtest.h>
#include <string.h>

#include "BuiltinParticipantFixture.h"
#include "ServiceRequestSamples.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinServiceRequestChannel.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "pres/psservice/PsReader.h"
#include "reda/Worker.h"
#include "support/HeldAreas.h"

namespace {

constexpr DDS_GUID_t kWriter = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 3, 0xC2}};

/*
 * The internal reader of an enabled participant fed as if a remote writer had
 * sent it requests, with the user's "DDSServiceRequest" reader beside it and
 * the services' dispatch scripted.
 */
class BuiltinServiceRequestChannelTest : public BuiltinParticipantFixture {
protected:
    void SetUp() override
    {
        BuiltinParticipantFixture::SetUp();
        participant = create();
        ASSERT_NE(participant, nullptr);
        builtin = &participant->builtin;
        ASSERT_NE(builtin->service_request_reader, nullptr);
        /* Delivered by the test, not from inside the queue's notification; under the reader's lock, for the event
         * thread reads this listener while it matches the builtin endpoints. */
        DDS_Entity *internal = &builtin->service_request_reader->entity;
        ASSERT_EQ(DDS_Entity_lock(internal), DDS_RETCODE_OK);
        builtin->service_request_reader->listener.on_data_available = nullptr;
        ASSERT_EQ(DDS_Entity_unlock(internal), DDS_RETCODE_OK);
        scriptDispatch(participant);
        DDS_Boolean created = DDS_BOOLEAN_FALSE;
        DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
        DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriberI(
            participant, &created, &needEnable, DDS_BOOLEAN_TRUE, DDS_BUILTIN_SUBSCRIBER_KIND);
        ASSERT_NE(subscriber, nullptr);
        ASSERT_EQ(DDS_Entity_enable(&subscriber->entity), DDS_RETCODE_OK);
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        /*
         * The internal reader's QoS: with the default "DDSServiceRequest" reader QoS the reader's collator takes a
         * heap buffer of the type's unbounded key size for every instance.
         */
        ASSERT_TRUE(DDS_Builtin_get_service_request_datareader_qosI(DDS_BOOLEAN_FALSE, participant, &qos));
        qos.protocol.rtps_object_id = DDS_RTPS_AUTO_ID; /* the internal reader has the fixed one */
        builtin->service_request_user_reader = DDS_Subscriber_create_datareader(
            subscriber, &builtin->service_request_topic->description, &qos, userListener, userListenerMask);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(builtin->service_request_user_reader, nullptr);
    }

    /* One request of the writer into the internal reader. */
    void feed(DDS_Long serviceId, DDS_Octet instanceFirstOctet)
    {
        DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
        ASSERT_TRUE(DDS_Builtin_get_service_request_datawriter_qosI(builtin, &qos, participant, DDS_BOOLEAN_FALSE));
        ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(builtin->service_request_reader, &kWriter, &qos),
                  DDS_RETCODE_OK);
        DDS_DataWriterQos_finalize(&qos);
        DDS_ServiceRequest request;
        ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
        request.service_id = serviceId;
        memcpy(request.instance_id.value, kWriter.value, 12);
        request.instance_id.value[0] = instanceFirstOctet;
        request.instance_id.value[15] = (DDS_Octet)serviceId;
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        ASSERT_EQ(DDS_ServiceRequestDataReader_add_sample_to_remote_writer_queue(builtin->service_request_reader,
                                                                                 &request, &kWriter, &params),
                  DDS_RETCODE_OK);
        DDS_ServiceRequest_finalize(&request);
    }

    static int count(DDS_DataReader *reader, bool take = false) { return ServiceRequestSamples_count(reader, take); }

    void deliver() { DDS_ServiceRequest_onDataAvailable(nullptr, builtin->service_request_reader); }

    DDS_DomainParticipant *participant = nullptr;
    DDS_Builtin *builtin = nullptr;
    /* The user's reader is made with these. */
    const DDS_DataReaderListener *userListener = nullptr;
    DDS_StatusMask userListenerMask = 0;
};

/* A request is copied to the user's reader, dispatched under its service id and removed from the internal reader. */
TEST_F(BuiltinServiceRequestChannelTest, ARequestIsCopiedDispatchedAndRemoved)
{
    feed(7, kWriter.value[0]);
    deliver();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].topicName, "DDSServiceRequest");
    EXPECT_EQ(dispatched[0].serviceId, 7);
    EXPECT_EQ(count(builtin->service_request_reader), 0);
    EXPECT_EQ(count(builtin->service_request_user_reader), 1);
}

/*
 * A request a service cannot take now (0x20d1003) stays in the internal
 * reader and is offered again on the next call, but is not copied to the
 * user's reader a second time; once taken it goes.
 */
TEST_F(BuiltinServiceRequestChannelTest, ARequestKeptForLaterIsNotCopiedTwice)
{
    answers = {{false, 0x20d1003}, {false, 0x20d1003}};
    feed(7, kWriter.value[0]);
    deliver();
    const size_t first = dispatched.size();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(count(builtin->service_request_reader), 1);
    deliver();
    EXPECT_EQ(dispatched.size(), first + 1);
    EXPECT_EQ(count(builtin->service_request_reader), 1);
    EXPECT_EQ(count(builtin->service_request_user_reader), 1);
    deliver(); /* the script now accepts */
    EXPECT_EQ(count(builtin->service_request_reader), 0);
    EXPECT_EQ(count(builtin->service_request_user_reader), 1);
}

/* A failed dispatch without the keep status removes the request all the same and logs it. */
TEST_F(BuiltinServiceRequestChannelTest, AFailedDispatchStillRemovesTheRequest)
{
    defaultAnswer = {false, 0};
    DdsLogCapture log;
    feed(7, kWriter.value[0]);
    deliver();
    EXPECT_EQ(count(builtin->service_request_reader), 0);
    EXPECT_TRUE(log.contains("dispatch service requests")) << log.output();
}

/* A locator report naming another participant than its writer's is not dispatched; the services never see it. */
TEST_F(BuiltinServiceRequestChannelTest, AReachabilityRequestForAnotherParticipantIsDropped)
{
    DdsLogCapture log;
    feed(DDS_SERVICE_ID_LOCATOR_REACHABILITY, 0x99);
    deliver();
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(count(builtin->service_request_reader), 0);
    EXPECT_TRUE(log.contains("locator reachability request names another participant")) << log.output();
}

/* The service-id filter decides what the user's reader gets; every request is dispatched whatever it says. */
TEST_F(BuiltinServiceRequestChannelTest, TheServiceIdFilterSelectsWhatTheUserReaderGets)
{
    const struct {
        DDS_UnsignedLong filter;
        int copies;
    } cases[] = {{0, 2}, {7, 1}, {9, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        builtin->service_id_filter = c.filter;
        count(builtin->service_request_user_reader, true);
        dispatched.clear();
        feed(7, kWriter.value[0]);
        feed(8, kWriter.value[0]);
        deliver();
        EXPECT_EQ(dispatched.size(), 2u);
        EXPECT_EQ(count(builtin->service_request_user_reader), c.copies);
    }
}

/* A writer that no longer matches takes its queue in the user's reader with it; an unknown writer is silent. */
/* The writer disposing a request it sent: the user's reader sees that instance disposed as well. */
TEST_F(BuiltinServiceRequestChannelTest, ADisposedRequestIsDisposedInTheUserReader)
{
    feed(7, kWriter.value[0]);
    deliver();
    ASSERT_EQ(count(builtin->service_request_user_reader), 1);
    /* The one instance of the user's reader, and its state, read without taking. */
    auto userInstance = [&](DDS_InstanceHandle_t *handle) {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **samples = nullptr;
        DDS_Long length = 0;
        DDS_Long state = 0;
        if (DDS_DataReader_read_or_take_untypedI(
                builtin->service_request_user_reader, &isLoan, &samples, &length, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                nullptr, (DDS_Long)sizeof(DDS_ServiceRequest), DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK,
                DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, length - 1);
            state = info->instance_state;
            if (handle != nullptr) {
                *handle = info->instance_handle;
            }
            EXPECT_EQ(
                DDS_DataReader_return_loan_untypedI(builtin->service_request_user_reader, samples, length, &infos),
                DDS_RETCODE_OK);
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return state;
    };
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    ASSERT_EQ(userInstance(&handle), 1) << "alive";
    ASSERT_NE(handle.kind, 0);

    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    params.handle = handle;
    ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(
                  builtin->service_request_reader, &kWriter, &params, PRES_PS_READER_ADD_SAMPLE_DISPOSE),
              DDS_RETCODE_OK);
    DdsLogCapture log;
    deliver();
    EXPECT_EQ(userInstance(nullptr), 2) << "disposed; " << log.output();
    EXPECT_FALSE(log.contains("dispose to cache data reader")) << log.output();
}

TEST_F(BuiltinServiceRequestChannelTest, AnUnmatchedWriterLosesItsUserReaderQueue)
{
    feed(7, kWriter.value[0]);
    deliver();
    ASSERT_EQ(count(builtin->service_request_user_reader), 1);
    DDS_SubscriptionMatchedStatus status;
    memset(&status, 0, sizeof(status));
    status.current_count_change = -1;
    memcpy(status.last_publication_handle.value, kWriter.value, sizeof(kWriter.value));
    status.last_publication_handle.length = 16;
    DdsLogCapture log;
    DDS_ServiceRequestChannel_onSubscriptionMatched(nullptr, builtin->service_request_reader, &status);
    /* the queue is gone: nothing more can be added on behalf of that writer */
    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    EXPECT_NE(DDS_ServiceRequestDataReader_add_sample_to_remote_writer_queue(builtin->service_request_user_reader,
                                                                             &request, &kWriter, &params),
              DDS_RETCODE_OK);
    DDS_ServiceRequest_finalize(&request);
    log.clear();
    DDS_ServiceRequestChannel_onSubscriptionMatched(nullptr, builtin->service_request_reader, &status);
    EXPECT_FALSE(log.contains("remote writer queue")) << log.output();
}

/*
 * Requests delivered inside the internal reader's own notification, as a
 * reception delivers them: its listener reads it, copies into the user's
 * reader, whose listener takes them, dispatches and takes them back, all
 * nested in the delivery on this thread.
 */
class BuiltinServiceRequestNestedDeliveryTest : public BuiltinServiceRequestChannelTest {
protected:
    BuiltinServiceRequestNestedDeliveryTest()
    {
        takingListener.on_data_available = [](void *, DDS_DataReader *reader) { taken() += count(reader, true); };
        userListener = &takingListener;
        userListenerMask = DDS_DATA_AVAILABLE_STATUS;
    }
    void SetUp() override
    {
        BuiltinServiceRequestChannelTest::SetUp();
        taken() = 0;
        DDS_Entity *internal = &builtin->service_request_reader->entity;
        ASSERT_EQ(DDS_Entity_lock(internal), DDS_RETCODE_OK);
        builtin->service_request_reader->listener.on_data_available = DDS_ServiceRequest_onDataAvailable;
        ASSERT_EQ(DDS_Entity_unlock(internal), DDS_RETCODE_OK);
    }

    static int &taken()
    {
        static int samples = 0;
        return samples;
    }

    DDS_DataReaderListener takingListener = {};
};

TEST_F(BuiltinServiceRequestNestedDeliveryTest, TheListenersRunInsideTheDeliveryAndLeaveNoAreaHeld)
{
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ASSERT_NE(worker, nullptr);
    for (const DDS_Long serviceId : {7, 8}) {
        SCOPED_TRACE(serviceId);
        dispatched.clear();
        feed(serviceId, kWriter.value[0]);
        EXPECT_EQ(leaveHeldAreas(worker), 0) << "the delivery left an area entered";
        ASSERT_EQ(dispatched.size(), 1u);
        EXPECT_EQ(dispatched[0].serviceId, serviceId);
        EXPECT_EQ(count(builtin->service_request_reader), 0) << "taken back after its dispatch";
    }
    EXPECT_EQ(taken(), 2) << "the user's listener took each copy";
    EXPECT_EQ(count(builtin->service_request_user_reader), 0);
}

/* Received information queued again keeps identities, time, handle, flag, GUIDs and words. */
TEST(BuiltinWriteParams, FromSampleInfoRestoresWhatToSampleInfoCarried)
{
    DDS_WriteParams_t original = DDS_WRITEPARAMS_DEFAULT;
    for (int i = 0; i < 16; ++i) {
        original.identity.writer_guid.value[i] = (DDS_Octet)(0x10 + i);
        original.related_sample_identity.writer_guid.value[i] = (DDS_Octet)(0x30 + i);
        original.source_guid.value[i] = (DDS_Octet)(0x50 + i);
        original.related_source_guid.value[i] = (DDS_Octet)(0x70 + i);
        original.related_reader_guid.value[i] = (DDS_Octet)(0x90 + i);
        original.fourth_guid.value[i] = (DDS_Octet)(0xB0 + i);
    }
    original.identity.sequence_number = {3, 0x80000001u};
    original.related_sample_identity.sequence_number = {-1, 5u};
    original.source_timestamp = {12, 34};
    original.handle.value[0] = 0xAB;
    original.handle.length = 16;
    original.flag = 0x21;
    original.words[0] = 77;
    original.words[1] = -2;
    DDS_SampleInfo info;
    DDS_WriteParams_to_sample_infoI(&original, &info);
    DDS_WriteParams_t restored = DDS_WRITEPARAMS_DEFAULT;
    restored.priority = 9; /* not carried: keeps the caller's value */
    DDS_WriteParams_from_sample_infoI(&restored, &info);
    EXPECT_EQ(memcmp(&restored.identity, &original.identity, sizeof(original.identity)), 0);
    EXPECT_EQ(memcmp(&restored.related_sample_identity, &original.related_sample_identity,
                     sizeof(original.related_sample_identity)),
              0);
    EXPECT_EQ(restored.source_timestamp.sec, 12);
    EXPECT_EQ(restored.source_timestamp.nanosec, 34u);
    EXPECT_EQ(memcmp(&restored.handle, &original.handle, sizeof(original.handle)), 0);
    EXPECT_EQ(restored.flag, 0x21u);
    for (const auto &pair : {std::make_pair(&restored.source_guid, &original.source_guid),
                             std::make_pair(&restored.related_source_guid, &original.related_source_guid),
                             std::make_pair(&restored.related_reader_guid, &original.related_reader_guid),
                             std::make_pair(&restored.fourth_guid, &original.fourth_guid)}) {
        EXPECT_EQ(memcmp(pair.first, pair.second, sizeof(DDS_GUID_t)), 0);
    }
    EXPECT_EQ(restored.words[0], 77);
    EXPECT_EQ(restored.words[1], -2);
    EXPECT_EQ(restored.priority, 9);
}

} // namespace
