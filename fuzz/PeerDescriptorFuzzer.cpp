/*
 * The discovery peer-descriptor grammar: the input is a ','-separated peer
 * list, as the peers variable or file gives it. Each peer is parsed with and
 * without a participant-index limit and gets its port appended; the list's
 * multicast addresses are counted and copied; the whole text also goes
 * through the index-part and RTPS parsers and the descriptor builder.
 */

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/Discovery.h"

namespace {

const DDS_Long INDEX_LIMITS[] = {0, 3, 120};

/* Exact-size heap buffers, so that any write past the size is caught. */
const DDS_Long BUILD_BUFFER_SIZES[] = {5, 6, 12, 40, 256};

void parseOne(const char *peer)
{
    for (DDS_Long limit : INDEX_LIMITS) {
        DDS_DiscoveryPeerDescriptor descriptor;
        memset(&descriptor, 0x5a, sizeof(descriptor));
        if (DDS_DiscoveryQosPolicy_parsePeerDescriptorString(&descriptor, peer, limit) != DDS_DISCOVERY_PEER_OK) {
            continue;
        }
        /* What every accepted descriptor promises its users. */
        bool rtps = descriptor.kind == DDS_DISCOVERY_RTPS_PEER_DESCRIPTOR;
        if ((!rtps && descriptor.kind != DDS_DISCOVERY_PARTICIPANT_PEER_DESCRIPTOR) ||
            strnlen(descriptor.locator, sizeof(descriptor.locator)) > DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH ||
            (rtps && (descriptor.port < 0 || descriptor.port > 65534)) || (!rtps && descriptor.port != -1) ||
            (!rtps && limit > 0 && descriptor.maxParticipantIndex > limit && strchr(peer, '@') > peer)) {
            __builtin_trap();
        }
        const char *withPort = DDS_DiscoveryQosPolicy_appendPeerDescriptorPort(&descriptor);
        if (withPort != nullptr && strlen(withPort) > DDS_DISCOVERY_PEER_LOCATOR_MAX_LENGTH) {
            __builtin_trap();
        }
    }
}

void build(const char *text)
{
    for (DDS_Long size : BUILD_BUFFER_SIZES) {
        std::vector<char> buffer((size_t)size, 'x');
        /* The output is always a string that fits its buffer. */
        DDS_DiscoveryQosPolicy_buildPeerDescriptorString(text, 7, buffer.data(), size, "builtin.udpv4");
        if (memchr(buffer.data(), '\0', buffer.size()) == nullptr) {
            __builtin_trap();
        }
        DDS_DiscoveryQosPolicy_buildPeerDescriptorString(nullptr, -1, buffer.data(), size, text);
        if (memchr(buffer.data(), '\0', buffer.size()) == nullptr) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    std::string text = FuzzSupport_text(data, size);

    DDS_StringSeq peers = DDS_SEQUENCE_INITIALIZER;
    if (DDS_StringSeq_from_delimited_string(&peers, text.c_str(), ',') == DDS_RETCODE_OK) {
        DDS_Long count = DDS_StringSeq_get_length(&peers);
        for (DDS_Long i = 0; i < count; ++i) {
            const char *peer = DDS_StringSeq_get(&peers, i);
            if (peer != nullptr) {
                parseOne(peer);
            }
        }
        DDS_DiscoveryQosPolicy_count_multicast_addresses(&peers);
        DDS_StringSeq addresses = DDS_SEQUENCE_INITIALIZER;
        DDS_DiscoveryQosPolicy_copy_multicast_addresses(&peers, &addresses);
        DDS_StringSeq_finalize(&addresses);
    }
    DDS_StringSeq_finalize(&peers);

    DDS_DiscoveryPeerDescriptor descriptor;
    memset(&descriptor, 0, sizeof(descriptor));
    DDS_DiscoveryQosPolicy_parseParticipantIndexDescriptor(text.c_str(), &descriptor);
    DDS_DiscoveryQosPolicy_parseRtpsPeerDescriptor(&descriptor, text.c_str());
    build(text.c_str());
    return 0;
}
