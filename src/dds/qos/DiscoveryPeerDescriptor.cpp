/* Peer descriptors: "[index part@]locator" and "rtps@locator:port", and the multicast peers of a list. */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/ParticipantPolicyLog.h"
#include "dds/qos/TransportAddress.h"
#include "osapi/Utility.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const DDS_Long DEFAULT_MAX_PARTICIPANT_INDEX = 4;
/* Longest participant-index part before the '@'. */
const size_t INDEX_PART_MAX_LENGTH = 63;

const char RTPS_PREFIX[] = "rtps";

void startValues(DDS_DiscoveryPeerDescriptor *descriptor)
{
    descriptor->port = -1;
    descriptor->minParticipantIndex = 0;
    descriptor->maxParticipantIndex = DEFAULT_MAX_PARTICIPANT_INDEX;
    descriptor->locator[0] = '\0';
}

/* Copies at most 177 characters; false when the text is longer. */
bool copyLocator(DDS_DiscoveryPeerDescriptor *descriptor, const char *text, size_t length)
{
    if (length > DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH) {
        return false;
    }
    memcpy(descriptor->locator, text, length);
    descriptor->locator[length] = '\0';
    return true;
}

const char *skipSpace(const char *at)
{
    while (*at != '\0' && isspace((unsigned char)*at)) {
        at++;
    }
    return at;
}

/* Decimal digits into a 32-bit count; false without digits or beyond 32 bits. */
bool readNumber(const char **at, DDS_Long *value)
{
    const char *digit = *at;
    int64_t number = 0;
    while (isdigit((unsigned char)*digit)) {
        number = number * 10 + (*digit - '0');
        if (number > INT32_MAX) {
            return false;
        }
        digit++;
    }
    if (digit == *at) {
        return false;
    }
    *value = (DDS_Long)number;
    *at = digit;
    return true;
}

bool parseIndexPart(const char *text, DDS_DiscoveryPeerDescriptor *descriptor)
{
    const char *at = skipSpace(text);
    if (*at == '\0') {
        return true;
    }
    if (*at == '+') {
        at++;
    }
    DDS_Long first = 0;
    if (isdigit((unsigned char)*at)) {
        if (!readNumber(&at, &first) || *skipSpace(at) != '\0') {
            return false;
        }
        descriptor->minParticipantIndex = 0;
        descriptor->maxParticipantIndex = first;
        return true;
    }
    if (*at != '[') {
        return false;
    }
    at = skipSpace(at + 1);
    if (!readNumber(&at, &first)) {
        return false;
    }
    at = skipSpace(at);
    DDS_Long second = first;
    if (*at == '-') {
        at = skipSpace(at + 1);
        if (!readNumber(&at, &second)) {
            return false;
        }
        at = skipSpace(at);
    }
    if (*at != ']') {
        return false;
    }
    descriptor->minParticipantIndex = first;
    descriptor->maxParticipantIndex = second;
    return true;
}

bool isMulticast(const DDS_Octet address[16])
{
    static const DDS_Octet ZERO[12] = {0};
    if (memcmp(address, ZERO, sizeof(ZERO)) == 0) {
        return (address[12] & 0xF0) == 0xE0;
    }
    return address[0] == 0xFF;
}

/* The locator of a peer whose address is a multicast address, or null. */
bool multicastLocator(const char *peer, DDS_DiscoveryPeerDescriptor *descriptor)
{
    if (peer == nullptr ||
        DDS_DiscoveryQosPolicy_parsePeerDescriptorString(descriptor, peer, 0) != DDS_DISCOVERY_PEER_OK) {
        return false;
    }
    char aliasBuffer[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1];
    const char *alias = nullptr;
    const char *address = nullptr;
    if (!QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, descriptor->locator,
                                                 QEL_NETIO_LOCATOR_SEPARATOR)) {
        return false;
    }
    DDS_Octet networkAddress[16];
    return HUVA_Transport_Address_from_string(networkAddress, address) && isMulticast(networkAddress);
}

DDS_StringSeq *writable(const DDS_StringSeq *sequence)
{
    return const_cast<DDS_StringSeq *>(sequence);
}

} // namespace

DDS_Long DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor(const char *text,
                                                                DDS_DiscoveryPeerDescriptor *descriptor)
{
    if (!parseIndexPart(text, descriptor)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_PARTICIPANT_INDEX_FORMAT_ss,
                "DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor", "[id_max-id_min] || id");
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    return DDS_DISCOVERY_PEER_OK;
}

DDS_Long DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(DDS_DiscoveryPeerDescriptor *descriptor, const char *text)
{
    const char *colon = strrchr(text, ':');
    if (colon == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_RTPS_PEER_WITHOUT_PORT_ss,
                "DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor", text);
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    const char *portText = colon + 1;
    int32_t port = 0;
    if (!REDAString_parseLong(portText, &port)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_FORMAT_UNRECOGNIZED_ss, "port descriptor ", portText);
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    if (port < 0 || port >= 65535) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_FORMAT_UNRECOGNIZED_ss, "port out of range: ", portText);
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    if (!copyLocator(descriptor, text, (size_t)(colon - text))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_LOCATOR_TOO_LONG_ss, "DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor",
                text);
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    descriptor->port = port;
    return DDS_DISCOVERY_PEER_OK;
}

DDS_Long DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(DDS_DiscoveryPeerDescriptor *descriptor,
                                                               const char *text, DDS_Long maxParticipantIndex)
{
    const char *locator = text;
    const char *at = strchr(text, '@');
    if (at != nullptr) {
        const size_t indexLength = (size_t)(at - text);
        if (indexLength > INDEX_PART_MAX_LENGTH) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_AVAILABLE_SPACE_dd, (int)INDEX_PART_MAX_LENGTH, (int)indexLength);
            return DDS_DISCOVERY_PEER_ERROR;
        }
        char indexPart[INDEX_PART_MAX_LENGTH + 1];
        memcpy(indexPart, text, indexLength);
        indexPart[indexLength] = '\0';
        const DDS_Long result = DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor(indexPart, descriptor);
        if (result != DDS_DISCOVERY_PEER_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_FAILED_s, "parse participant index descriptor");
            return result;
        }
        if (maxParticipantIndex > 0 && descriptor->maxParticipantIndex > maxParticipantIndex) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_PARTICIPANT_INDEX_LIMITED_sd, text, (int)maxParticipantIndex);
            descriptor->minParticipantIndex = 0;
            descriptor->maxParticipantIndex = maxParticipantIndex;
        }
        locator = at + 1;
    }
    if (!copyLocator(descriptor, locator, strlen(locator))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_LOCATOR_TOO_LONG_ss,
                "DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor", text);
        return DDS_DISCOVERY_PEER_FORMAT_ERROR;
    }
    return DDS_DISCOVERY_PEER_OK;
}

DDS_Long DDS_DiscoveryQosPolicy_parsePeerDescriptorString(DDS_DiscoveryPeerDescriptor *descriptor, const char *text,
                                                          DDS_Long maxParticipantIndex)
{
    startValues(descriptor);
    if (text == nullptr || text[0] == '\0') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INVALID_s, "empty peer descriptor");
        return DDS_DISCOVERY_PEER_ERROR;
    }
    const char *at = strchr(text, '@');
    DDS_Long result;
    if (at != nullptr && strncmp(text, RTPS_PREFIX, sizeof(RTPS_PREFIX) - 1) == 0) {
        descriptor->kind = DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR;
        result = DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(descriptor, at + 1);
    } else {
        descriptor->kind = DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR;
        result = DDS_DiscoveryQosPolicy_parseParticipantPeerDescriptor(descriptor, text, maxParticipantIndex);
    }
    if (result != DDS_DISCOVERY_PEER_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_FORMAT_UNRECOGNIZED_ss, "peer descriptor ", text);
    }
    return result;
}

char *DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(DDS_DiscoveryPeerDescriptor *descriptor)
{
    char suffix[16];
    snprintf(suffix, sizeof(suffix), ":%d", (int)descriptor->port);
    /* Checked first, so that a port that does not fit leaves the locator as it was. */
    if (strlen(descriptor->locator) + strlen(suffix) > DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH) {
        return nullptr;
    }
    return QELOsapiUtility_strcat(descriptor->locator, DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH, suffix);
}

void DDS_DiscoveryQosPolicy_buildPeerDescriptorString(const char *address, DDS_Long participantIndex, char *buffer,
                                                      DDS_Long bufferSize, const char *alias)
{
    if (buffer == nullptr || bufferSize <= 0) {
        return;
    }
    buffer[0] = '\0';
    if (bufferSize < 6) {
        return;
    }
    /* Bounded appends: a piece that does not fit is cut, never written past the buffer. */
    const size_t room = (size_t)bufferSize - 1;
    if (participantIndex >= 0) {
        char index[16];
        snprintf(index, sizeof(index), "%d@", (int)participantIndex);
        QELOsapiUtility_strcat(buffer, room, index);
    }
    QELOsapiUtility_strcat(buffer, room, alias != nullptr ? alias : "");
    QELOsapiUtility_strcat(buffer, room, QEL_NETIO_LOCATOR_SEPARATOR);
    if (address != nullptr) {
        QELOsapiUtility_strcat(buffer, room, address);
    }
}

DDS_Long DDS_DiscoveryQosPolicy_count_multicast_addresses(const DDS_StringSeq *peers)
{
    DDS_Long count = 0;
    const DDS_Long length = DDS_StringSeq_get_length(writable(peers));
    for (DDS_Long i = 0; i < length; i++) {
        DDS_DiscoveryPeerDescriptor descriptor;
        if (multicastLocator(DDS_StringSeq_get(writable(peers), i), &descriptor)) {
            count++;
        }
    }
    return count;
}

DDS_Boolean DDS_DiscoveryQosPolicy_copy_multicast_addresses(const DDS_StringSeq *peers, DDS_StringSeq *addresses)
{
    const DDS_Long count = DDS_DiscoveryQosPolicy_count_multicast_addresses(peers);
    if (!DDS_StringSeq_ensure_length(addresses, count, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_MAXIMUM_FAILURE_sd, "multicast_receive_addresses",
                (int)count);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long copied = 0;
    const DDS_Long length = DDS_StringSeq_get_length(writable(peers));
    for (DDS_Long i = 0; i < length && copied < count; i++) {
        DDS_DiscoveryPeerDescriptor descriptor;
        if (multicastLocator(DDS_StringSeq_get(writable(peers), i), &descriptor) &&
            DDS_String_replace(DDS_StringSeq_get_reference(addresses, copied++), descriptor.locator) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_MAXIMUM_FAILURE_sd, "multicast_receive_addresses",
                    (int)count);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}
