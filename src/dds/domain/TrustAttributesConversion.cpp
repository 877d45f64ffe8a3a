#include <string.h>

#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/PresentationIdentities.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* One row per boolean of the DDS record and its flag in the presentation form. */
struct DDS_EndpointTrustFlag {
    size_t member;
    uint32_t flag;
};

const DDS_EndpointTrustFlag DDS_ENDPOINT_TRUST_FLAGS[] = {
    {offsetof(DDS_EndpointTrustAttributes, is_read_protected), 0x1u},
    {offsetof(DDS_EndpointTrustAttributes, is_write_protected), 0x2u},
    {offsetof(DDS_EndpointTrustAttributes, is_discovery_protected), 0x4u},
    {offsetof(DDS_EndpointTrustAttributes, is_liveliness_protected), 0x40u},
    {offsetof(DDS_EndpointTrustAttributes, is_submessage_protected), 0x8u},
    {offsetof(DDS_EndpointTrustAttributes, is_payload_protected), 0x10u},
    {offsetof(DDS_EndpointTrustAttributes, is_key_protected), 0x20u},
};

/* Set in every presentation form: tells an answer of the plug-ins from an all-zero record. */
const uint32_t DDS_ENDPOINT_TRUST_VALID_FLAG = 0x80000000u;

} // namespace

DDS_Boolean DDS_EndpointTrustAttributes_toSecAttributes(PRESEndpointSecurityAttributes *out,
                                                        const DDS_EndpointTrustAttributes *in)
{
    uint32_t flags = DDS_ENDPOINT_TRUST_VALID_FLAG;
    for (const DDS_EndpointTrustFlag &row : DDS_ENDPOINT_TRUST_FLAGS) {
        if (*(reinterpret_cast<const DDS_Boolean *>(reinterpret_cast<const char *>(in) + row.member))) {
            flags |= row.flag;
        }
    }
    out->securityAttributes = flags;
    out->pluginSecurityAttributes = in->plugin_endpoint_attributes;
    /* A sequence never initialized has no header worth sharing. */
    if (in->ac_endpoint_properties.magic == DDS_SEQUENCE_MAGIC_NUMBER) {
        PRESDDSSequence *properties = static_cast<PRESDDSSequence *>(out->properties);
        if (properties == nullptr) {
            QELOsapiHeap_allocateStructure(&properties, PRESDDSSequence);
            if (properties == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
            out->properties = properties;
        }
        static_assert(sizeof(PRESDDSSequence) == sizeof(DDS_PropertySeq), "every sequence header has one layout");
        memcpy((void *)properties, &in->ac_endpoint_properties, sizeof(*properties));
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_EndpointTrustAttributes_fromSecAttributes(DDS_EndpointTrustAttributes *out,
                                                          const PRESEndpointSecurityAttributes *in)
{
    memset(out, 0, sizeof(*out));
    DDS_PropertySeq_initialize(&out->ac_endpoint_properties);
    for (const DDS_EndpointTrustFlag &row : DDS_ENDPOINT_TRUST_FLAGS) {
        *(reinterpret_cast<DDS_Boolean *>(reinterpret_cast<char *>(out) + row.member)) =
            (in->securityAttributes & row.flag) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    out->plugin_endpoint_attributes = in->pluginSecurityAttributes;
    if (in->properties != nullptr) {
        memcpy((void *)&out->ac_endpoint_properties, in->properties, sizeof(out->ac_endpoint_properties));
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_EndpointTrustAttributes_finalizeSecAttributes(PRESEndpointSecurityAttributes *attributes)
{
    if (attributes == nullptr) {
        return;
    }
    if (attributes->properties != nullptr) {
        QELOsapiHeap_freeStructure(attributes->properties);
    }
    attributes->properties = nullptr;
    attributes->securityAttributes = 0;
    attributes->pluginSecurityAttributes = 0;
}

void DDS_TrustedParticipantInfo_fromPresentationQosPolicy(DDS_TrustedParticipantInfo *info, uint16_t vendorId,
                                                          const PRESProductVersion *productVersion)
{
    /* The presentation value holds the first vendor octet in its high byte. */
    info->vendor_id[0] = (DDS_Octet)(vendorId >> 8);
    info->vendor_id[1] = (DDS_Octet)(vendorId & 0xFFu);
    info->product_version[0] = productVersion->major;
    info->product_version[1] = productVersion->minor;
    info->product_version[2] = productVersion->release;
    info->product_version[3] = productVersion->revision;
}
