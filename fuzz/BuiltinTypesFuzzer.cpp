/*
 * The four predefined types' readers: the first input byte picks the type and
 * its size limits (small, default or unbounded); the rest is a serialized
 * sample with its encapsulation header, read as a sample, as a key and into a
 * key hash; the same bytes are also read as a builtin topic key. The bytes sit in a buffer of exactly their size, so any read past
 * them is caught. A sample that was read keeps its invariants: a length
 * within 0 and its alloc size, strings that fit their buffers, and it writes
 * again.
 */

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "osapi/Heap.h"

namespace {

struct Profile {
    const char *maxSize;
    const char *maxKeySize;
};

const Profile PROFILES[] = {{"8", "4"}, {nullptr, nullptr}, {"2147483647", "2147483647"}};
const char *const PREFIXES[] = {"dds.builtin_type.string.", "dds.builtin_type.octets.",
                                "dds.builtin_type.keyed_string.", "dds.builtin_type.keyed_octets."};

PRESTypePlugin *newPlugin(int32_t index)
{
    switch (index) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        return DDS_StringPlugin_new();
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS:
        return DDS_OctetsPlugin_new();
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        return DDS_KeyedStringPlugin_new();
    default:
        return DDS_KeyedOctetsPlugin_new();
    }
}

QELCdrStream streamOver(std::vector<char> &bytes)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.empty() ? nullptr : bytes.data(), (int32_t)bytes.size());
    return stream;
}

/* A bounded string buffer holds alloc - 1 characters. */
void checkString(const char *text, int32_t alloc)
{
    if (text != nullptr && alloc != DDS_BUILTIN_TYPE_UNBOUNDED && (int64_t)strlen(text) >= alloc) {
        __builtin_trap();
    }
}

void checkSample(int32_t index, const void *sample, const DDS_BuiltinTypeSizes *sizes)
{
    switch (index) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        checkString(((const DDS_StringWrapper *)sample)->value, sizes->allocSize);
        break;
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        checkString(((const DDS_KeyedString *)sample)->key, sizes->allocKeySize);
        checkString(((const DDS_KeyedString *)sample)->value, sizes->allocSize);
        break;
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS: {
        const DDS_Octets *octets = (const DDS_Octets *)sample;
        if (octets->length < 0 || octets->length > sizes->allocSize) {
            __builtin_trap();
        }
        break;
    }
    default: {
        const DDS_KeyedOctets *octets = (const DDS_KeyedOctets *)sample;
        checkString(octets->key, sizes->allocKeySize);
        if (octets->length < 0 || octets->length > sizes->allocSize) {
            __builtin_trap();
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport_quietLogs();
    if (size < 1) {
        return 0;
    }
    const int32_t index = data[0] & 3;
    const Profile &profile = PROFILES[(data[0] >> 2) % 3];
    std::vector<std::string> names;
    std::vector<PRESTypePluginProperty> properties;
    if (profile.maxSize != nullptr) {
        names.push_back(std::string(PREFIXES[index]) + "max_size");
        names.push_back(std::string(PREFIXES[index]) + "max_key_size");
        properties.push_back({names[0].c_str(), profile.maxSize, QEL_FALSE});
        properties.push_back({names[1].c_str(), profile.maxKeySize, QEL_FALSE});
    }
    PRESTypePlugin *plugin = newPlugin(index);
    PRESTypePluginParticipantInfo participantInfo;
    memset(&participantInfo, 0, sizeof(participantInfo));
    participantInfo.property.count = (int32_t)properties.size();
    participantInfo.property.entries = properties.empty() ? nullptr : properties.data();
    PRESTypePluginParticipantData participantData =
        plugin->on_participant_attached(nullptr, &participantInfo, QEL_TRUE, nullptr, plugin->typeCode);
    PRESTypePluginEndpointInfo endpointInfo;
    memset(&endpointInfo, 0, sizeof(endpointInfo));
    endpointInfo.endpointKind = PRES_TYPEPLUGIN_ENDPOINT_READER;
    endpointInfo.guidLength = 16;
    endpointInfo.reservedOne = 1;
    endpointInfo.initialSampleCount = 1;
    endpointInfo.maxSampleCount = 2;
    endpointInfo.keyed = QEL_TRUE;
    endpointInfo.typePlugin = plugin;
    PRESTypePluginEndpointData endpointData =
        plugin->on_endpoint_attached(participantData, &endpointInfo, QEL_TRUE, nullptr);
    if (endpointData == nullptr) {
        __builtin_trap();
    }
    const DDS_BuiltinTypeSizes *sizes =
        (const DDS_BuiltinTypeSizes *)((PRESTypePluginDefaultEndpointData *)endpointData)->userData;

    std::vector<char> bytes(data + 1, data + size);
    {
        QELCdrStream keyStream = streamOver(bytes);
        DDS_BuiltinTopicKey_t topicKey;
        DDS_BuiltinTopicKeyPlugin_deserializeKeyI(nullptr, &topicKey, &keyStream, (data[0] & 0x40) != 0, QEL_TRUE,
                                                  nullptr);
        if (keyStream.alignmentOrigin != keyStream.bufferStart) {
            __builtin_trap();
        }
    }
    void *sample = plugin->create_sample(endpointData);
    QELCdrStream stream = streamOver(bytes);
    if (plugin->deserialize(endpointData, &sample, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr)) {
        checkSample(index, sample, sizes);
        uint32_t written = plugin->get_serialized_sample_size(endpointData, QEL_TRUE, 1, 0, sample);
        if (written < (1u << 20)) {
            std::vector<char> out(written);
            QELCdrStream output = streamOver(out);
            if (!plugin->serialize(endpointData, sample, &output, QEL_TRUE, 1, QEL_TRUE, nullptr) ||
                QELCdrStream_getCurrentPositionOffset(&output) != (int32_t)written) {
                __builtin_trap();
            }
        }
    }
    if (plugin->deserialize_key != nullptr) {
        stream = streamOver(bytes);
        void *key = plugin->create_sample(endpointData);
        if (plugin->deserialize_key(endpointData, &key, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr)) {
            checkSample(index, key, sizes);
        }
        plugin->destroy_sample(endpointData, key);
        stream = streamOver(bytes);
        MIGRtpsKeyHash keyHash;
        if (plugin->serialized_sample_to_keyhash(endpointData, &stream, &keyHash, QEL_TRUE, nullptr) &&
            keyHash.length != 16) {
            __builtin_trap();
        }
    }
    plugin->destroy_sample(endpointData, sample);
    plugin->on_endpoint_detached(endpointData);
    plugin->on_participant_detached(participantData);
    QELOsapiHeap_freeStructure(plugin);
    return 0;
}
