#include "dds/qos/DataReaderQos.h"

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosCommon.h"
#include "reda/String.h"

/* What the conversion of a reader's QoS decides before it fills the core record. */

static const char DDS_DATA_READER_ISOLATED_PROPERTY[] = "dds.data_reader.is_isolated";
static const char *const DDS_DATA_READER_ISOLATED_VALUES[] = {"true", "yes", "1"};

/* The receive address that asks the participant's multicast mapping to choose one. */
static const char DDS_DATA_READER_AUTOMATIC_ADDRESS[] = "AUTOMATIC";

QELBool DDS_DataReaderQos_is_isolatedI(const DDS_DataReaderQos *self)
{
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
        const_cast<DDS_PropertyQosPolicy *>(&self->property), DDS_DATA_READER_ISOLATED_PROPERTY);
    if (property == nullptr || property->value == nullptr) {
        return QEL_FALSE;
    }
    for (const char *value : DDS_DATA_READER_ISOLATED_VALUES) {
        if (REDAString_compareIgnoreCase(property->value, value) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

DDS_Boolean DDS_DataReaderQos_asks_for_mapped_multicastI(const DDS_TransportMulticastQosPolicy *multicast)
{
    /* Most readers have no multicast setting: that is no reason to look one up. */
    if (DDS_TransportMulticastSettingsSeq_get_length(const_cast<DDS_TransportMulticastSettingsSeq *>(&multicast->value)) ==
        0) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TransportMulticastSettings_t *first = DDS_TransportMulticastSettingsSeq_get_reference(
        const_cast<DDS_TransportMulticastSettingsSeq *>(&multicast->value), 0);
    if (first == nullptr || first->receive_address == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (strcmp(first->receive_address, DDS_DATA_READER_AUTOMATIC_ADDRESS) == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    return multicast->kind == DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS && first->receive_address[0] == '\0';
}

DDS_ReturnCode_t DDS_DataReaderQos_get_presentation_multicastI(const DDS_DataReaderQos *self,
                                                               DDS_TransportMulticastQosPolicy *scratch,
                                                               const DDS_TransportMulticastMappingQosPolicy *mapping,
                                                               const char *topicName)
{
    if (!DDS_DataReaderQos_asks_for_mapped_multicastI(&self->multicast)) {
        return DDS_TransportMulticastQosPolicy_copy(scratch, &self->multicast) != nullptr ? DDS_RETCODE_OK
                                                                                         : DDS_RETCODE_ERROR;
    }
    const DDS_TransportMulticastSettings_t *first = DDS_TransportMulticastSettingsSeq_get_reference(
        const_cast<DDS_TransportMulticastSettingsSeq *>(&self->multicast.value), 0);
    const DDS_Long port = first->receive_port;
    scratch->kind = self->multicast.kind;
    if (!DDS_TransportMulticastSettingsSeq_set_maximum(&scratch->value, 0) ||
        !DDS_TransportMulticastSettingsSeq_ensure_length(&scratch->value, 1, 1)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(&scratch->value, 0);
    setting->receive_port = port;
    DDS_ReturnCode_t result =
        DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(mapping, topicName, setting);
    if (result != DDS_RETCODE_OK) {
        DDS_TransportMulticastSettingsSeq_finalize(&scratch->value);
    }
    return result;
}
