/*
 * The channel types' decoders: the first input byte picks the decoder
 * (service request, generic message, topic-query body, locator-reachability
 * body); the rest is the encoded data with its header, in a buffer of exactly
 * its size so that any read past it is caught. Whatever decodes must encode
 * again, and a decoded sample is released without leaks. A decoded service
 * request also goes through the topic-query transform to the presentation
 * form and back.
 */

#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"

namespace {

QELCdrStream channelStreamOver(std::vector<char> &bytes)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.empty() ? nullptr : bytes.data(), (int32_t)bytes.size());
    return stream;
}

void channelReencode(const void *sample, bool serviceRequest)
{
    std::vector<char> out(1u << 16);
    QELCdrStream stream = channelStreamOver(out);
    stream.zeroPadding = 1;
    uint32_t size =
        serviceRequest
            ? DDS_ServiceRequestPlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 1, 0, sample)
            : DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 1, 0, sample);
    if (size > out.size()) {
        return;
    }
    QELBool written =
        serviceRequest
            ? DDS_ServiceRequestPlugin_serialize(nullptr, sample, &stream, QEL_TRUE, 1, QEL_TRUE, nullptr)
            : DDS_ParticipantGenericMessagePlugin_serialize(nullptr, sample, &stream, QEL_TRUE, 1, QEL_TRUE, nullptr);
    if (!written || (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream) != size) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport_quietLogs();
    if (size < 1) {
        return 0;
    }
    std::vector<char> bytes(data + 1, data + size);
    QELCdrStream stream = channelStreamOver(bytes);
    switch (data[0] % 4) {
    case 0: {
        DDS_ServiceRequest request;
        DDS_ServiceRequest_initialize(&request);
        void *sample = &request;
        if (DDS_ServiceRequestPlugin_deserialize(nullptr, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr)) {
            channelReencode(&request, true);
            /* a received topic query becomes the presentation sample; the loan return releases whatever it got */
            DDS_SampleInfo info;
            memset(&info, 0, sizeof(info));
            info.valid_data = DDS_BOOLEAN_TRUE;
            PRESTopicQueryServiceRequest pres;
            memset(&pres, 0, sizeof(pres));
            DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(&info, &pres, &request);
            DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(nullptr, &pres);
        }
        DDS_ServiceRequest_finalize(&request);
        break;
    }
    case 1: {
        DDS_ParticipantGenericMessage message;
        DDS_ParticipantGenericMessage_t_initialize_ex(&message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
        void *sample = &message;
        if (DDS_ParticipantGenericMessagePlugin_deserialize(nullptr, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                            nullptr)) {
            channelReencode(&message, false);
        }
        DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);
        break;
    }
    case 2: {
        DDS_TopicQueryData query = DDS_TOPIC_QUERY_DATA_INITIALIZER;
        DDS_TopicQueryData_initialize(&query);
        if (DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&query, bytes.data(), (uint32_t)bytes.size())) {
            uint32_t length = 0;
            if (DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &query) && length < (1u << 20)) {
                std::vector<char> out(length);
                uint32_t written = length;
                if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(out.data(), &written, &query) ||
                    written != length) {
                    __builtin_trap();
                }
            }
        }
        DDS_TopicQueryData_finalize(&query);
        break;
    }
    default: {
        DDS_LocatorReachabilityData reachability = {DDS_SEQUENCE_INITIALIZER};
        if (DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(&reachability, bytes.data(),
                                                                          (uint32_t)bytes.size())) {
            uint32_t length = 0;
            if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &reachability)) {
                __builtin_trap();
            }
            std::vector<char> out(length);
            uint32_t written = length;
            if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(out.data(), &written, &reachability) ||
                written != length) {
                __builtin_trap();
            }
        }
        DDS_LocatorSeq_finalize(&reachability.locator_list);
        break;
    }
    }
    return 0;
}
