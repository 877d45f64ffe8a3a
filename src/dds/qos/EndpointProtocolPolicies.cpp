/* DataWriter and DataReader protocol policies and the GUID element. */
#include <string.h>

#include "dds/infrastructure/Guid.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/ReliableProtocol.h"

namespace {

/* Object ids that the builtin channels reserve for their endpoints. */
const DDS_UnsignedLong SERVICE_REQUEST_OBJECT_ID = 0x100u;
const DDS_UnsignedLong STATELESS_MESSAGE_OBJECT_ID = 0x201u;

DDS_Boolean isSpecialObjectId(DDS_Boolean builtinChannelEndpoint, DDS_Boolean vendorSpecificEntity,
                              DDS_UnsignedLong objectId)
{
    if (!builtinChannelEndpoint) {
        return DDS_BOOLEAN_FALSE;
    }
    if (vendorSpecificEntity) {
        return objectId == STATELESS_MESSAGE_OBJECT_ID;
    }
    return objectId == SERVICE_REQUEST_OBJECT_ID || objectId == STATELESS_MESSAGE_OBJECT_ID;
}

void saveObjectId(DDS_UnsignedLong objectId, QELXMLSaveContext *context)
{
    if (objectId == DDS_RTPS_AUTO_ID) {
        DDS_XMLHelper_save_string("rtps_object_id", "RTPS_AUTO_ID", context);
    } else {
        DDS_XMLHelper_save_unsigned_int("rtps_object_id", objectId, context);
    }
}

/* A field is written without a base, or when it differs from the base's. */
template <typename P, typename F>
bool differs(const P *base, F P::*field, const P *self)
{
    return base == nullptr || memcmp(&(self->*field), &(base->*field), sizeof(F)) != 0;
}

int32_t word(DDS_Boolean value)
{
    return value ? 1 : 0;
}

} // namespace

void DDS_GUID_save(const char *elementName, const DDS_GUID_t *guid, QELXMLSaveContext *context)
{
    static const DDS_GUID_t AUTO = {{0}};
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_OPEN_ELEMENT, context);
    if (DDS_GUID_equals(guid, &AUTO)) {
        DDS_XMLHelper_save_string("value", "GUID_AUTO", context);
    } else {
        DDS_XMLHelper_save_octet_array("value", guid->value, (DDS_Long)sizeof guid->value, context);
    }
    DDS_XMLHelper_save_tag(elementName, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

/* Writer */

DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_consistentI(const DDS_DataWriterProtocolQosPolicy *self)
{
    if (!DDS_RtpsReliableWriterProtocol_is_consistentI(&self->rtps_reliable_writer)) {
        DDS_QosPolicy_logInconsistentI("DDS_DataWriterProtocolQosPolicy_is_consistentI", "rtps_reliable_writer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataWriterProtocolQosPolicy_equals(const DDS_DataWriterProtocolQosPolicy *left,
                                                   const DDS_DataWriterProtocolQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->disable_positive_acks == right->disable_positive_acks &&
           left->push_on_write == right->push_on_write && left->rtps_object_id == right->rtps_object_id &&
           left->disable_inline_keyhash == right->disable_inline_keyhash &&
           left->serialize_key_with_dispose == right->serialize_key_with_dispose &&
           left->vendor_specific_entity == right->vendor_specific_entity &&
           left->propagate_app_ack_with_no_response == right->propagate_app_ack_with_no_response &&
           left->builtin_channel_endpoint == right->builtin_channel_endpoint &&
           DDS_GUID_equals(&left->virtual_guid, &right->virtual_guid) &&
           DDS_RtpsReliableWriterProtocol_is_equalI(&left->rtps_reliable_writer, &right->rtps_reliable_writer,
                                                    DDS_BOOLEAN_FALSE) &&
           left->initial_virtual_sequence_number.high == right->initial_virtual_sequence_number.high &&
           left->initial_virtual_sequence_number.low == right->initial_virtual_sequence_number.low;
}

DDS_Boolean DDS_DataWriterProtocolQosPolicy_is_special_object_idI(const DDS_DataWriterProtocolQosPolicy *self)
{
    return isSpecialObjectId(self->builtin_channel_endpoint, self->vendor_specific_entity, self->rtps_object_id);
}

void DDS_DataWriterProtocolQosPolicy_to_presentation_qos_policy(const DDS_DataWriterProtocolQosPolicy *self,
                                                                PRESPsWriterQos *core)
{
    DDS_GUID_to_presentation_guidI(&self->virtual_guid, &core->virtual_guid);
    core->disable_positive_acks = word(self->disable_positive_acks);
    core->disable_inline_keyhash = word(self->disable_inline_keyhash);
    core->serialize_key_with_dispose = word(self->serialize_key_with_dispose);
    core->initial_virtual_sequence_number = self->initial_virtual_sequence_number;
    if (DDS_DataWriterProtocolQosPolicy_is_special_object_idI(self)) {
        return;
    }
    core->push_on_write = word(self->push_on_write);
    DDS_RtpsReliableWriterProtocol_to_presentation_qos_policy(&self->rtps_reliable_writer, core);
    core->propagate_app_ack_with_no_response = word(self->propagate_app_ack_with_no_response);
}

void DDS_DataWriterProtocolQosPolicy_save(const DDS_DataWriterProtocolQosPolicy *self,
                                          const DDS_DataWriterProtocolQosPolicy *base, QELXMLSaveContext *context)
{
    typedef DDS_DataWriterProtocolQosPolicy P;
    if (context->error || (base != nullptr && DDS_DataWriterProtocolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_ELEMENT, context);
    if (differs(base, &P::virtual_guid, self)) {
        DDS_GUID_save("virtual_guid", &self->virtual_guid, context);
    }
    if (differs(base, &P::rtps_object_id, self)) {
        saveObjectId(self->rtps_object_id, context);
    }
    if (differs(base, &P::push_on_write, self)) {
        DDS_XMLHelper_save_boolean("push_on_write", self->push_on_write, context);
    }
    if (differs(base, &P::disable_positive_acks, self)) {
        DDS_XMLHelper_save_boolean("disable_positive_acks", self->disable_positive_acks, context);
    }
    if (differs(base, &P::disable_inline_keyhash, self)) {
        DDS_XMLHelper_save_boolean("disable_inline_keyhash", self->disable_inline_keyhash, context);
    }
    if (differs(base, &P::serialize_key_with_dispose, self)) {
        DDS_XMLHelper_save_boolean("serialize_key_with_dispose", self->serialize_key_with_dispose, context);
    }
    if (base == nullptr || !DDS_RtpsReliableWriterProtocol_is_equalI(&self->rtps_reliable_writer,
                                                                     &base->rtps_reliable_writer, DDS_BOOLEAN_FALSE)) {
        DDS_RtpsReliableWriterProtocol_save("rtps_reliable_writer", &self->rtps_reliable_writer,
                                            base != nullptr ? &base->rtps_reliable_writer : nullptr, context);
    }
    if (differs(base, &P::initial_virtual_sequence_number, self)) {
        DDS_XMLHelper_save_sequence_number("initial_virtual_sequence_number", &self->initial_virtual_sequence_number,
                                           context);
    }
    if (differs(base, &P::propagate_app_ack_with_no_response, self)) {
        DDS_XMLHelper_save_boolean("propagate_app_ack_with_no_response", self->propagate_app_ack_with_no_response,
                                   context);
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_ELEMENT, context);
}

/* Reader */

DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_consistentI(const DDS_DataReaderProtocolQosPolicy *self)
{
    if (!DDS_RtpsReliableReaderProtocol_is_consistentI(&self->rtps_reliable_reader)) {
        DDS_QosPolicy_logInconsistentI("DDS_DataReaderProtocolQosPolicy_is_consistentI", "rtps_reliable_reader");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataReaderProtocolQosPolicy_equals(const DDS_DataReaderProtocolQosPolicy *left,
                                                   const DDS_DataReaderProtocolQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->disable_positive_acks == right->disable_positive_acks &&
           left->expects_inline_qos == right->expects_inline_qos && left->rtps_object_id == right->rtps_object_id &&
           left->propagate_dispose_of_unregistered_instances == right->propagate_dispose_of_unregistered_instances &&
           left->propagate_unregister_of_disposed_instances == right->propagate_unregister_of_disposed_instances &&
           left->vendor_specific_entity == right->vendor_specific_entity &&
           left->builtin_channel_endpoint == right->builtin_channel_endpoint &&
           DDS_GUID_equals(&left->virtual_guid, &right->virtual_guid) &&
           DDS_RtpsReliableReaderProtocol_equalI(&left->rtps_reliable_reader, &right->rtps_reliable_reader,
                                                 DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_DataReaderProtocolQosPolicy_is_special_object_idI(const DDS_DataReaderProtocolQosPolicy *self)
{
    return isSpecialObjectId(self->builtin_channel_endpoint, self->vendor_specific_entity, self->rtps_object_id);
}

void DDS_DataReaderProtocolQosPolicy_to_presentation_qos_policy(const DDS_DataReaderProtocolQosPolicy *self,
                                                                PRESPsReaderQos *core)
{
    DDS_GUID_to_presentation_guidI(&self->virtual_guid, &core->virtual_guid);
    core->expects_inline_qos = word(self->expects_inline_qos);
    core->propagate_dispose_of_unregistered_instances = word(self->propagate_dispose_of_unregistered_instances);
    core->propagate_unregister_of_disposed_instances = word(self->propagate_unregister_of_disposed_instances);
    core->disable_positive_acks = word(self->disable_positive_acks);
    if (DDS_DataReaderProtocolQosPolicy_is_special_object_idI(self)) {
        return;
    }
    DDS_RtpsReliableReaderProtocol_to_presentation_qos_policy(&self->rtps_reliable_reader, core);
}

void DDS_DataReaderProtocolQosPolicy_save(const DDS_DataReaderProtocolQosPolicy *self,
                                          const DDS_DataReaderProtocolQosPolicy *base, QELXMLSaveContext *context)
{
    typedef DDS_DataReaderProtocolQosPolicy P;
    if (context->error || (base != nullptr && DDS_DataReaderProtocolQosPolicy_equals(self, base))) {
        return;
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_OPEN_ELEMENT, context);
    if (differs(base, &P::virtual_guid, self)) {
        DDS_GUID_save("virtual_guid", &self->virtual_guid, context);
    }
    if (differs(base, &P::rtps_object_id, self)) {
        saveObjectId(self->rtps_object_id, context);
    }
    if (differs(base, &P::expects_inline_qos, self)) {
        DDS_XMLHelper_save_boolean("expects_inline_qos", self->expects_inline_qos, context);
    }
    if (differs(base, &P::disable_positive_acks, self)) {
        DDS_XMLHelper_save_boolean("disable_positive_acks", self->disable_positive_acks, context);
    }
    if (differs(base, &P::propagate_dispose_of_unregistered_instances, self)) {
        DDS_XMLHelper_save_boolean("propagate_dispose_of_unregistered_instances",
                                   self->propagate_dispose_of_unregistered_instances, context);
    }
    if (differs(base, &P::propagate_unregister_of_disposed_instances, self)) {
        DDS_XMLHelper_save_boolean("propagate_unregister_of_disposed_instances",
                                   self->propagate_unregister_of_disposed_instances, context);
    }
    if (base == nullptr || !DDS_RtpsReliableReaderProtocol_equalI(&self->rtps_reliable_reader,
                                                                  &base->rtps_reliable_reader, DDS_BOOLEAN_FALSE)) {
        DDS_RtpsReliableReaderProtocol_save("rtps_reliable_reader", &self->rtps_reliable_reader,
                                            base != nullptr ? &base->rtps_reliable_reader : nullptr, context);
    }
    DDS_XMLHelper_save_tag("protocol", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
