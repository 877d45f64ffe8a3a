#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/Md5.h"
#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "pres/common/TypePluginDefault.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes serializeRequest(const DDS_ServiceRequest &request, QELCdrEncapsulationId id, size_t room = 64)
{
    std::vector<char> buffer(room, 0x55);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
    stream.zeroPadding = 1;
    if (!DDS_ServiceRequestPlugin_serialize(nullptr, &request, &stream, QEL_TRUE, id, QEL_TRUE, nullptr)) {
        return {};
    }
    return Bytes(buffer.begin(), buffer.begin() + QELCdrStream_getCurrentPositionOffset(&stream));
}

bool deserializeRequest(Bytes bytes, DDS_ServiceRequest *request)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    void *sample = request;
    QELBool drop = QEL_TRUE;
    return DDS_ServiceRequestPlugin_deserialize(nullptr, &sample, &drop, &stream, QEL_TRUE, QEL_TRUE, nullptr) != 0;
}

struct Request {
    DDS_ServiceRequest sample;
    Request() { DDS_ServiceRequest_initialize(&sample); }
    ~Request() { DDS_ServiceRequest_finalize(&sample); }
};

struct Query {
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    Query() { DDS_TopicQueryData_initialize(&data); }
    ~Query() { DDS_TopicQueryData_finalize(&data); }
};

Bytes encodeQuery(const DDS_TopicQueryData &data)
{
    uint32_t length = 0;
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &data)) {
        return {};
    }
    Bytes bytes(length, 0x55);
    uint32_t written = length;
    if (!DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer((char *)bytes.data(), &written, &data)) {
        return {};
    }
    EXPECT_EQ(length, written);
    return bytes;
}

} // namespace

TEST(BuiltinChannelEncoding, ServiceRequestBytesAndCutData)
{
    Request request;
    request.sample.service_id = DDS_SERVICE_ID_TOPIC_QUERY;
    Bytes bytes = serializeRequest(request.sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    expected.resize(24, 0x00);
    expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ(28u, DDS_ServiceRequestPlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 1, 0, &request.sample));

    /* A body, big-endian, round trip. */
    request.sample.service_id = DDS_SERVICE_ID_LOCATOR_REACHABILITY;
    request.sample.instance_id.value[0] = 0xAB;
    request.sample.instance_id.value[15] = 0xCD;
    const DDS_Octet body[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&request.sample.request_body, body, 3));
    bytes = serializeRequest(request.sample, QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    ASSERT_EQ(31u, bytes.size());
    EXPECT_EQ(0x02, bytes[7]);
    EXPECT_EQ(0xAB, bytes[8]);
    EXPECT_EQ(31u, DDS_ServiceRequestPlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 0, 0, &request.sample));
    Request back;
    ASSERT_TRUE(deserializeRequest(bytes, &back.sample));
    EXPECT_EQ(2, back.sample.service_id);
    EXPECT_EQ(0, memcmp(&back.sample.instance_id, &request.sample.instance_id, 16));
    ASSERT_EQ(3, DDS_OctetSeq_get_length(&back.sample.request_body));
    EXPECT_EQ(3, *DDS_OctetSeq_get_reference(&back.sample.request_body, 2));

    /* Cut after the GUID: the body keeps its initial value; cut inside the GUID: refused. */
    Bytes cut(bytes.begin(), bytes.begin() + 24);
    Request shortened;
    ASSERT_TRUE(deserializeRequest(cut, &shortened.sample));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&shortened.sample.request_body));
    EXPECT_EQ(0xCD, shortened.sample.instance_id.value[15]);
    cut.resize(18);
    EXPECT_FALSE(deserializeRequest(cut, &shortened.sample));

    /* A count beyond the data fails rather than allocating for it. */
    Bytes huge = bytes;
    huge[24] = 0x7F;
    EXPECT_FALSE(deserializeRequest(huge, &shortened.sample));
    /* No room for the body: the encoder fails. */
    EXPECT_TRUE(serializeRequest(request.sample, 0, 29).empty());
}

TEST(BuiltinChannelEncoding, ServiceRequestKeyAndSizes)
{
    Request request;
    request.sample.service_id = 7;
    request.sample.instance_id.value[3] = 9;
    DDS_ServiceRequestKeyHolder key;
    DDS_ServiceRequest_initialize(&key);
    EXPECT_TRUE(DDS_ServiceRequestPlugin_instance_to_key(nullptr, &key, &request.sample));
    EXPECT_FALSE(DDS_ServiceRequestPlugin_instance_to_key(nullptr, &key, nullptr));
    EXPECT_EQ(7, key.service_id);
    EXPECT_EQ(9, key.instance_id.value[3]);

    char buffer[32] = {};
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
    ASSERT_TRUE(
        DDS_ServiceRequestPlugin_serialize_key(nullptr, &request.sample, &stream, QEL_TRUE, 0, QEL_TRUE, nullptr));
    EXPECT_EQ(24, QELCdrStream_getCurrentPositionOffset(&stream));
    EXPECT_EQ(7, buffer[7]);
    DDS_ServiceRequestKeyHolder back;
    DDS_ServiceRequest_initialize(&back);
    QELCdrStream_resetPosition(&stream);
    ASSERT_TRUE(DDS_ServiceRequestPlugin_deserialize_key_sample(nullptr, &back, &stream, QEL_TRUE, QEL_TRUE, nullptr));
    EXPECT_EQ(7, back.service_id);
    EXPECT_EQ(9, back.instance_id.value[3]);
    DDS_ServiceRequest_finalize(&key);
    DDS_ServiceRequest_finalize(&back);

    EXPECT_EQ(0x7FFFFBFFu, DDS_ChannelTypePlugin_get_unbounded_size(nullptr, QEL_TRUE, 0, 0));
    /* From offset 1: padding to 2, the header, padding to 4, then 24 octets. */
    EXPECT_EQ(27u, DDS_ServiceRequestPlugin_get_serialized_sample_min_size(nullptr, QEL_FALSE, 0, 1));
    EXPECT_EQ(31u, DDS_ServiceRequestPlugin_get_serialized_sample_min_size(nullptr, QEL_TRUE, 0, 1));
    EXPECT_EQ(1u, DDS_ServiceRequestPlugin_get_serialized_sample_min_size(nullptr, QEL_TRUE, 4, 0));
    EXPECT_EQ(1u, DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 12, 0, nullptr));
}

TEST(BuiltinChannelEncoding, GenericMessageRoundTripMatchesItsSize)
{
    DDS_ParticipantGenericMessage message;
    ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    message.message_identity.source_guid.value[0] = 0x11;
    message.message_identity.sequence_number = {1, 2};
    message.related_message_identity.sequence_number = {-1, 0xFFFFFFFFu};
    message.source_endpoint_key.value[15] = 0xC3;
    ASSERT_NE(nullptr, DDS_String_replace(&message.message_class_id, "dds.sec.auth"));
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&message.message_data, 1));
    DDS_DataHolder_t *holder = DDS_DataHolderSeq_get_reference(&message.message_data, 0);
    ASSERT_NE(nullptr, DDS_String_replace(&holder->class_id, "c"));
    ASSERT_TRUE(DDS_PropertySeq_set_length(&holder->properties, 1));
    DDS_Property_t *property = DDS_PropertySeq_get_reference(&holder->properties, 0);
    ASSERT_NE(nullptr, DDS_String_replace(&property->name, "n"));
    ASSERT_NE(nullptr, DDS_String_replace(&property->value, "value"));
    ASSERT_TRUE(DDS_BinaryPropertySeq_set_length(&holder->binary_properties, 1));
    DDS_BinaryProperty_t *binary = DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, 0);
    ASSERT_NE(nullptr, DDS_String_replace(&binary->name, "b"));
    const DDS_Octet octets[] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&binary->value, octets, 5));

    for (QELCdrEncapsulationId id : {0, 1, 7}) {
        SCOPED_TRACE(id);
        std::vector<char> buffer(512, 0x55);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        stream.zeroPadding = 1;
        ASSERT_TRUE(
            DDS_ParticipantGenericMessagePlugin_serialize(nullptr, &message, &stream, QEL_TRUE, id, QEL_TRUE, nullptr));
        int32_t written = QELCdrStream_getCurrentPositionOffset(&stream);
        EXPECT_EQ((uint32_t)written,
                  DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(nullptr, QEL_TRUE, id, 0, &message));
        EXPECT_LE(DDS_ParticipantGenericMessagePlugin_get_serialized_sample_min_size(nullptr, QEL_TRUE, id, 0),
                  (uint32_t)written);

        DDS_ParticipantGenericMessage back;
        ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&back, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        QELCdrStream_setBuffer(&stream, buffer.data(), written);
        void *sample = &back;
        ASSERT_TRUE(DDS_ParticipantGenericMessagePlugin_deserialize(nullptr, &sample, nullptr, &stream, QEL_TRUE,
                                                                    QEL_TRUE, nullptr));
        EXPECT_EQ(0x11, back.message_identity.source_guid.value[0]);
        EXPECT_EQ(2u, back.message_identity.sequence_number.low);
        EXPECT_EQ(1, back.message_identity.sequence_number.high);
        EXPECT_EQ(-1, back.related_message_identity.sequence_number.high);
        EXPECT_EQ(0xC3, back.source_endpoint_key.value[15]);
        EXPECT_STREQ("dds.sec.auth", back.message_class_id);
        ASSERT_EQ(1, DDS_DataHolderSeq_get_length(&back.message_data));
        DDS_DataHolder_t *got = DDS_DataHolderSeq_get_reference(&back.message_data, 0);
        EXPECT_STREQ("value", DDS_PropertySeq_get_reference(&got->properties, 0)->value);
        EXPECT_EQ(5, DDS_OctetSeq_get_length(&DDS_BinaryPropertySeq_get_reference(&got->binary_properties, 0)->value));
        /* Cut inside the data holders: refused, since more than 3 octets were left. */
        QELCdrStream_setBuffer(&stream, buffer.data(), written - 6);
        EXPECT_FALSE(DDS_ParticipantGenericMessagePlugin_deserialize(nullptr, &sample, nullptr, &stream, QEL_TRUE,
                                                                     QEL_TRUE, nullptr));
        DDS_ParticipantGenericMessage_t_finalize_ex(&back, DDS_BOOLEAN_TRUE);
    }
    DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);
}

TEST(BuiltinChannelEncoding, TopicQuerySelectionBytes)
{
    Query query;
    ASSERT_NE(nullptr, DDS_String_replace(&query.data.topic_query_selection.filter_expression, "1 = 1"));
    query.data.sync_sequence_number = {3, 4};
    ASSERT_NE(nullptr, DDS_String_replace(&query.data.topic_name, "T"));
    query.data.original_related_reader_guid.value[0] = 0xEE;
    Bytes bytes = encodeQuery(query.data);
    const Bytes selection = {0x01, 0x7F, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x06,
                             0x00, 0x00, 0x00, '1',  ' ',  '=',  ' ',  '1',  0x00, 0x00, 0x00, 0x01, 0x7F,
                             0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00};
    ASSERT_GT(bytes.size(), 16u + selection.size());
    const Bytes header = {0x00, 0x03, 0x00, 0x00, 0x01, 0x7F, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 52, 0x00, 0x00, 0x00};
    EXPECT_EQ(header, Bytes(bytes.begin(), bytes.begin() + 16));
    EXPECT_EQ(selection, Bytes(bytes.begin() + 16, bytes.begin() + 16 + 52));
    EXPECT_EQ(0x02, bytes[bytes.size() - 4]);
    EXPECT_EQ(0x7F, bytes[bytes.size() - 3]);

    Query back;
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back.data, (const char *)bytes.data(),
                                                                     (uint32_t)bytes.size()));
    EXPECT_EQ(nullptr, back.data.topic_query_selection.filter_class_name);
    EXPECT_STREQ("1 = 1", back.data.topic_query_selection.filter_expression);
    EXPECT_EQ(3, back.data.sync_sequence_number.high);
    EXPECT_EQ(4u, back.data.sync_sequence_number.low);
    EXPECT_STREQ("T", back.data.topic_name);
    EXPECT_EQ(0xEE, back.data.original_related_reader_guid.value[0]);

    /* A class name, parameters and the continuous kind survive the trip too. */
    ASSERT_NE(nullptr, DDS_String_replace(&query.data.topic_query_selection.filter_class_name, "DDSSQL"));
    ASSERT_TRUE(DDS_StringSeq_set_length(&query.data.topic_query_selection.filter_parameters, 2));
    *DDS_StringSeq_get_reference(&query.data.topic_query_selection.filter_parameters, 0) = DDS_String_dup("a");
    *DDS_StringSeq_get_reference(&query.data.topic_query_selection.filter_parameters, 1) = DDS_String_dup("bcd");
    query.data.topic_query_selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    bytes = encodeQuery(query.data);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back.data, (const char *)bytes.data(),
                                                                     (uint32_t)bytes.size()));
    EXPECT_STREQ("DDSSQL", back.data.topic_query_selection.filter_class_name);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&back.data.topic_query_selection.filter_parameters));
    EXPECT_STREQ("bcd", *DDS_StringSeq_get_reference(&back.data.topic_query_selection.filter_parameters, 1));
    EXPECT_EQ(DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS, back.data.topic_query_selection.kind);

    /* Too small a buffer fails. */
    uint32_t small = (uint32_t)bytes.size() - 1;
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer((char *)bytes.data(), &small, &query.data));
}

/* A big-endian peer's query, with members this side does not know in the query and in its selection. */
/* A query decoded into one that held a class name replaces it, or drops it when none arrives; nothing is leaked. */
TEST(BuiltinChannelEncoding, DecodingReplacesTheClassNameAQueryHeld)
{
    Query withClass;
    ASSERT_NE(nullptr, DDS_String_replace(&withClass.data.topic_query_selection.filter_class_name, "DDSSQL"));
    ASSERT_NE(nullptr, DDS_String_replace(&withClass.data.topic_query_selection.filter_expression, "1 = 1"));
    Query withoutClass;
    ASSERT_NE(nullptr, DDS_String_replace(&withoutClass.data.topic_query_selection.filter_expression, "1 = 1"));
    const struct {
        Bytes bytes;
        const char *className;
    } cases[] = {{encodeQuery(withClass.data), "DDSSQL"},
                 {encodeQuery(withClass.data), "DDSSQL"},
                 {encodeQuery(withoutClass.data), nullptr}};
    Query back;
    for (const auto &c : cases) {
        ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back.data, (const char *)c.bytes.data(),
                                                                         (uint32_t)c.bytes.size()));
        if (c.className == nullptr) {
            EXPECT_EQ(nullptr, back.data.topic_query_selection.filter_class_name);
        } else {
            EXPECT_STREQ(c.className, back.data.topic_query_selection.filter_class_name);
        }
    }
}

TEST(BuiltinChannelEncoding, BigEndianTopicQuerySkipsUnknownMembers)
{
    const Bytes bytes = {
        0x00, 0x02, 0x00, 0x00,                                                 /* PL_CDR_BE */
        0x7F, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, /* selection, 28 octets */
        0x00, 0x09, 0x00, 0x04, 0xAA, 0xBB, 0xCC, 0xDD,                         /* unknown selection member */
        0x00, 0x01, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x06,                         /* filter expression */
        '1',  ' ',  '=',  ' ',  '1',  0x00, 0x00, 0x00,                         /* its characters */
        0x7F, 0x02, 0x00, 0x00,                                                 /* end of the selection */
        0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, /* sync sequence number */
        0x00, 0x07, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04,                         /* unknown query member */
        0x00, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 'T',  0x00, 0x00, 0x00, /* topic name */
        0x00, 0x03, 0x00, 0x10,                                                 /* reader GUID */
        0xEE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         /* its first octets */
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F,                         /* and its last */
        0x7F, 0x02, 0x00, 0x00};
    Query back;
    ASSERT_TRUE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back.data, (const char *)bytes.data(),
                                                                     (uint32_t)bytes.size()));
    EXPECT_STREQ("1 = 1", back.data.topic_query_selection.filter_expression);
    EXPECT_EQ(3, back.data.sync_sequence_number.high);
    EXPECT_EQ(4u, back.data.sync_sequence_number.low);
    EXPECT_STREQ("T", back.data.topic_name);
    EXPECT_EQ(0xEE, back.data.original_related_reader_guid.value[0]);
    EXPECT_EQ(0x0F, back.data.original_related_reader_guid.value[15]);

    /* The same unknown selection member marked must-understand refuses the query. */
    Bytes mustUnderstand = bytes;
    mustUnderstand[16] = 0x40;
    Query refused;
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(
        &refused.data, (const char *)mustUnderstand.data(), (uint32_t)mustUnderstand.size()));
}

TEST(BuiltinChannelEncoding, TopicQueryKindOutsideTheEnumerationIsRefused)
{
    Query query;
    query.data.topic_query_selection.kind = 5;
    DdsLogCapture log;
    uint32_t length = 256;
    std::vector<char> buffer(length);
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(buffer.data(), &length, &query.data));
    EXPECT_TRUE(log.contains("invalid enum value 5 for enumerator DDS_TopicQuerySelectionKind"));

    /* Received: patch the kind's value in an encoding of kind 1. */
    query.data.topic_query_selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    Bytes bytes = encodeQuery(query.data);
    ASSERT_FALSE(bytes.empty());
    const unsigned char kindHeader[] = {0x03, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
    auto at = std::search(bytes.begin(), bytes.end(), kindHeader, kindHeader + 8);
    ASSERT_NE(bytes.end(), at);
    at[4] = 7;
    Query back;
    EXPECT_FALSE(DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(&back.data, (const char *)bytes.data(),
                                                                      (uint32_t)bytes.size()));
    EXPECT_TRUE(log.contains("received invalid enumerator value 7 for enumeration DDS_TopicQuerySelectionKind"));
}

TEST(BuiltinChannelEncoding, LocatorReachabilityBytesAndUnknownMembers)
{
    DDS_LocatorReachabilityData data = {DDS_SEQUENCE_INITIALIZER};
    uint32_t length = 0;
    ASSERT_TRUE(DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &data));
    ASSERT_EQ(24u, length);
    Bytes bytes(length);
    ASSERT_TRUE(DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer((char *)bytes.data(), &length, &data));
    const Bytes empty = {0x00, 0x03, 0x00, 0x00, 0x01, 0x7f, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7f, 0x00, 0x00};
    EXPECT_EQ(empty, bytes);

    ASSERT_TRUE(DDS_LocatorSeq_set_length(&data.locator_list, 2));
    DDS_LocatorSeq_get_reference(&data.locator_list, 0)->kind = 1;
    DDS_LocatorSeq_get_reference(&data.locator_list, 1)->port = 7400;
    DDS_LocatorSeq_get_reference(&data.locator_list, 1)->address[15] = 0x7F;
    ASSERT_TRUE(DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &length, &data));
    ASSERT_EQ(24u + 48u, length);
    bytes.assign(length, 0);
    ASSERT_TRUE(DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer((char *)bytes.data(), &length, &data));

    /* An unknown member (id 9, short form) before the list is skipped; with must-understand it fails. */
    Bytes withUnknown(bytes.begin(), bytes.begin() + 4);
    withUnknown.insert(withUnknown.end(), {0x09, 0x00, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD});
    withUnknown.insert(withUnknown.end(), bytes.begin() + 4, bytes.end());
    DDS_LocatorReachabilityData back = {DDS_SEQUENCE_INITIALIZER};
    ASSERT_TRUE(DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(&back, (const char *)withUnknown.data(),
                                                                              (uint32_t)withUnknown.size()));
    ASSERT_EQ(2, DDS_LocatorSeq_get_length(&back.locator_list));
    EXPECT_EQ(1, DDS_LocatorSeq_get_reference(&back.locator_list, 0)->kind);
    EXPECT_EQ(7400u, DDS_LocatorSeq_get_reference(&back.locator_list, 1)->port);
    EXPECT_EQ(0x7F, DDS_LocatorSeq_get_reference(&back.locator_list, 1)->address[15]);
    withUnknown[5] = 0x40;
    EXPECT_FALSE(DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(&back, (const char *)withUnknown.data(),
                                                                               (uint32_t)withUnknown.size()));
    /* A count beyond the data is refused. */
    bytes[16] = 0xFF;
    EXPECT_FALSE(DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(&back, (const char *)bytes.data(),
                                                                               (uint32_t)bytes.size()));
    DDS_LocatorSeq_finalize(&back.locator_list);
    DDS_LocatorSeq_finalize(&data.locator_list);
}

/* A reader's service-request keys come from its key pool and take a key read from the wire. */
TEST(BuiltinChannelEncoding, ServiceRequestKeysFromTheReadersPoolTakeAKeyFromTheWire)
{
    PRESTypePlugin *plugin = DDS_ServiceRequestPlugin_new();
    ASSERT_NE(nullptr, plugin);
    PRESTypePluginParticipantInfo participantInfo;
    memset(&participantInfo, 0, sizeof(participantInfo));
    PRESTypePluginParticipantData participantData =
        plugin->on_participant_attached(nullptr, &participantInfo, QEL_TRUE, nullptr, nullptr);
    ASSERT_NE(nullptr, participantData);
    PRESTypePluginEndpointInfo endpointInfo;
    memset(&endpointInfo, 0, sizeof(endpointInfo));
    endpointInfo.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_READER;
    endpointInfo.keyed = QEL_TRUE;
    endpointInfo.initialInstanceCount = 1;
    endpointInfo.maxInstanceCount = 2;
    endpointInfo.typePlugin = plugin;
    PRESTypePluginEndpointData endpoint =
        plugin->on_endpoint_attached(participantData, &endpointInfo, QEL_TRUE, nullptr);
    ASSERT_NE(nullptr, endpoint);

    DDS_ServiceRequest request;
    DDS_ServiceRequest_initialize(&request);
    request.service_id = 3;
    request.instance_id.value[15] = 0xC7;
    char buffer[32] = {0};
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
    ASSERT_TRUE(plugin->serialize_key(endpoint, &request, &stream, QEL_TRUE, QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_TRUE,
                                      nullptr));

    void *handle = nullptr;
    void *key = plugin->get_key(endpoint, &handle);
    ASSERT_NE(nullptr, key);
    QELCdrStream input;
    QELCdrStream_init(&input);
    QELCdrStream_setBuffer(&input, buffer, QELCdrStream_getCurrentPositionOffset(&stream));
    QELBool drop = QEL_TRUE;
    ASSERT_TRUE(plugin->deserialize_key(endpoint, &key, &drop, &input, QEL_TRUE, QEL_TRUE, nullptr));
    EXPECT_FALSE(drop);
    const DDS_ServiceRequestKeyHolder *holder = (const DDS_ServiceRequestKeyHolder *)key;
    EXPECT_EQ(3, holder->service_id);
    EXPECT_EQ(0xC7, holder->instance_id.value[15]);
    EXPECT_FALSE(plugin->deserialize_key(endpoint, nullptr, nullptr, &input, QEL_TRUE, QEL_TRUE, nullptr));
    plugin->return_key(endpoint, key, handle);

    DDS_ServiceRequest_finalize(&request);
    plugin->on_endpoint_detached(endpoint);
    plugin->on_participant_detached(participantData);
    QELOsapiHeap_freeStructure(plugin);
}

TEST(BuiltinChannelEncoding, ServiceRequestPluginTableAndKeyHash)
{
    PRESTypePlugin *plugin = DDS_ServiceRequestPlugin_new();
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("DDS_ServiceRequest", plugin->endpointTypeName);
    EXPECT_EQ(2, plugin->get_key_kind());
    EXPECT_EQ(0x00561234u, plugin->kind);
    EXPECT_EQ(2u, plugin->version);
    /* the key is service_id and instance_id: bounded, so readers do not reserve the unbounded size per instance */
    EXPECT_EQ(24u, plugin->get_serialized_key_max_size(nullptr, QEL_FALSE, 0, 0));
    EXPECT_EQ(28u, plugin->get_serialized_key_max_size(nullptr, QEL_TRUE, 1, 0));

    PRESTypePluginParticipantInfo participantInfo;
    memset(&participantInfo, 0, sizeof(participantInfo));
    PRESTypePluginParticipantData participantData =
        plugin->on_participant_attached(nullptr, &participantInfo, QEL_TRUE, nullptr, nullptr);
    ASSERT_NE(nullptr, participantData);
    PRESTypePluginEndpointInfo endpointInfo;
    memset(&endpointInfo, 0, sizeof(endpointInfo));
    endpointInfo.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_WRITER;
    /* Pooled buffers of the unbounded size would be preallocated: a threshold keeps them small. */
    const PRESTypePluginProperty threshold = {"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size",
                                              "256", QEL_FALSE};
    endpointInfo.property.count = 1;
    endpointInfo.property.entries = &threshold;
    PRESTypePluginEndpointData endpoint =
        plugin->on_endpoint_attached(participantData, &endpointInfo, QEL_TRUE, nullptr);
    ASSERT_NE(nullptr, endpoint);
    EXPECT_EQ(0x7FFFFBFFu, ((PRESTypePluginDefaultEndpointData *)endpoint)->serializedSampleMaxSize);

    DDS_ServiceRequest *sample = (DDS_ServiceRequest *)plugin->create_sample(endpoint);
    ASSERT_NE(nullptr, sample);
    sample->service_id = 1;
    sample->instance_id.value[0] = 0x01;
    /* The hash is the MD5 of 00 00 00 01, then the GUID. */
    unsigned char key[20] = {0, 0, 0, 1, 0x01};
    unsigned char digest[16];
    QELCdrMD5_digest(digest, key, (int32_t)sizeof(key));
    MIGRtpsKeyHash hash;
    memset(&hash, 0, sizeof(hash));
    ASSERT_TRUE(plugin->instance_to_keyhash(endpoint, &hash, sample, 1));
    EXPECT_EQ(16, hash.length);
    EXPECT_EQ(0, memcmp(digest, hash.value, 16));

    /* From the serialized sample, little-endian with its header: the same hash. */
    Bytes bytes = serializeRequest(*sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    MIGRtpsKeyHash fromWire;
    memset(&fromWire, 0, sizeof(fromWire));
    ASSERT_TRUE(plugin->serialized_sample_to_keyhash(endpoint, &stream, &fromWire, QEL_TRUE, nullptr));
    EXPECT_EQ(0, memcmp(hash.value, fromWire.value, 16));
    EXPECT_TRUE(plugin->serialized_sample_to_keyhash(endpoint, nullptr, &fromWire, QEL_TRUE, nullptr));

    plugin->destroy_sample(endpoint, sample);
    plugin->on_endpoint_detached(endpoint);
    plugin->on_participant_detached(participantData);
    QELOsapiHeap_freeStructure(plugin);

    plugin = DDS_ParticipantGenericMessagePlugin_new();
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("ParticipantGenericMessage", plugin->endpointTypeName);
    EXPECT_EQ(0, plugin->get_key_kind());
    EXPECT_EQ(nullptr, plugin->instance_to_keyhash);
    EXPECT_EQ(nullptr, plugin->serialize_key);
    QELOsapiHeap_freeStructure(plugin);
}

TEST(BuiltinChannelEncoding, CutClassIdWithoutTerminatorIsLeftEmpty)
{
    /* A generic message whose class id announces 3 characters and ends before its NUL, with 2 octets left. */
    Bytes bytes = {0x00, 0x01, 0x00, 0x00};
    bytes.resize(4 + 96, 0x00);
    bytes.insert(bytes.end(), {0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'});
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
    DDS_ParticipantGenericMessage message;
    ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    void *sample = &message;
    ASSERT_TRUE(DDS_ParticipantGenericMessagePlugin_deserialize(nullptr, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE,
                                                                nullptr));
    ASSERT_NE(nullptr, message.message_class_id);
    EXPECT_STREQ("", message.message_class_id);
    /* Header, identities, keys, an empty class id and no data holders. */
    EXPECT_EQ(112u, DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(nullptr, QEL_TRUE, 1, 0, &message));
    DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);
}
