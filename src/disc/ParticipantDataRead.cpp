#include <string.h>

#include "disc/BuiltinExtensionCodec.h"
#include "disc/DISCLog.h"
#include "disc/ParticipantData.h"
#include "mig/RtpsParameter.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

/* What a parameter reader concluded. */
enum Verdict { ACCEPT, REJECT };

Verdict readWord(QELCdrStream *stream, void *field)
{
    return QELCdrStream_deserializeUnsignedLong(stream, (uint32_t *)field) ? ACCEPT : REJECT;
}

Verdict readWith(DISCBuiltinValueDeserializer reader, void *endpointData, void *field, QELCdrStream *stream)
{
    return reader(endpointData, field, stream, QEL_FALSE, QEL_TRUE, nullptr) ? ACCEPT : REJECT;
}

/* The next slot of a list of capacity slots; an extra locator is dropped with the warning. */
Verdict readLocator(const DISCBuiltinTopicParticipantData *sample, int32_t *count, QELNetioLocator *slots,
                    int32_t capacity, const char *label, QELCdrStream *stream, bool ipv4Only)
{
    if (*count >= capacity) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_REMOTE_TOO_MANY_LOCATORS_xxxsd, sample->key.prefix.hostId,
                sample->key.prefix.appId, sample->key.prefix.instanceId, label, capacity);
        return ACCEPT;
    }
    QELNetioLocator *slot = &slots[*count];
    if (!ipv4Only) {
        if (!DISCBuiltin_deserializeLocator(nullptr, slot, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
            return REJECT;
        }
        *count += 1;
        return ACCEPT;
    }
    if (!DISCBuiltin_deserializeIpv4Address(nullptr, slot, stream, QEL_FALSE, QEL_TRUE, nullptr)) {
        return REJECT;
    }
    for (unsigned char octet : slot->address) {
        if (octet != 0) {
            slot->kind = 1;
            *count += 1;
            break;
        }
    }
    return ACCEPT;
}

Verdict setPorts(QELNetioLocator *slots, QELCdrStream *stream)
{
    uint32_t port = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &port)) {
        return REJECT;
    }
    for (int32_t i = 0; i < PRES_LOCATOR_LIST_MAX; ++i) {
        slots[i].port = port;
    }
    return ACCEPT;
}

/* A repeated pooled value gives back the buffer of its earlier copy before taking another. */
void giveBack(REDAFastBufferPool *pool, void **buffer)
{
    if (*buffer != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, *buffer);
    }
    *buffer = nullptr;
}

Verdict readPooled(DISCBuiltinTopicParticipantData *sample, DISCBuiltinTopicParticipantDataPool *pools, uint32_t id,
                   QELCdrStream *stream)
{
    DISCBuiltinTopicParticipantParameterData *p = sample->parameters;
    switch (id) {
    case MIG_RTPS_PID_DOMAIN_TAG:
        return DISCBuiltin_deserializeDomainTagToPropertyQos(stream, &p->property, &p->domain_tag,
                                                             pools->propertyListPool, pools->propertyListMaxLength,
                                                             pools->propertyStringMaxLength)
                   ? ACCEPT
                   : REJECT;
    case MIG_RTPS_PID_USER_DATA:
        giveBack(pools->userDataPool, (void **)&p->user_data.buffer);
        return readWith(DISCBuiltin_deserializeUserDataQosPolicy, pools->userDataPool, &p->user_data, stream);
    case MIG_RTPS_PID_PROPERTY_LIST: {
        /* A tag read before the list lives in the list being replaced: the new list takes it over. */
        char tag[DISC_BUILTIN_DOMAIN_TAG_MAX] = "";
        const bool tagged = p->domain_tag != nullptr;
        if (tagged) {
            strncpy(tag, p->domain_tag, sizeof(tag) - 1);
        }
        p->domain_tag = nullptr;
        giveBack(pools->propertyListPool, (void **)&p->property.entries);
        if (!DISCBuiltin_deserializePropertyList(stream, &p->property, pools->propertyListPool,
                                                 pools->propertyListMaxLength, pools->propertyStringMaxLength,
                                                 nullptr)) {
            return REJECT;
        }
        return !tagged || DISCBuiltin_addDomainTagToPropertyQos(tag, &p->property, &p->domain_tag,
                                                                pools->propertyListPool, pools->propertyListMaxLength,
                                                                pools->propertyStringMaxLength)
                   ? ACCEPT
                   : REJECT;
    }
    case MIG_RTPS_PID_ENTITY_NAME:
        giveBack(pools->participantNamePool, (void **)&p->participant_name.name);
        return readWith(DISCBuiltin_deserializeEntityNameQosPolicyName, pools->participantNamePool,
                        &p->participant_name, stream);
    case MIG_RTPS_PID_ROLE_NAME:
        giveBack(pools->participantNamePool, (void **)&p->participant_name.role_name);
        return readWith(DISCBuiltin_deserializeEntityNameQosPolicyRole, pools->participantNamePool,
                        &p->participant_name, stream);
    case MIG_RTPS_PID_IDENTITY_TOKEN:
    case MIG_RTPS_PID_PERMISSIONS_TOKEN: {
        const bool identity = id == MIG_RTPS_PID_IDENTITY_TOKEN;
        DDS_DataHolder_t *holder = identity ? &p->identity_token : &p->permissions_token;
        REDAFastBufferPool *pool = identity ? pools->identityTokenPool : pools->permissionsTokenPool;
        DISCBuiltin_deleteDataHolder(pool, holder);
        if (!DISCBuiltin_deserializeDataHolder(holder, pool, stream)) {
            /* A token that cannot be read leaves the participant unauthenticated, not unknown. */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FAILURE_s,
                    identity ? "deserialize identity token. Treating remote participant as unsecure."
                             : "deserialize permissions token");
        }
        return ACCEPT;
    }
    default:
        return ACCEPT;
    }
}

Verdict readVendor(DISCBuiltinTopicParticipantData *sample, DISCBuiltinTopicParticipantDataPool *pools, uint32_t id,
                   bool mustUnderstand, QELCdrStream *stream, bool *known)
{
    DISCBuiltinTopicParticipantParameterData *p = sample->parameters;
    *known = true;
    /* Another vendor's parameter is unknown here, whatever its number means to us. */
    if (mustUnderstand && p->vendor_id != DISC_BUILTIN_VENDOR_ID) {
        *known = false;
        return REJECT;
    }
    if (id == MIG_RTPS_PID_TRANSPORT_INFO_LIST) {
        if (pools == nullptr) {
            return REJECT;
        }
        if (pools->transportInfoListMaxLength == 0) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_LIST_NOT_RECEIVED_ss, "transport_info",
                    "transport_info_list_max_length");
            return ACCEPT;
        }
    }
    const bool ours = p->vendor_id == DISC_BUILTIN_VENDOR_ID;
    switch (id) {
    case MIG_RTPS_PID_PRODUCT_VERSION:
        return ours ? readWith(DISCBuiltin_deserializeProductVersion, nullptr, &p->product_version, stream) : ACCEPT;
    case MIG_RTPS_PID_PLUGIN_PROMISCUITY_KIND:
        return ours ? readWord(stream, &p->plugin_promiscuity_kind) : ACCEPT;
    case MIG_RTPS_PID_SERVICE_KIND:
        return !ours || DISCBuiltin_deserializeServiceQosPolicy(nullptr, &p->service_kind, stream) ? ACCEPT : REJECT;
    case MIG_RTPS_PID_ROLE_NAME:
        if (!ours) {
            return ACCEPT;
        }
        return pools == nullptr ? REJECT : readPooled(sample, pools, id, stream);
    case MIG_RTPS_PID_VENDOR_NUMBER:
        return ours ? readWord(stream, &p->vendor_number) : ACCEPT;
    case MIG_RTPS_PID_VENDOR_DOMAIN_ID:
        return ours ? readWord(stream, &p->domain_id) : ACCEPT;
    case MIG_RTPS_PID_TRANSPORT_INFO_LIST:
        if (ours) {
            giveBack(pools->transportInfoListPool, (void **)&p->transport_info.buffer);
            p->transport_info.length = 0;
            /*
             * The codec warns of a list longer than it keeps; one that stops short is not whole either, so it gets
             * the same warning. The sample stands either way.
             */
            if (!DISCBuiltin_deserializeTransportInfoSeq(nullptr, pools->transportInfoListPool, &p->transport_info,
                                                         stream)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_TRANSPORT_INFO_CUT);
            }
        }
        return ACCEPT;
    case MIG_RTPS_PID_VENDOR_DURATION:
        return ours ? readWith(DISCBuiltin_deserializeDuration, nullptr, &p->vendor_duration, stream) : ACCEPT;
    case MIG_RTPS_PID_VENDOR_BUILTIN_ENDPOINT_SET:
        return ours ? readWord(stream, &p->vendor_builtin_endpoint_mask) : ACCEPT;
    default:
        *known = false;
        return ACCEPT;
    }
}

Verdict readParameter(DISCBuiltinTopicParticipantData *sample, DISCBuiltinTopicParticipantDataPool *pools, uint32_t id,
                      bool mustUnderstand, QELCdrStream *stream)
{
    DISCBuiltinTopicParticipantParameterData *p = sample->parameters;
    switch (id) {
    case MIG_RTPS_PID_PARTICIPANT_LEASE_DURATION:
        return readWith(DISCBuiltin_deserializeDuration, nullptr, &p->lease_duration, stream);
    case MIG_RTPS_PID_PARTICIPANT_MANAGER_KEY:
        if (p->manager_keys.count >= DISC_BUILTIN_MANAGER_KEY_MAX ||
            readWord(stream, &p->manager_keys.key[p->manager_keys.count]) == REJECT) {
            return REJECT;
        }
        p->manager_keys.count += 1;
        return ACCEPT;
    case MIG_RTPS_PID_DOMAIN_TAG:
    case MIG_RTPS_PID_USER_DATA:
    case MIG_RTPS_PID_PROPERTY_LIST:
    case MIG_RTPS_PID_ENTITY_NAME:
    case MIG_RTPS_PID_IDENTITY_TOKEN:
    case MIG_RTPS_PID_PERMISSIONS_TOKEN:
        return pools == nullptr ? REJECT : readPooled(sample, pools, id, stream);
    case MIG_RTPS_PID_PROTOCOL_VERSION:
        return readWith(DISCBuiltin_deserializeShortBigEndian, nullptr, &p->protocol_version, stream);
    case MIG_RTPS_PID_VENDOR_ID:
        return readWith(DISCBuiltin_deserializeShortBigEndian, nullptr, &p->vendor_id, stream);
    case MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR:
        return readLocator(sample, &p->default_unicast_locators.count, p->default_unicast_locators.locator,
                           PRES_LOCATOR_LIST_MAX, "default unicast", stream, false);
    case MIG_RTPS_PID_DEFAULT_MULTICAST_LOCATOR:
        return readLocator(sample, &p->default_multicast_locators.count, p->default_multicast_locators.locator,
                           DISC_BUILTIN_MULTICAST_LOCATOR_MAX, "default multicast", stream, false);
    case MIG_RTPS_PID_METATRAFFIC_UNICAST_LOCATOR:
        return readLocator(sample, &p->metatraffic_unicast_locators.count, p->metatraffic_unicast_locators.locator,
                           PRES_LOCATOR_LIST_MAX, "metatraffic unicast", stream, false);
    case MIG_RTPS_PID_METATRAFFIC_MULTICAST_LOCATOR:
        return readLocator(sample, &p->metatraffic_multicast_locators.count, p->metatraffic_multicast_locators.locator,
                           DISC_BUILTIN_MULTICAST_LOCATOR_MAX, "metatraffic multicast", stream, false);
    case MIG_RTPS_PID_METATRAFFIC_UNICAST_IPADDRESS:
        return readLocator(sample, &p->metatraffic_unicast_locators.count, p->metatraffic_unicast_locators.locator,
                           PRES_LOCATOR_LIST_MAX, "metatraffic unicast", stream, true);
    case MIG_RTPS_PID_METATRAFFIC_MULTICAST_IPADDRESS:
        return readLocator(sample, &p->metatraffic_multicast_locators.count, p->metatraffic_multicast_locators.locator,
                           DISC_BUILTIN_MULTICAST_LOCATOR_MAX, "metatraffic multicast", stream, true);
    case MIG_RTPS_PID_METATRAFFIC_UNICAST_PORT:
        return setPorts(p->metatraffic_unicast_locators.locator, stream);
    case MIG_RTPS_PID_DEFAULT_UNICAST_PORT:
        return setPorts(p->default_unicast_locators.locator, stream);
    case MIG_RTPS_PID_DOMAIN_ID:
        return readWord(stream, &p->domain_id);
    case MIG_RTPS_PID_PARTICIPANT_GUID:
        return readWith(DISCBuiltin_deserializeGuid, nullptr, &sample->key, stream);
    case MIG_RTPS_PID_BUILTIN_ENDPOINT_SET:
        return readWord(stream, &p->builtin_endpoint_mask);
    case MIG_RTPS_PID_BUILTIN_ENDPOINT_QOS:
        if (readWord(stream, &p->builtin_endpoint_qos_mask) == REJECT) {
            return REJECT;
        }
        p->builtin_endpoint_qos_mask |= 0x80000000u;
        return ACCEPT;
    case MIG_RTPS_PID_PARTICIPANT_SECURITY_INFO:
        return readWith(DISCBuiltin_deserializeParticipantSecurityInfo, nullptr, &p->security_info, stream);
    default:
        break;
    }
    bool known = false;
    const Verdict verdict = readVendor(sample, pools, id, mustUnderstand, stream, &known);
    if (known) {
        return verdict;
    }
    return mustUnderstand ? REJECT : ACCEPT;
}

} // namespace

uint32_t DISCBuiltin_reduceParameterId(uint32_t parameterId)
{
    const uint32_t low = parameterId & 0x3FFFFFFFu;
    if ((parameterId & DISC_BUILTIN_PARAMETER_ID_VENDOR) == 0u) {
        return low;
    }
    return low <= 0x3FFFu ? low + 0x8000u : low | 0x80000000u;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeParameterValue(void *endpointData, QELBool *accepted,
                                                                        void *sample, QELCdrStream *stream,
                                                                        uint32_t parameterId, uint32_t, QELBool,
                                                                        QELBool, void *)
{
    DISCBuiltinTopicParticipantData *data = (DISCBuiltinTopicParticipantData *)sample;
    DISCBuiltinTopicParticipantDataPluginEndpointData *plugin =
        (DISCBuiltinTopicParticipantDataPluginEndpointData *)endpointData;
    *accepted = QEL_TRUE;
    if (data->parameters == nullptr) {
        *accepted = QEL_FALSE;
        return QEL_FALSE;
    }
    const bool mustUnderstand = (parameterId & DISC_BUILTIN_PARAMETER_ID_MUST_UNDERSTAND) != 0u;
    if (readParameter(data, plugin != nullptr ? plugin->pools : nullptr, DISCBuiltin_reduceParameterId(parameterId),
                      mustUnderstand, stream) == REJECT) {
        *accepted = QEL_FALSE;
    }
    return *accepted;
}

QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeKeyParameterValue(void *, QELBool *accepted, void *sample,
                                                                           QELCdrStream *stream, uint32_t parameterId,
                                                                           uint32_t, QELBool, QELBool, void *)
{
    DISCBuiltinTopicParticipantData *data = (DISCBuiltinTopicParticipantData *)sample;
    *accepted = (DISCBuiltin_reduceParameterId(parameterId) == MIG_RTPS_PID_PARTICIPANT_GUID &&
                 DISCBuiltin_deserializeGuid(nullptr, &data->key, stream, QEL_FALSE, QEL_TRUE, nullptr))
                    ? QEL_TRUE
                    : QEL_FALSE;
    return *accepted;
}
