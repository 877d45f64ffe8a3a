#include <string.h>

#include "cdr/ParameterList.h"
#include "cdr/String.h"
#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/infrastructure/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const uint32_t CHANNEL_STRING_MAX = 0x7FFFFFFFu;
const uint32_t CHANNEL_SEQUENCE_MAX = 0x7FFFFFFEu;
const char *const CHANNEL_KIND_TYPE_NAME = "DDS_TopicQuerySelectionKind";

/* Member ids of the mutable types. */
enum : uint32_t {
    SELECTION_CLASS_NAME = 0,
    SELECTION_EXPRESSION = 1,
    SELECTION_PARAMETERS = 2,
    SELECTION_KIND = 3,
    QUERY_SELECTION = 0,
    QUERY_SYNC_SEQUENCE_NUMBER = 1,
    QUERY_TOPIC_NAME = 2,
    QUERY_READER_GUID = 3,
    REACHABILITY_LOCATORS = 0
};

/* The mutable types' header ids: a plain id becomes its parameter-list form. */
QELCdrEncapsulationId channelMutableId(QELCdrEncapsulationId id)
{
    switch (id) {
    case QEL_CDR_ENCAPSULATION_ID_CDR_BE:
        return QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE;
    case QEL_CDR_ENCAPSULATION_ID_CDR_LE:
        return QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE;
    case QEL_CDR_ENCAPSULATION_ID_CDR2_BE:
        return QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE;
    case QEL_CDR_ENCAPSULATION_ID_CDR2_LE:
        return QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE;
    default:
        return id;
    }
}

/* Keeps the caller's alignment origin across an operation that moves it past a header. */
struct ChannelOrigin {
    QELCdrStream *stream;
    char *origin;
    explicit ChannelOrigin(QELCdrStream *s) : stream(s), origin(s->alignmentOrigin) {}
    ~ChannelOrigin() { stream->alignmentOrigin = origin; }
    ChannelOrigin(const ChannelOrigin &) = delete;
    ChannelOrigin &operator=(const ChannelOrigin &) = delete;
};

bool channelWriteGuid(QELCdrStream *stream, const DDS_GUID_t *guid)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return false;
    }
    memcpy(stream->currentPosition, guid->value, 16);
    stream->currentPosition += 16;
    return true;
}

bool channelReadGuid(QELCdrStream *stream, DDS_GUID_t *guid)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return false;
    }
    memcpy(guid->value, stream->currentPosition, 16);
    stream->currentPosition += 16;
    return true;
}

bool channelWriteString(QELCdrStream *stream, const char *string)
{
    return QELCdrStream_serializeString(stream, string, CHANNEL_STRING_MAX) != 0;
}

/* A string that could not be read is left empty: its buffer may hold received octets without a NUL. */
bool channelReadString(QELCdrStream *stream, char **string)
{
    if (QELCdrStream_deserializeAndAllocateString(stream, string, CHANNEL_STRING_MAX, QEL_TRUE)) {
        return true;
    }
    if (*string != nullptr) {
        (*string)[0] = '\0';
    }
    return false;
}

bool channelWriteCount(QELCdrStream *stream, DDS_UnsignedLong count)
{
    return count <= CHANNEL_SEQUENCE_MAX && QELCdrStream_serializeUnsignedLong(stream, count);
}

/* Looks at a sequence's count; it cannot announce more elements than octets remain. */
bool channelLookCount(QELCdrStream *stream, uint32_t *count)
{
    return QELCdrStream_lookUnsignedLong(stream, count) && *count <= CHANNEL_SEQUENCE_MAX &&
           (int64_t)*count <= (int64_t)QELCdrStream_getRemainder(stream);
}

bool channelWriteOctets(QELCdrStream *stream, DDS_OctetSeq *octets)
{
    DDS_Long length = DDS_OctetSeq_get_length(octets);
    if (!channelWriteCount(stream, (DDS_UnsignedLong)length) || !QELCdrStream_checkSize(stream, length)) {
        return false;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        *stream->currentPosition++ = (char)*DDS_OctetSeq_get_reference(octets, i);
    }
    return true;
}

/* Result of reading one member of an extensible type: read, missing at the end, or broken. */
enum ChannelRead { CHANNEL_READ_OK, CHANNEL_READ_SHORT, CHANNEL_READ_FAILED };

/*
 * Sizing the sequence for its count fails the read whatever remains; so does
 * a count promising more octets than arrived, before anything is allocated.
 */
ChannelRead channelReadOctets(QELCdrStream *stream, DDS_OctetSeq *octets)
{
    uint32_t count = 0;
    if (!QELCdrStream_lookUnsignedLong(stream, &count)) {
        return CHANNEL_READ_SHORT;
    }
    if (!channelLookCount(stream, &count) || !DDS_OctetSeq_set_maximum(octets, (DDS_Long)count)) {
        return CHANNEL_READ_FAILED;
    }
    QELCdrStream_deserializeUnsignedLong(stream, &count);
    if (!QELCdrStream_checkSize(stream, count)) {
        return CHANNEL_READ_FAILED;
    }
    DDS_OctetSeq_set_length(octets, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        *DDS_OctetSeq_get_reference(octets, (DDS_Long)i) = (DDS_Octet)*stream->currentPosition++;
    }
    return CHANNEL_READ_OK;
}

/* A member that could not be read ends an extensible sample when under 4 octets remain. */
bool channelShortEnds(QELCdrStream *stream, ChannelRead result)
{
    return result == CHANNEL_READ_SHORT && QELCdrStream_getRemainder(stream) < 4;
}

bool channelWriteSequenceNumber(QELCdrStream *stream, const DDS_SequenceNumber_t *number)
{
    int64_t value = (int64_t)(((uint64_t)(uint32_t)number->high << 32) | number->low);
    return QELCdrStream_serializeSignedLongLong(stream, value) != 0;
}

bool channelReadSequenceNumber(QELCdrStream *stream, DDS_SequenceNumber_t *number)
{
    int64_t value = 0;
    if (!QELCdrStream_deserializeSignedLongLong(stream, &value)) {
        return false;
    }
    number->high = (DDS_Long)(int32_t)((uint64_t)value >> 32);
    number->low = (DDS_UnsignedLong)((uint64_t)value & 0xFFFFFFFFu);
    return true;
}

bool channelWriteHeader(QELCdrStream *stream, QELBool serializeEncapsulation, QELCdrEncapsulationId id)
{
    if (!serializeEncapsulation) {
        return true;
    }
    if (!QELCdrEncapsulation_isValidId(id)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_INVALID_ENCAPSULATION_d, (int)id);
        return false;
    }
    return QELCdrStream_writeEncapsulationHeader(stream, id) != 0;
}

bool channelReadHeader(QELCdrStream *stream, QELBool deserializeEncapsulation)
{
    return !deserializeEncapsulation || QELCdrStream_readEncapsulationHeader(stream) != 0;
}

/* ---- extensible types ---- */

bool channelWriteServiceRequest(QELCdrStream *stream, const DDS_ServiceRequest *request)
{
    return QELCdrStream_serializeLong(stream, request->service_id) && channelWriteGuid(stream, &request->instance_id) &&
           channelWriteOctets(stream, (DDS_OctetSeq *)&request->request_body);
}

bool channelReadServiceRequest(QELCdrStream *stream, DDS_ServiceRequest *request)
{
    DDS_ServiceRequest_initialize_ex(request, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE);
    if (!QELCdrStream_deserializeLong(stream, &request->service_id)) {
        return channelShortEnds(stream, CHANNEL_READ_SHORT);
    }
    if (!channelReadGuid(stream, &request->instance_id)) {
        return channelShortEnds(stream, CHANNEL_READ_SHORT);
    }
    ChannelRead body = channelReadOctets(stream, &request->request_body);
    return body == CHANNEL_READ_OK || channelShortEnds(stream, body);
}

bool channelWriteIdentity(QELCdrStream *stream, const DDS_MessageIdentity_t *identity)
{
    return channelWriteGuid(stream, &identity->source_guid) &&
           channelWriteSequenceNumber(stream, &identity->sequence_number);
}

ChannelRead channelReadIdentity(QELCdrStream *stream, DDS_MessageIdentity_t *identity)
{
    return channelReadGuid(stream, &identity->source_guid) &&
                   channelReadSequenceNumber(stream, &identity->sequence_number)
               ? CHANNEL_READ_OK
               : CHANNEL_READ_SHORT;
}

bool channelWriteDataHolder(QELCdrStream *stream, DDS_DataHolder_t *holder)
{
    DDS_Long properties = DDS_PropertySeq_get_length(&holder->properties);
    if (!channelWriteString(stream, holder->class_id) || !channelWriteCount(stream, (DDS_UnsignedLong)properties)) {
        return false;
    }
    for (DDS_Long i = 0; i < properties; ++i) {
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&holder->properties, i);
        if (!channelWriteString(stream, property->name) || !channelWriteString(stream, property->value)) {
            return false;
        }
    }
    DDS_Long binaries = DDS_BinaryPropertySeq_get_length(&holder->binary_properties);
    if (!channelWriteCount(stream, (DDS_UnsignedLong)binaries)) {
        return false;
    }
    for (DDS_Long i = 0; i < binaries; ++i) {
        DDS_BinaryProperty_t *property = DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, i);
        if (!channelWriteString(stream, property->name) || !channelWriteOctets(stream, &property->value)) {
            return false;
        }
    }
    return true;
}

ChannelRead channelReadDataHolder(QELCdrStream *stream, DDS_DataHolder_t *holder)
{
    DDS_DataHolder_t_initialize_ex(holder, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE);
    if (!channelReadString(stream, &holder->class_id)) {
        return CHANNEL_READ_SHORT;
    }
    uint32_t count = 0;
    if (!QELCdrStream_lookUnsignedLong(stream, &count)) {
        return CHANNEL_READ_SHORT;
    }
    if (!channelLookCount(stream, &count) || !DDS_PropertySeq_set_maximum(&holder->properties, (DDS_Long)count)) {
        return CHANNEL_READ_FAILED;
    }
    QELCdrStream_deserializeUnsignedLong(stream, &count);
    DDS_PropertySeq_set_length(&holder->properties, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&holder->properties, (DDS_Long)i);
        if (!channelReadString(stream, &property->name) || !channelReadString(stream, &property->value)) {
            return CHANNEL_READ_FAILED;
        }
    }
    if (!QELCdrStream_lookUnsignedLong(stream, &count)) {
        return CHANNEL_READ_SHORT;
    }
    if (!channelLookCount(stream, &count) ||
        !DDS_BinaryPropertySeq_set_maximum(&holder->binary_properties, (DDS_Long)count)) {
        return CHANNEL_READ_FAILED;
    }
    QELCdrStream_deserializeUnsignedLong(stream, &count);
    DDS_BinaryPropertySeq_set_length(&holder->binary_properties, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        DDS_BinaryProperty_t *property = DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, (DDS_Long)i);
        if (!channelReadString(stream, &property->name) ||
            channelReadOctets(stream, &property->value) != CHANNEL_READ_OK) {
            return CHANNEL_READ_FAILED;
        }
    }
    return CHANNEL_READ_OK;
}

bool channelWriteGenericMessage(QELCdrStream *stream, const DDS_ParticipantGenericMessage *message)
{
    DDS_DataHolderSeq *holders = (DDS_DataHolderSeq *)&message->message_data;
    DDS_Long count = DDS_DataHolderSeq_get_length(holders);
    if (!channelWriteIdentity(stream, &message->message_identity) ||
        !channelWriteIdentity(stream, &message->related_message_identity) ||
        !channelWriteGuid(stream, &message->destination_participant_key) ||
        !channelWriteGuid(stream, &message->destination_endpoint_key) ||
        !channelWriteGuid(stream, &message->source_endpoint_key) ||
        !channelWriteString(stream, message->message_class_id) || !channelWriteCount(stream, (DDS_UnsignedLong)count)) {
        return false;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        if (!channelWriteDataHolder(stream, DDS_DataHolderSeq_get_reference(holders, i))) {
            return false;
        }
    }
    return true;
}

ChannelRead channelReadGenericMessageMembers(QELCdrStream *stream, DDS_ParticipantGenericMessage *message)
{
    ChannelRead result = channelReadIdentity(stream, &message->message_identity);
    if (result == CHANNEL_READ_OK) {
        result = channelReadIdentity(stream, &message->related_message_identity);
    }
    DDS_GUID_t *keys[] = {&message->destination_participant_key, &message->destination_endpoint_key,
                          &message->source_endpoint_key};
    for (DDS_GUID_t *key : keys) {
        if (result == CHANNEL_READ_OK && !channelReadGuid(stream, key)) {
            result = CHANNEL_READ_SHORT;
        }
    }
    if (result == CHANNEL_READ_OK && !channelReadString(stream, &message->message_class_id)) {
        result = CHANNEL_READ_SHORT;
    }
    if (result != CHANNEL_READ_OK) {
        return result;
    }
    uint32_t count = 0;
    if (!QELCdrStream_lookUnsignedLong(stream, &count)) {
        return CHANNEL_READ_SHORT;
    }
    if (!channelLookCount(stream, &count) || !DDS_DataHolderSeq_set_maximum(&message->message_data, (DDS_Long)count)) {
        return CHANNEL_READ_FAILED;
    }
    QELCdrStream_deserializeUnsignedLong(stream, &count);
    DDS_DataHolderSeq_set_length(&message->message_data, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        if (channelReadDataHolder(stream, DDS_DataHolderSeq_get_reference(&message->message_data, (DDS_Long)i)) !=
            CHANNEL_READ_OK) {
            return CHANNEL_READ_FAILED;
        }
    }
    return CHANNEL_READ_OK;
}

bool channelReadGenericMessage(QELCdrStream *stream, DDS_ParticipantGenericMessage *message)
{
    DDS_ParticipantGenericMessage_t_initialize_ex(message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE);
    ChannelRead result = channelReadGenericMessageMembers(stream, message);
    return result == CHANNEL_READ_OK || channelShortEnds(stream, result);
}

/* ---- mutable types ---- */

/* One member: header, value, zero padding; the caller's alignment origin is kept. */
struct ChannelMember {
    QELCdrStreamWindow window;
    char *lengthPosition;
    QELBool extended;
};

bool channelBeginMember(QELCdrStream *stream, ChannelMember *member, uint32_t id, QELBool extended)
{
    member->extended = extended;
    member->lengthPosition = QELCdrStream_serializeParameterHeader(stream, &member->window, extended, id, QEL_FALSE);
    return member->lengthPosition != nullptr;
}

bool channelEndMember(QELCdrStream *stream, ChannelMember *member)
{
    bool ok = QELCdrStream_finishParameterHeader(stream, &member->window, member->extended, member->lengthPosition);
    stream->alignmentOrigin = member->window.alignmentOrigin;
    return ok;
}

bool channelWriteStringMember(QELCdrStream *stream, uint32_t id, const char *string)
{
    ChannelMember member;
    return channelBeginMember(stream, &member, id, QEL_TRUE) && channelWriteString(stream, string) &&
           channelEndMember(stream, &member);
}

bool channelWriteSelection(QELCdrStream *stream, const DDS_TopicQuerySelection *selection)
{
    if (selection->filter_class_name != nullptr &&
        !channelWriteStringMember(stream, SELECTION_CLASS_NAME, selection->filter_class_name)) {
        return false;
    }
    if (!channelWriteStringMember(stream, SELECTION_EXPRESSION, selection->filter_expression)) {
        return false;
    }
    ChannelMember member;
    DDS_StringSeq *parameters = (DDS_StringSeq *)&selection->filter_parameters;
    DDS_Long count = DDS_StringSeq_get_length(parameters);
    if (!channelBeginMember(stream, &member, SELECTION_PARAMETERS, QEL_TRUE) ||
        !channelWriteCount(stream, (DDS_UnsignedLong)count)) {
        return false;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        if (!channelWriteString(stream, *DDS_StringSeq_get_reference(parameters, i))) {
            return false;
        }
    }
    /* The kind alone takes the short header: its 4 octets always fit the 16-bit length. */
    if (!channelEndMember(stream, &member) || !channelBeginMember(stream, &member, SELECTION_KIND, QEL_FALSE) ||
        !DDS_TopicQuerySelectionKindPlugin_serialize(nullptr, &selection->kind, stream, QEL_FALSE, 0, QEL_TRUE,
                                                     nullptr) ||
        !channelEndMember(stream, &member)) {
        return false;
    }
    return QELCdrStream_serializeParameterListEnd(stream) != 0;
}

bool channelWriteTopicQueryData(QELCdrStream *stream, const DDS_TopicQueryData *data)
{
    ChannelMember member;
    if (!channelBeginMember(stream, &member, QUERY_SELECTION, QEL_TRUE) ||
        !channelWriteSelection(stream, &data->topic_query_selection) || !channelEndMember(stream, &member) ||
        !channelBeginMember(stream, &member, QUERY_SYNC_SEQUENCE_NUMBER, QEL_TRUE) ||
        !QELCdrStream_serializeLong(stream, data->sync_sequence_number.high) ||
        !QELCdrStream_serializeUnsignedLong(stream, data->sync_sequence_number.low) ||
        !channelEndMember(stream, &member) || !channelWriteStringMember(stream, QUERY_TOPIC_NAME, data->topic_name) ||
        !channelBeginMember(stream, &member, QUERY_READER_GUID, QEL_TRUE) ||
        !channelWriteGuid(stream, &data->original_related_reader_guid) || !channelEndMember(stream, &member)) {
        return false;
    }
    return QELCdrStream_serializeParameterListEnd(stream) != 0;
}

bool channelWriteReachability(QELCdrStream *stream, const DDS_LocatorReachabilityData *data)
{
    ChannelMember member;
    DDS_LocatorSeq *locators = (DDS_LocatorSeq *)&data->locator_list;
    DDS_Long count = DDS_LocatorSeq_get_length(locators);
    if (!channelBeginMember(stream, &member, REACHABILITY_LOCATORS, QEL_TRUE) ||
        !channelWriteCount(stream, (DDS_UnsignedLong)count)) {
        return false;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(locators, i);
        if (!QELCdrStream_serializeLong(stream, locator->kind) ||
            !QELCdrStream_serializeUnsignedLong(stream, locator->port) || !QELCdrStream_checkSize(stream, 16)) {
            return false;
        }
        memcpy(stream->currentPosition, locator->address, 16);
        stream->currentPosition += 16;
    }
    return channelEndMember(stream, &member) && QELCdrStream_serializeParameterListEnd(stream) != 0;
}

/* Reads one member of a mutable type into its field; false fails the whole read. */
typedef bool (*ChannelMemberReader)(QELCdrStream *stream, void *sample, uint32_t id, bool *known);

/*
 * Members one header at a time until the sentinel or the end of the data;
 * padding headers and unknown members are skipped, unless an unknown one
 * must be understood.
 */
bool channelReadMembers(QELCdrStream *stream, void *sample, ChannelMemberReader reader)
{
    while (QELCdrStream_getRemainder(stream) > 0) {
        QELCdrStreamWindow window;
        uint32_t id = 0;
        uint32_t length = 0;
        QELBool extended = QEL_FALSE;
        QELBool mustUnderstand = QEL_FALSE;
        if (!QELCdrStream_deserializeParameterHeader(stream, &window, &id, &length, &extended, &mustUnderstand)) {
            return false;
        }
        bool ok = true;
        bool known = true;
        if (!extended && id == QEL_CDR_PID_LIST_END) {
            QELCdrStream_restoreParameterBuffer(stream, &window, length);
            stream->alignmentOrigin = window.alignmentOrigin;
            return true;
        }
        if (extended || id != QEL_CDR_PID_IGNORE) {
            ok = reader(stream, sample, id, &known);
            if (!known && mustUnderstand) {
                ok = false;
            }
        }
        QELCdrStream_restoreParameterBuffer(stream, &window, length);
        stream->alignmentOrigin = window.alignmentOrigin;
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool channelReadSelectionMember(QELCdrStream *stream, void *sample, uint32_t id, bool *known)
{
    DDS_TopicQuerySelection *selection = (DDS_TopicQuerySelection *)sample;
    switch (id) {
    case SELECTION_CLASS_NAME:
        return channelReadString(stream, &selection->filter_class_name);
    case SELECTION_EXPRESSION:
        return channelReadString(stream, &selection->filter_expression);
    case SELECTION_PARAMETERS: {
        uint32_t count = 0;
        if (!channelLookCount(stream, &count) ||
            !DDS_StringSeq_set_maximum(&selection->filter_parameters, (DDS_Long)count)) {
            return false;
        }
        QELCdrStream_deserializeUnsignedLong(stream, &count);
        DDS_StringSeq_set_length(&selection->filter_parameters, (DDS_Long)count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!channelReadString(stream, DDS_StringSeq_get_reference(&selection->filter_parameters, (DDS_Long)i))) {
                return false;
            }
        }
        return true;
    }
    case SELECTION_KIND:
        return DDS_TopicQuerySelectionKindPlugin_deserialize_sample(nullptr, &selection->kind, stream, QEL_FALSE,
                                                                    QEL_TRUE, nullptr) != 0;
    default:
        *known = false;
        return true;
    }
}

bool channelReadTopicQueryMember(QELCdrStream *stream, void *sample, uint32_t id, bool *known)
{
    DDS_TopicQueryData *data = (DDS_TopicQueryData *)sample;
    switch (id) {
    case QUERY_SELECTION:
        return channelReadMembers(stream, &data->topic_query_selection, channelReadSelectionMember);
    case QUERY_SYNC_SEQUENCE_NUMBER:
        return QELCdrStream_deserializeLong(stream, &data->sync_sequence_number.high) &&
               QELCdrStream_deserializeUnsignedLong(stream, &data->sync_sequence_number.low);
    case QUERY_TOPIC_NAME:
        return channelReadString(stream, &data->topic_name);
    case QUERY_READER_GUID:
        return channelReadGuid(stream, &data->original_related_reader_guid);
    default:
        *known = false;
        return true;
    }
}

bool channelReadReachabilityMember(QELCdrStream *stream, void *sample, uint32_t id, bool *known)
{
    DDS_LocatorReachabilityData *data = (DDS_LocatorReachabilityData *)sample;
    if (id != REACHABILITY_LOCATORS) {
        *known = false;
        return true;
    }
    uint32_t count = 0;
    if (!channelLookCount(stream, &count) || !DDS_LocatorSeq_set_maximum(&data->locator_list, (DDS_Long)count)) {
        return false;
    }
    QELCdrStream_deserializeUnsignedLong(stream, &count);
    DDS_LocatorSeq_set_length(&data->locator_list, (DDS_Long)count);
    for (uint32_t i = 0; i < count; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(&data->locator_list, (DDS_Long)i);
        if (!QELCdrStream_deserializeLong(stream, &locator->kind) ||
            !QELCdrStream_deserializeUnsignedLong(stream, &locator->port) || !QELCdrStream_checkSize(stream, 16)) {
            return false;
        }
        memcpy(locator->address, stream->currentPosition, 16);
        stream->currentPosition += 16;
    }
    return true;
}

/* The request-body codecs' stream: little-endian parameter-list header, options 0, zero padding. */
void channelBodyStream(QELCdrStream *stream, char *buffer, uint32_t length)
{
    QELCdrStream_init(stream);
    QELCdrStream_setBuffer(stream, buffer, (int32_t)length);
    stream->zeroPadding = 1;
    stream->encapsulationOptions = 0;
}

typedef bool (*ChannelBodyWriter)(QELCdrStream *stream, const void *data);

/* Encodes into a stream over the buffer; without one only the size is wanted. */
QELBool channelEncodeBody(char *buffer, uint32_t *length, const void *data, ChannelBodyWriter writer,
                          uint32_t exactSize)
{
    if (length == nullptr || data == nullptr) {
        return QEL_FALSE;
    }
    if (buffer == nullptr) {
        *length = exactSize;
        return exactSize != 0 ? QEL_TRUE : QEL_FALSE;
    }
    QELCdrStream stream;
    channelBodyStream(&stream, buffer, *length);
    if (!QELCdrStream_writeEncapsulationHeader(&stream, channelMutableId(QEL_CDR_ENCAPSULATION_ID_CDR_LE)) ||
        !writer(&stream, data)) {
        return QEL_FALSE;
    }
    *length = (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream);
    return QEL_TRUE;
}

uint32_t up(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1u) & ~(alignment - 1u);
}

/* Sizes count from an aligned origin: the header's 4 octets keep every later alignment. */
uint32_t channelStringSize(uint32_t offset, const char *string)
{
    return up(offset, 4) + 4 + (string != nullptr ? (uint32_t)strlen(string) + 1 : 0);
}

uint32_t channelExtendedMemberEnd(uint32_t bodySize, uint32_t offset)
{
    return up(offset, 4) + 12 + up(bodySize, 4);
}

uint32_t channelSelectionSize(const DDS_TopicQuerySelection *selection)
{
    uint32_t offset = 0;
    if (selection->filter_class_name != nullptr) {
        offset = channelExtendedMemberEnd(channelStringSize(0, selection->filter_class_name), offset);
    }
    offset = channelExtendedMemberEnd(channelStringSize(0, selection->filter_expression), offset);
    DDS_StringSeq *parameters = (DDS_StringSeq *)&selection->filter_parameters;
    uint32_t body = 4;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(parameters); ++i) {
        body = channelStringSize(body, *DDS_StringSeq_get_reference(parameters, i));
    }
    offset = channelExtendedMemberEnd(body, offset);
    return offset + 8 + 4;
}

uint32_t channelTopicQuerySize(const DDS_TopicQueryData *data)
{
    uint32_t offset = channelExtendedMemberEnd(channelSelectionSize(&data->topic_query_selection), 0);
    offset = channelExtendedMemberEnd(8, offset);
    offset = channelExtendedMemberEnd(channelStringSize(0, data->topic_name), offset);
    offset = channelExtendedMemberEnd(16, offset);
    return offset + 4;
}

bool channelWriteTopicQueryBody(QELCdrStream *stream, const void *data)
{
    return channelWriteTopicQueryData(stream, (const DDS_TopicQueryData *)data);
}

bool channelWriteReachabilityBody(QELCdrStream *stream, const void *data)
{
    return channelWriteReachability(stream, (const DDS_LocatorReachabilityData *)data);
}

bool channelDecodeBody(QELCdrStream *stream, const char *buffer, uint32_t length)
{
    if (buffer == nullptr) {
        return false;
    }
    channelBodyStream(stream, (char *)buffer, length);
    return QELCdrStream_readEncapsulationHeader(stream) != 0;
}

/* Sizes of the extensible types, counted from the given offset. */
uint32_t channelOctetsSize(uint32_t offset, DDS_OctetSeq *octets)
{
    return up(offset, 4) + 4 + (uint32_t)DDS_OctetSeq_get_length(octets);
}

uint32_t channelDataHolderSize(uint32_t offset, DDS_DataHolder_t *holder)
{
    offset = channelStringSize(offset, holder->class_id);
    offset = up(offset, 4) + 4;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&holder->properties); ++i) {
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&holder->properties, i);
        offset = channelStringSize(channelStringSize(offset, property->name), property->value);
    }
    offset = up(offset, 4) + 4;
    for (DDS_Long i = 0; i < DDS_BinaryPropertySeq_get_length(&holder->binary_properties); ++i) {
        DDS_BinaryProperty_t *property = DDS_BinaryPropertySeq_get_reference(&holder->binary_properties, i);
        offset = channelOctetsSize(channelStringSize(offset, property->name), &property->value);
    }
    return offset;
}

/* The start of the data after the optional header; false for an id outside the accepted set. */
bool channelSizeStart(QELBool includeEncapsulation, QELCdrEncapsulationId id, uint32_t *offset)
{
    if (!includeEncapsulation) {
        return true;
    }
    if (!QELCdrEncapsulation_isValidId(id)) {
        return false;
    }
    *offset = up(*offset, 2) + 4;
    return true;
}

/* A 64-bit value aligns to 8 only in the first encoding version. */
uint32_t channelIdentityEnd(uint32_t offset, uint32_t origin, QELCdrEncapsulationId id)
{
    uint32_t alignment = QELCdrEncapsulation_isVersion2(id) ? 4 : 8;
    uint32_t relative = offset + 16 - origin;
    return origin + up(relative, alignment) + 8;
}

uint32_t channelGenericMessageEnd(uint32_t offset, uint32_t origin, QELCdrEncapsulationId id,
                                  const DDS_ParticipantGenericMessage *message)
{
    offset = channelIdentityEnd(channelIdentityEnd(offset, origin, id), origin, id) + 48;
    offset = origin + channelStringSize(offset - origin, message != nullptr ? message->message_class_id : nullptr);
    offset = origin + up(offset - origin, 4) + 4;
    if (message == nullptr) {
        return offset;
    }
    DDS_DataHolderSeq *holders = (DDS_DataHolderSeq *)&message->message_data;
    for (DDS_Long i = 0; i < DDS_DataHolderSeq_get_length(holders); ++i) {
        offset = origin + channelDataHolderSize(offset - origin, DDS_DataHolderSeq_get_reference(holders, i));
    }
    return offset;
}

typedef bool (*ChannelSampleWriter)(QELCdrStream *stream, const void *sample);
typedef bool (*ChannelSampleReader)(QELCdrStream *stream, void *sample);

/* Header when asked, then the sample when asked; the caller's alignment origin is kept. */
QELBool channelSerialize(QELCdrStream *stream, const void *sample, QELBool serializeEncapsulation,
                         QELCdrEncapsulationId encapsulationId, QELBool serializeSample, ChannelSampleWriter writer)
{
    if (stream == nullptr) {
        return QEL_FALSE;
    }
    ChannelOrigin origin(stream);
    if (!channelWriteHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    return !serializeSample || (sample != nullptr && writer(stream, sample)) ? QEL_TRUE : QEL_FALSE;
}

QELBool channelDeserialize(QELCdrStream *stream, void **sample, QELBool *dropSample, QELBool deserializeEncapsulation,
                           QELBool deserializeSample, ChannelSampleReader reader)
{
    if (dropSample != nullptr) {
        *dropSample = QEL_FALSE;
    }
    if (stream == nullptr) {
        return QEL_FALSE;
    }
    ChannelOrigin origin(stream);
    if (!channelReadHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    return !deserializeSample || (sample != nullptr && *sample != nullptr && reader(stream, *sample)) ? QEL_TRUE
                                                                                                      : QEL_FALSE;
}

bool channelWriteServiceRequestSample(QELCdrStream *stream, const void *sample)
{
    return channelWriteServiceRequest(stream, (const DDS_ServiceRequest *)sample);
}

bool channelReadServiceRequestSample(QELCdrStream *stream, void *sample)
{
    return channelReadServiceRequest(stream, (DDS_ServiceRequest *)sample);
}

bool channelWriteGenericMessageSample(QELCdrStream *stream, const void *sample)
{
    return channelWriteGenericMessage(stream, (const DDS_ParticipantGenericMessage *)sample);
}

bool channelReadGenericMessageSample(QELCdrStream *stream, void *sample)
{
    return channelReadGenericMessage(stream, (DDS_ParticipantGenericMessage *)sample);
}

} // namespace

uint32_t DDS_ChannelTypePlugin_get_unbounded_size(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return DDS_CHANNEL_TYPE_UNBOUNDED_SIZE;
}

QELBool DDS_ServiceRequestPlugin_serialize(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream,
                                           QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                           QELBool serializeSample, void *)
{
    return channelSerialize(stream, sample, serializeEncapsulation, encapsulationId, serializeSample,
                            channelWriteServiceRequestSample);
}

QELBool DDS_ServiceRequestPlugin_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *dropSample,
                                             QELCdrStream *stream, QELBool deserializeEncapsulation,
                                             QELBool deserializeSample, void *)
{
    return channelDeserialize(stream, sample, dropSample, deserializeEncapsulation, deserializeSample,
                              channelReadServiceRequestSample);
}

uint32_t DDS_ServiceRequestPlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData,
                                                                 QELBool includeEncapsulation,
                                                                 QELCdrEncapsulationId encapsulationId,
                                                                 uint32_t currentAlignment)
{
    uint32_t offset = currentAlignment;
    if (!channelSizeStart(includeEncapsulation, encapsulationId, &offset)) {
        return 1;
    }
    return up(offset, 4) + 4 + 16 + 4 - currentAlignment;
}

uint32_t DDS_ServiceRequestPlugin_get_serialized_key_max_size(PRESTypePluginEndpointData, QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment)
{
    uint32_t offset = currentAlignment;
    if (!channelSizeStart(includeEncapsulation, encapsulationId, &offset)) {
        return 1;
    }
    /*
     * The key is fixed: service_id and the 16-octet instance_id, with room for a delimiter. An unbounded bound would
     * have every reader take a buffer of the largest size for each instance's key.
     */
    return up(offset, 4) + 4 + 4 + 16 - currentAlignment;
}

uint32_t DDS_ServiceRequestPlugin_get_serialized_sample_size(PRESTypePluginEndpointData, QELBool includeEncapsulation,
                                                             QELCdrEncapsulationId encapsulationId,
                                                             uint32_t currentAlignment, const void *sample)
{
    uint32_t offset = currentAlignment;
    if (!channelSizeStart(includeEncapsulation, encapsulationId, &offset)) {
        return 1;
    }
    const DDS_ServiceRequest *request = (const DDS_ServiceRequest *)sample;
    uint32_t body = request != nullptr ? (uint32_t)DDS_OctetSeq_get_length((DDS_OctetSeq *)&request->request_body) : 0;
    return up(offset, 4) + 4 + 16 + 4 + body - currentAlignment;
}

QELBool DDS_ServiceRequestPlugin_instance_to_key(PRESTypePluginEndpointData, void *key, const void *instance)
{
    if (key == nullptr || instance == nullptr) {
        return QEL_FALSE;
    }
    DDS_ServiceRequestKeyHolder *holder = (DDS_ServiceRequestKeyHolder *)key;
    const DDS_ServiceRequest *request = (const DDS_ServiceRequest *)instance;
    holder->service_id = request->service_id;
    holder->instance_id = request->instance_id;
    return QEL_TRUE;
}

QELBool DDS_ServiceRequestPlugin_serialize_key(PRESTypePluginEndpointData, const void *sample, QELCdrStream *stream,
                                               QELBool serializeEncapsulation, QELCdrEncapsulationId encapsulationId,
                                               QELBool serializeKey, void *)
{
    if (stream == nullptr) {
        return QEL_FALSE;
    }
    ChannelOrigin origin(stream);
    if (!channelWriteHeader(stream, serializeEncapsulation, encapsulationId)) {
        return QEL_FALSE;
    }
    if (!serializeKey) {
        return QEL_TRUE;
    }
    const DDS_ServiceRequest *request = (const DDS_ServiceRequest *)sample;
    return request != nullptr && QELCdrStream_serializeLong(stream, request->service_id) &&
                   channelWriteGuid(stream, &request->instance_id)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DDS_ServiceRequestPlugin_deserialize_key_sample(PRESTypePluginEndpointData, void *sample, QELCdrStream *stream,
                                                        QELBool deserializeEncapsulation, QELBool deserializeKey,
                                                        void *)
{
    if (stream == nullptr) {
        return QEL_FALSE;
    }
    ChannelOrigin origin(stream);
    if (!channelReadHeader(stream, deserializeEncapsulation)) {
        return QEL_FALSE;
    }
    if (!deserializeKey) {
        return QEL_TRUE;
    }
    DDS_ServiceRequestKeyHolder *holder = (DDS_ServiceRequestKeyHolder *)sample;
    return holder != nullptr && QELCdrStream_deserializeLong(stream, &holder->service_id) &&
                   channelReadGuid(stream, &holder->instance_id)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DDS_ServiceRequestPlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **sample,
                                                 QELBool *dropSample, QELCdrStream *stream,
                                                 QELBool deserializeEncapsulation, QELBool deserializeKey,
                                                 void *endpointPluginQos)
{
    if (dropSample != nullptr) {
        *dropSample = QEL_FALSE;
    }
    return sample != nullptr && DDS_ServiceRequestPlugin_deserialize_key_sample(endpointData, *sample, stream,
                                                                                deserializeEncapsulation,
                                                                                deserializeKey, endpointPluginQos)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool DDS_ParticipantGenericMessagePlugin_serialize(PRESTypePluginEndpointData, const void *sample,
                                                      QELCdrStream *stream, QELBool serializeEncapsulation,
                                                      QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                      void *)
{
    return channelSerialize(stream, sample, serializeEncapsulation, encapsulationId, serializeSample,
                            channelWriteGenericMessageSample);
}

QELBool DDS_ParticipantGenericMessagePlugin_deserialize(PRESTypePluginEndpointData, void **sample, QELBool *dropSample,
                                                        QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                        QELBool deserializeSample, void *)
{
    return channelDeserialize(stream, sample, dropSample, deserializeEncapsulation, deserializeSample,
                              channelReadGenericMessageSample);
}

uint32_t DDS_ParticipantGenericMessagePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData,
                                                                            QELBool includeEncapsulation,
                                                                            QELCdrEncapsulationId encapsulationId,
                                                                            uint32_t currentAlignment)
{
    uint32_t offset = currentAlignment;
    if (!channelSizeStart(includeEncapsulation, encapsulationId, &offset)) {
        return 1;
    }
    uint32_t origin = includeEncapsulation ? offset : 0;
    return channelGenericMessageEnd(offset, origin, encapsulationId, nullptr) - currentAlignment;
}

uint32_t DDS_ParticipantGenericMessagePlugin_get_serialized_sample_size(PRESTypePluginEndpointData,
                                                                        QELBool includeEncapsulation,
                                                                        QELCdrEncapsulationId encapsulationId,
                                                                        uint32_t currentAlignment, const void *sample)
{
    uint32_t offset = currentAlignment;
    if (!channelSizeStart(includeEncapsulation, encapsulationId, &offset)) {
        return 1;
    }
    uint32_t origin = includeEncapsulation ? offset : 0;
    return channelGenericMessageEnd(offset, origin, encapsulationId, (const DDS_ParticipantGenericMessage *)sample) -
           currentAlignment;
}

QELBool DDS_TopicQuerySelectionKindPlugin_serialize(PRESTypePluginEndpointData, const void *sample,
                                                    QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                                    QELBool serializeSample, void *)
{
    if (!serializeSample) {
        return QEL_TRUE;
    }
    DDS_TopicQuerySelectionKind kind = *(const DDS_TopicQuerySelectionKind *)sample;
    if (kind != DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT && kind != DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_INVALID_ENUM_ds, (int)kind, CHANNEL_KIND_TYPE_NAME);
        return QEL_FALSE;
    }
    return QELCdrStream_serializeEnum(stream, kind);
}

QELBool DDS_TopicQuerySelectionKindPlugin_deserialize_sample(PRESTypePluginEndpointData, void *sample,
                                                             QELCdrStream *stream, QELBool, QELBool deserializeSample,
                                                             void *)
{
    if (!deserializeSample) {
        return QEL_TRUE;
    }
    int32_t kind = 0;
    if (!QELCdrStream_deserializeEnum(stream, &kind)) {
        return QEL_FALSE;
    }
    /* No endpoint setting admits unknown enumerators, so a value we cannot interpret refuses the data. */
    if (kind != DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT && kind != DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_RECEIVED_INVALID_ENUM_ds, (int)kind, CHANNEL_KIND_TYPE_NAME);
        return QEL_FALSE;
    }
    *(DDS_TopicQuerySelectionKind *)sample = kind;
    return QEL_TRUE;
}

QELBool DDS_TopicQueryDataPlugin_serialize_to_cdr_buffer(char *buffer, uint32_t *length, const DDS_TopicQueryData *data)
{
    uint32_t exact = data != nullptr ? QEL_CDR_ENCAPSULATION_HEADER_SIZE + channelTopicQuerySize(data) : 0;
    return channelEncodeBody(buffer, length, data, channelWriteTopicQueryBody, exact);
}

QELBool DDS_TopicQueryDataPlugin_deserialize_from_cdr_buffer(DDS_TopicQueryData *data, const char *buffer,
                                                             uint32_t length)
{
    QELCdrStream stream;
    if (data == nullptr || !channelDecodeBody(&stream, buffer, length)) {
        return QEL_FALSE;
    }
    /*
     * The class name is optional: it exists only when its member arrives. It is released before the initialization,
     * which forgets it without freeing it.
     */
    DDS_TopicQueryData_finalize_optional_members(data);
    if (!DDS_TopicQueryData_initialize_ex(data, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE)) {
        return QEL_FALSE;
    }
    return channelReadMembers(&stream, data, channelReadTopicQueryMember) ? QEL_TRUE : QEL_FALSE;
}

QELBool DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(char *buffer, uint32_t *length,
                                                                  const DDS_LocatorReachabilityData *data)
{
    uint32_t exact = 0;
    if (data != nullptr) {
        uint32_t count = (uint32_t)DDS_LocatorSeq_get_length((DDS_LocatorSeq *)&data->locator_list);
        exact = QEL_CDR_ENCAPSULATION_HEADER_SIZE + channelExtendedMemberEnd(4 + 24 * count, 0) + 4;
    }
    return channelEncodeBody(buffer, length, data, channelWriteReachabilityBody, exact);
}

QELBool DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(DDS_LocatorReachabilityData *data,
                                                                      const char *buffer, uint32_t length)
{
    QELCdrStream stream;
    if (data == nullptr || !channelDecodeBody(&stream, buffer, length) ||
        !DDS_LocatorSeq_set_length(&data->locator_list, 0)) {
        return QEL_FALSE;
    }
    return channelReadMembers(&stream, data, channelReadReachabilityMember) ? QEL_TRUE : QEL_FALSE;
}
