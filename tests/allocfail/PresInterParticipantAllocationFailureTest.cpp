#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "cdr/Stream.h"
#include "log/Log.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/participant/InterParticipantData.h"
#include "support/FailingHeap.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void PresInterParticipantAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PresInterParticipantAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* A peer's automatic liveliness with a one-octet data sequence. */
const std::vector<unsigned char> kPresInterParticipantAllocationFailureReceived = {
    0x00, 0x01, 0x00, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00};

bool PresInterParticipantAllocationFailure_deserialize(PRESTypePluginEndpointData endpoint,
                                                       PRESInterParticipantData *sample)
{
    std::vector<unsigned char> bytes = kPresInterParticipantAllocationFailureReceived;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    void *out = sample;
    return PRESInterParticipantDataTypePlugin_deserialize(endpoint, &out, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                          nullptr) != QEL_FALSE;
}

} // namespace

/*
 * The inter-participant data plug-in's endpoint data for a reader and a writer, with room for received data, and
 * a sample received into it: the endpoint data is made whole or not at all; a sample whose room cannot be had is
 * refused and the next one is received.
 */
TEST(PresInterParticipantAllocationFailure, EndpointDataAndReceivedSamplesAreMadeWholeOrRefused)
{
    if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
        QELLog_setPrintFunction(PresInterParticipantAllocationFailure_dropLine);
    }
    PRESTypePluginParticipantInfo participantInfo = {};
    PRESTypePluginParticipantData participantData = PRESTypePluginDefaultParticipantData_new(&participantInfo);
    ASSERT_NE(nullptr, participantData);
    const PRESTypePluginProperty properties[] = {{PRES_INTER_PARTICIPANT_DATA_MAX_LENGTH_PROPERTY, "4", 0}};
    uint64_t reached = 0;
    for (int32_t kind : {1, 2}) {
        PRESTypePluginEndpointInfo endpointInfo = {};
        endpointInfo.endpointKind = kind;
        endpointInfo.initialSampleCount = 1;
        endpointInfo.maxSampleCount = 2;
        endpointInfo.initialInstanceCount = 1;
        endpointInfo.maxInstanceCount = 2;
        endpointInfo.property = {1, properties};
        for (bool exhausted : {false, true}) {
            reached += FailingHeap_sweep([&](uint64_t k) {
                PRESTypePluginEndpointData endpoint;
                PRESInterParticipantData first = {};
                PRESInterParticipantData second = {};
                bool received[2] = {};
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    endpoint = PRESInterParticipantDataTypePlugin_onEndpointAttached(participantData, &endpointInfo,
                                                                                     QEL_TRUE, nullptr);
                    if (endpoint != nullptr) {
                        received[0] = PresInterParticipantAllocationFailure_deserialize(endpoint, &first);
                        received[1] = PresInterParticipantAllocationFailure_deserialize(endpoint, &second);
                    }
                    fired = scope.end();
                }
                if (endpoint == nullptr) {
                    endpoint = PRESInterParticipantDataTypePlugin_onEndpointAttached(participantData, &endpointInfo,
                                                                                     QEL_TRUE, nullptr);
                    EXPECT_NE(nullptr, endpoint) << "kind " << kind << " k " << k;
                    if (endpoint == nullptr) {
                        return false;
                    }
                }
                PRESInterParticipantData *samples[2] = {&first, &second};
                for (int i = 0; i < 2; ++i) {
                    if (!received[i]) {
                        EXPECT_EQ(nullptr, samples[i]->data.buffer) << "kind " << kind << " k " << k;
                        *samples[i] = {};
                        EXPECT_TRUE(PresInterParticipantAllocationFailure_deserialize(endpoint, samples[i]))
                            << "kind " << kind << " k " << k;
                    }
                    EXPECT_EQ(1, samples[i]->data.length) << "kind " << kind << " k " << k;
                    EXPECT_EQ(0x0A0B0C0Du, samples[i]->hostId) << "kind " << kind << " k " << k;
                    PRESInterParticipantDataTypePlugin_returnSample(endpoint, samples[i], nullptr);
                }
                PRESInterParticipantDataTypePlugin_onEndpointDetached(endpoint);
                return fired;
            });
        }
    }
    PresInterParticipantAllocationFailure_note("inter-participant endpoint data", reached);
    EXPECT_GT(reached, 0u);
    PRESTypePluginDefaultParticipantData_delete((PRESTypePluginDefaultParticipantData *)participantData);
    QELLog_setPrintFunction(nullptr);
}
