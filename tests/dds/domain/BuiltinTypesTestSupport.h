#ifndef QEL_TESTS_DDS_DOMAIN_BUILTINTYPESTESTSUPPORT_H
#define QEL_TESTS_DDS_DOMAIN_BUILTINTYPESTESTSUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "osapi/Heap.h"
#include "pres/common/TypePluginTestSupport.h"

using Bytes = std::vector<unsigned char>;

constexpr int32_t kString = PRES_TYPEPLUGIN_BUILTIN_STRING;
constexpr int32_t kOctets = PRES_TYPEPLUGIN_BUILTIN_OCTETS;
constexpr int32_t kKeyedString = PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING;
constexpr int32_t kKeyedOctets = PRES_TYPEPLUGIN_BUILTIN_KEYED_OCTETS;

inline PRESTypePlugin *newBuiltinPlugin(int32_t index)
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

/* One type's plug-in attached to a participant with the given properties and to one endpoint. */
class BuiltinEndpoint {
public:
    BuiltinEndpoint(int32_t index, int32_t endpointKind, TestProperties participantProperties = {},
                    TestProperties endpointProperties = {})
        : participantProperties_(std::move(participantProperties)),
          endpointInfo_(endpointKind, std::move(endpointProperties))
    {
        plugin_ = newBuiltinPlugin(index);
        memset(&participantInfo_, 0, sizeof(participantInfo_));
        participantInfo_.property = *participantProperties_.get();
        participantData_ =
            plugin_->on_participant_attached(nullptr, &participantInfo_, QEL_TRUE, nullptr, plugin_->typeCode);
        endpointInfo_.get()->typePlugin = plugin_;
        if (participantData_ != nullptr) {
            endpointData_ = plugin_->on_endpoint_attached(participantData_, endpointInfo_.get(), QEL_TRUE, nullptr);
        }
    }
    ~BuiltinEndpoint()
    {
        plugin_->on_endpoint_detached(endpointData_);
        plugin_->on_participant_detached(participantData_);
        QELOsapiHeap_freeStructure(plugin_);
    }
    BuiltinEndpoint(const BuiltinEndpoint &) = delete;
    BuiltinEndpoint &operator=(const BuiltinEndpoint &) = delete;

    PRESTypePlugin *plugin() { return plugin_; }
    PRESTypePluginParticipantData participantData() { return participantData_; }
    PRESTypePluginEndpointData endpointData() { return endpointData_; }
    PRESTypePluginDefaultEndpointData *defaultData() { return (PRESTypePluginDefaultEndpointData *)endpointData_; }
    const DDS_BuiltinTypeSizes *sizes() { return (const DDS_BuiltinTypeSizes *)defaultData()->userData; }
    void *createSample() { return plugin_->create_sample(endpointData_); }
    void destroySample(void *sample) { plugin_->destroy_sample(endpointData_, sample); }

    /* Serializes into a fresh zero-padded stream; empty on failure. */
    Bytes serialize(const void *sample, QELBool header, QELCdrEncapsulationId id, bool *ok = nullptr,
                    size_t capacity = 8192)
    {
        std::vector<char> buffer(capacity, '\x55');
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        stream.zeroPadding = QEL_TRUE;
        QELBool done = plugin_->serialize(endpointData_, sample, &stream, header, id, QEL_TRUE, nullptr);
        if (ok != nullptr) {
            *ok = done != 0;
        }
        if (!done) {
            return {};
        }
        return Bytes(buffer.data(), stream.currentPosition);
    }

    /* Deserializes into the sample; the stream's end position is reported through consumed. */
    bool deserialize(void *sample, const Bytes &bytes, QELBool header, int32_t *consumed = nullptr,
                     QELCdrEncapsulationId bodyId = 0)
    {
        Bytes copy = bytes;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)copy.data(), (int32_t)copy.size());
        if (!header) {
            QELCdrStream_setByteOrderFromEncapsulation(&stream, bodyId);
        }
        QELBool done = plugin_->deserialize(endpointData_, &sample, nullptr, &stream, header, QEL_TRUE, nullptr);
        if (consumed != nullptr) {
            *consumed = QELCdrStream_getCurrentPositionOffset(&stream);
        }
        return done != 0;
    }

private:
    TestPropertyList participantProperties_;
    PRESTypePluginParticipantInfo participantInfo_;
    TestEndpointInfo endpointInfo_;
    PRESTypePlugin *plugin_ = nullptr;
    PRESTypePluginParticipantData participantData_ = nullptr;
    PRESTypePluginEndpointData endpointData_ = nullptr;
};

inline Bytes hexBytes(const char *text)
{
    Bytes bytes;
    for (const char *p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back((unsigned char)std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

#endif
