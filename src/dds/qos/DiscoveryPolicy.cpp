/* Discovery policy: value type, library default peers, consistency, save and discovery properties. */
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/ParticipantPolicyLog.h"
#include "dds/qos/PolicyHelpers.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const char BUILTIN_MULTICAST_PEER[] = "builtin.udpv4://239.255.0.1";
const char BUILTIN_UDPV4_ALIAS[] = "builtin.udpv4";
const char BUILTIN_SHMEM_ALIAS[] = "builtin.shmem";
const char LOOPBACK_ADDRESS[] = "127.0.0.1";

/* Room for a builtin peer descriptor. */
const DDS_Long BUILTIN_PEER_SIZE = 64;

DDS_StringSeq *writable(const DDS_StringSeq *sequence)
{
    return const_cast<DDS_StringSeq *>(sequence);
}

struct SequenceMember {
    size_t offset;
    const char *name;
};

const SequenceMember SEQUENCE_MEMBERS[] = {
    {offsetof(DDS_DiscoveryQosPolicy, enabled_transports), "enabled_transports"},
    {offsetof(DDS_DiscoveryQosPolicy, initial_peers), "initial_peers"},
    {offsetof(DDS_DiscoveryQosPolicy, multicast_receive_addresses), "multicast_receive_addresses"},
};

DDS_StringSeq *memberOf(const DDS_DiscoveryQosPolicy *policy, const SequenceMember &member)
{
    return (DDS_StringSeq *)((const char *)policy + member.offset);
}

/* Logs a list joined with ',' at the local status level. */
void logValue(const char *name, const DDS_StringSeq *list)
{
    char *joined = nullptr;
    DDS_UnsignedLong size = 0;
    if (DDS_StringSeq_to_delimited_string_w_alloc(list, &joined, &size, ',') != DDS_RETCODE_OK) {
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_LOG_VALUE_OF_ss, name, joined != nullptr ? joined : "");
    QELOsapiHeap_freeArray(joined);
}

DDS_ReturnCode_t setBuiltinPeers(DDS_StringSeq *peers)
{
    if (!DDS_StringSeq_ensure_length(peers, 3, 3)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, "initial_peers", 3);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    char loopback[BUILTIN_PEER_SIZE];
    char shmem[BUILTIN_PEER_SIZE];
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString(LOOPBACK_ADDRESS, -1, loopback, BUILTIN_PEER_SIZE,
                                                     BUILTIN_UDPV4_ALIAS);
    DDS_DiscoveryQosPolicy_buildPeerDescriptorString(nullptr, -1, shmem, BUILTIN_PEER_SIZE, BUILTIN_SHMEM_ALIAS);
    const char *values[] = {BUILTIN_MULTICAST_PEER, loopback, shmem};
    for (DDS_Long i = 0; i < 3; i++) {
        if (DDS_String_replace(DDS_StringSeq_get_reference(peers, i), values[i]) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, "initial_peers", 3);
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

bool anyElement(const DDS_StringSeq *list, bool (*test)(const char *))
{
    const DDS_Long length = DDS_StringSeq_get_length(writable(list));
    for (DDS_Long i = 0; i < length; i++) {
        if (test(DDS_StringSeq_get(writable(list), i))) {
            return true;
        }
    }
    return false;
}

bool isNull(const char *text)
{
    return text == nullptr;
}

bool isEmpty(const char *text)
{
    return text != nullptr && text[0] == '\0';
}

bool failRule(const char *text)
{
    DDS_QosPolicy_logInconsistentI("DDS_DiscoveryQosPolicy_is_consistentI", text);
    return false;
}

/* Joins the enabled transports into one alias list, logging a failure. */
DDS_ReturnCode_t joinAliases(char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE], const DDS_StringSeq *transports)
{
    const DDS_ReturnCode_t result = DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(aliasList, transports);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_ENABLED_TRANSPORTS_FAILURE);
    }
    return result;
}

} // namespace

void DDS_DiscoveryQosPolicy_initialize(DDS_DiscoveryQosPolicy *self)
{
    static const DDS_DiscoveryQosPolicy INITIAL = DDS_DISCOVERY_QOS_POLICY_INITIALIZER;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = INITIAL;
}

void DDS_DiscoveryQosPolicy_finalize(DDS_DiscoveryQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    for (const SequenceMember &member : SEQUENCE_MEMBERS) {
        if (!DDS_StringSeq_finalize(memberOf(self, member))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
        }
    }
}

DDS_DiscoveryQosPolicy *DDS_DiscoveryQosPolicy_copy(DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return nullptr;
    }
    for (const SequenceMember &member : SEQUENCE_MEMBERS) {
        if (DDS_StringSeq_copy(memberOf(self, member), memberOf(from, member)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, member.name);
            return nullptr;
        }
    }
    self->metatraffic_transport_priority = from->metatraffic_transport_priority;
    self->accept_unknown_peers = from->accept_unknown_peers;
    self->enable_endpoint_discovery = from->enable_endpoint_discovery;
    return self;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_get_default(DDS_DiscoveryQosPolicy *self)
{
    DDS_DiscoveryQosPolicy_initialize(self);
    if (self == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_ReturnCode_t read = DDS_StringSeq_from_environment_variable_or_file(
        &self->initial_peers, DDS_DISCOVERY_PEERS_NAME, DDS_DISCOVERY_PEERS_NAME, ',', ';');
    /* Peers the user gave but that could not be kept are no reason to take the built-in ones instead. */
    if (read == DDS_RETCODE_OUT_OF_RESOURCES) {
        return read;
    }
    if (read != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_LOG_NO_ENVIRONMENT_VARIABLE_OR_FILE_s, DDS_DISCOVERY_PEERS_NAME);
        const DDS_ReturnCode_t result = setBuiltinPeers(&self->initial_peers);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    if (!DDS_DiscoveryQosPolicy_copy_multicast_addresses(&self->initial_peers, &self->multicast_receive_addresses)) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    logValue("initial_peers", &self->initial_peers);
    logValue("multicast_receive_addresses", &self->multicast_receive_addresses);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DiscoveryQosPolicy_is_consistentI(const DDS_DiscoveryQosPolicy *self)
{
    if (anyElement(&self->enabled_transports, isNull)) {
        return failRule("enabled_transports (null string)");
    }
    if (anyElement(&self->enabled_transports, isEmpty)) {
        return failRule("enabled_transports (empty string)");
    }
    if (anyElement(&self->multicast_receive_addresses, isNull)) {
        return failRule("multicast_receive_addresses (null string)");
    }
    if (anyElement(&self->multicast_receive_addresses, isEmpty)) {
        return failRule("multicast_receive_addresses (empty string)");
    }
    if (DDS_StringSeq_get_length(writable(&self->multicast_receive_addresses)) >
        DDS_DISCOVERY_MULTICAST_RECEIVE_ADDRESSES_MAX) {
        return failRule("multicast_receive_addresses length");
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DiscoveryQosPolicy_equals(const DDS_DiscoveryQosPolicy *left, const DDS_DiscoveryQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (const SequenceMember &member : SEQUENCE_MEMBERS) {
        if (!DDS_StringSeq_equals(memberOf(left, member), memberOf(right, member))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return (left->metatraffic_transport_priority == right->metatraffic_transport_priority &&
            left->accept_unknown_peers == right->accept_unknown_peers &&
            left->enable_endpoint_discovery == right->enable_endpoint_discovery)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_DiscoveryQosPolicy_save(const DDS_DiscoveryQosPolicy *self, const DDS_DiscoveryQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    (void)base;
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("discovery", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_string_seq("enabled_transports", &self->enabled_transports, context);

    DDS_XMLHelper_save_tag("initial_peers", DDS_XML_TAG_OPEN_ELEMENT, context);
    const DDS_Long peerCount = DDS_StringSeq_get_length(writable(&self->initial_peers));
    for (DDS_Long i = 0; i < peerCount; i++) {
        DDS_XMLHelper_save_string("element", DDS_StringSeq_get(writable(&self->initial_peers), i), context);
    }
    if (context->extraInitialPeers != nullptr) {
        const DDS_Long extraCount = DDS_StringSeq_get_length(context->extraInitialPeers);
        for (DDS_Long i = 0; i < extraCount; i++) {
            DDS_XMLHelper_save_string("element", DDS_StringSeq_get(context->extraInitialPeers, i), context);
        }
    }
    DDS_XMLHelper_save_tag("initial_peers", DDS_XML_TAG_CLOSE_ELEMENT, context);

    DDS_XMLHelper_save_string_seq("multicast_receive_addresses", &self->multicast_receive_addresses, context);
    DDS_XMLHelper_save_int("metatraffic_transport_priority", self->metatraffic_transport_priority, context);
    DDS_XMLHelper_save_boolean("accept_unknown_peers", self->accept_unknown_peers, context);
    DDS_XMLHelper_save_boolean("enable_endpoint_discovery", self->enable_endpoint_discovery, context);
    DDS_XMLHelper_save_tag("discovery", DDS_XML_TAG_CLOSE_ELEMENT, context);
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_spdp_property(const DDS_DiscoveryQosPolicy *self,
                                                         DISCSimpleParticipantDiscoveryPluginProperty *property)
{
    property->acceptUnknownPeers = self->accept_unknown_peers ? 1 : 0;
    property->selfAnnouncer.transportPriority = self->metatraffic_transport_priority;
    property->participantStateWriter.transportPriority = self->metatraffic_transport_priority;
    char *const aliasLists[] = {property->selfAnnouncer.aliasList, property->participantStateWriter.aliasList,
                                property->participantProxyReader.aliasList};
    for (char *aliasList : aliasLists) {
        const DDS_ReturnCode_t result = joinAliases(aliasList, &self->enabled_transports);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DiscoveryQosPolicy_to_sedp_property(const DDS_DiscoveryQosPolicy *self,
                                                         DISCSimpleEndpointDiscoveryPluginProperty *property)
{
    char *const aliasLists[] = {property->publicationReader.aliasList, property->subscriptionReader.aliasList,
                                property->publicationWriter.aliasList, property->subscriptionWriter.aliasList};
    for (char *aliasList : aliasLists) {
        const DDS_ReturnCode_t result = joinAliases(aliasList, &self->enabled_transports);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    property->publicationWriter.transportPriority = self->metatraffic_transport_priority;
    property->subscriptionWriter.transportPriority = self->metatraffic_transport_priority;
    property->publicationReader.transportPriority = self->metatraffic_transport_priority;
    property->subscriptionReader.transportPriority = self->metatraffic_transport_priority;
    return DDS_RETCODE_OK;
}
