#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTypesI.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/TypeCode.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The key stream of an unbounded key starts small: a longer key gets a buffer of its own when hashed. */
const uint32_t kUnboundedKeyStreamSize = 64u;

int32_t keyKindNone(void)
{
    return PRES_TYPEPLUGIN_NO_KEY;
}

int32_t keyKindGetKey(void)
{
    return PRES_TYPEPLUGIN_GET_KEY;
}

/* The member's type in the participant's own clone, so that its bound is the participant's alone. */
bool setMemberBound(DDS_TypeCode *clone, const char *memberName, DDS_Long bound)
{
    for (uint32_t i = 0; i < clone->memberCount; ++i) {
        DDS_TypeCode_Member *member = &clone->members[i];
        if (strcmp(member->name, memberName) != 0) {
            continue;
        }
        if (member->type == nullptr) {
            return false;
        }
        if (!member->type->isFactoryOwned) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_TypeCode *own = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), member->type, &ex);
            if (own == nullptr || ex != DDS_TC_ERROR_NONE) {
                return false;
            }
            member->type = own;
        }
        member->type->length = (uint32_t)bound;
        return true;
    }
    return false;
}

void destroySampleWithParams(void **sample, void *builtinIndex)
{
    switch ((intptr_t)builtinIndex) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        DDS_StringPluginSupport_destroy_data((DDS_StringWrapper *)*sample);
        break;
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS:
        DDS_OctetsPluginSupport_destroy_data((DDS_Octets *)*sample);
        break;
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        DDS_KeyedStringPluginSupport_destroy_data((DDS_KeyedString *)*sample);
        break;
    default:
        DDS_KeyedOctetsPluginSupport_destroy_data((DDS_KeyedOctets *)*sample);
        break;
    }
    *sample = nullptr;
}

QELBool createKeyedStringKey(void **key, void *sizes)
{
    return DDS_KeyedStringPluginSupport_create_key(key, sizes) != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool createKeyedOctetsKey(void **key, void *sizes)
{
    return DDS_KeyedOctetsPluginSupport_create_key(key, sizes) != nullptr ? QEL_TRUE : QEL_FALSE;
}

const PRESTypePluginDefaultCreateSampleWithParamsFunction kCreateData[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT] = {
    DDS_StringPluginSupport_create_data, DDS_OctetsPluginSupport_create_data, DDS_KeyedStringPluginSupport_create_data,
    DDS_KeyedOctetsPluginSupport_create_data};

uint32_t writerPoolMaxSize(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                           QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment);
uint32_t writerPoolSize(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                        QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment, const void *sample);

/* The builtin type index of an endpoint: its table's type name. */
int32_t indexOfEndpoint(PRESTypePluginEndpointData endpointData)
{
    const PRESTypePlugin *plugin = ((PRESTypePluginDefaultEndpointData *)endpointData)->typePlugin;
    const char *name = plugin != nullptr ? plugin->endpointTypeName : nullptr;
    static const char *const kNames[PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT] = {
        PRES_TYPEPLUGIN_STRING_TYPE_NAME, PRES_TYPEPLUGIN_OCTETS_TYPE_NAME, PRES_TYPEPLUGIN_KEYED_STRING_TYPE_NAME,
        PRES_TYPEPLUGIN_KEYED_OCTETS_TYPE_NAME};
    for (int32_t i = 0; name != nullptr && i < PRES_TYPEPLUGIN_BUILTIN_TYPE_COUNT; ++i) {
        if (strcmp(name, kNames[i]) == 0) {
            return i;
        }
    }
    return PRES_TYPEPLUGIN_BUILTIN_STRING;
}

uint32_t writerPoolMaxSize(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                           QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(
        "DDS_BuiltinTypePlugin_get_serialized_sample_max_size", indexOfEndpoint(endpointData),
        DDS_BUILTIN_TYPES_SIZE_MAXIMUM, endpointData, includeEncapsulation, encapsulationId, currentAlignment, nullptr);
}

uint32_t writerPoolSize(PRESTypePluginEndpointData endpointData, QELBool includeEncapsulation,
                        QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment, const void *sample)
{
    return DDS_BuiltinTypes_get_serialized_sizeI(
        "DDS_BuiltinTypePlugin_get_serialized_sample_size", indexOfEndpoint(endpointData), DDS_BUILTIN_TYPES_SIZE_EXACT,
        endpointData, includeEncapsulation, encapsulationId, currentAlignment, sample);
}

/* A string member sized for the copy: the destination's bounded buffer, or one as long as an unbounded source. */
bool prepareString(char **destination, const char *source, DDS_Long capacity, const char *method, const char *what)
{
    DDS_Long size = capacity;
    if (capacity == DDS_BUILTIN_TYPE_UNBOUNDED) {
        DDS_String_free(*destination);
        *destination = nullptr;
        size = (DDS_Long)strlen(source) + 1;
    } else if (source != nullptr && (int64_t)strlen(source) >= (int64_t)capacity) {
        /* A bounded buffer holds capacity - 1 characters: a longer source would run past it. */
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_COPY_FAILURE_s, "sample");
        return false;
    }
    if (*destination == nullptr && size > 0) {
        *destination = DDS_String_alloc((size_t)(size - 1));
        if (*destination == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, what);
            return false;
        }
    }
    return true;
}

bool prepareOctets(DDS_Octet **destination, DDS_Long sourceLength, DDS_Long capacity, const char *method)
{
    DDS_Long size = capacity;
    if (capacity == DDS_BUILTIN_TYPE_UNBOUNDED) {
        if (*destination != nullptr) {
            QELOsapiHeap_freeArray(*destination);
            *destination = nullptr;
        }
        size = sourceLength;
    } else if (sourceLength > capacity) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_COPY_FAILURE_s, "sample");
        return false;
    }
    if (*destination == nullptr && size > 0) {
        if (QELOsapiHeap_allocateArray(destination, size, DDS_Octet) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "sample value");
            return false;
        }
    }
    return true;
}

/* Copies the key into the holder's buffer; an unbounded key first gets a buffer of the source's length. */
bool copyKeyInto(char **destination, const char *source, DDS_Long capacity)
{
    if (source == nullptr) {
        return false;
    }
    const size_t size = strlen(source) + 1;
    if (capacity == DDS_BUILTIN_TYPE_UNBOUNDED) {
        if (*destination == nullptr || strlen(*destination) + 1 < size) {
            char *grown = DDS_String_alloc(size - 1);
            if (grown == nullptr) {
                return false;
            }
            DDS_String_free(*destination);
            *destination = grown;
        }
    } else if ((int64_t)size > (int64_t)capacity) {
        return false;
    }
    if (*destination == nullptr) {
        return false;
    }
    memcpy(*destination, source, size);
    return true;
}

} // namespace

PRESTypePlugin *DDS_BuiltinTypes_new_pluginI(int32_t builtinIndex, const DDS_BuiltinTypePluginSlots *slots)
{
    PRESTypePlugin *plugin = nullptr;
    if (QELOsapiHeap_allocateStructure(&plugin, struct PRESTypePlugin) == nullptr) {
        return nullptr;
    }
    const bool keyed = DDS_BuiltinTypes_is_keyedI(builtinIndex);
    plugin->on_participant_attached = slots->onParticipantAttached;
    plugin->on_participant_detached = DDS_BuiltinTypePlugin_on_participant_detached;
    plugin->on_endpoint_attached = slots->onEndpointAttached;
    plugin->on_endpoint_detached = DDS_BuiltinTypePlugin_on_endpoint_detached;
    plugin->copy_sample = slots->copySample;
    plugin->create_sample = PRESTypePluginDefaultEndpointData_createSample;
    plugin->destroy_sample = PRESTypePluginDefaultEndpointData_deleteSample;
    plugin->serialize = slots->serialize;
    plugin->deserialize = slots->deserialize;
    plugin->get_sample = PRESTypePluginDefaultEndpointData_getSample;
    plugin->return_sample = PRESTypePluginDefaultEndpointData_returnSample;
    plugin->get_serialized_sample_max_size = slots->getSerializedSampleMaxSize;
    plugin->get_serialized_sample_min_size = slots->getSerializedSampleMinSize;
    plugin->get_serialized_sample_size = slots->getSerializedSampleSize;
    plugin->get_key_kind = keyed ? keyKindGetKey : keyKindNone;
    if (keyed) {
        plugin->instance_to_keyhash = slots->instanceToKeyHash;
        plugin->serialized_sample_to_keyhash = slots->serializedSampleToKeyHash;
        plugin->get_key = PRESTypePluginDefaultEndpointData_getKey;
        plugin->return_key = PRESTypePluginDefaultEndpointData_returnKey;
        plugin->get_serialized_key_max_size = slots->getSerializedKeyMaxSize;
        plugin->instance_to_key = slots->instanceToKey;
        plugin->key_to_instance = slots->keyToInstance;
        plugin->serialize_key = slots->serializeKey;
        plugin->deserialize_key = slots->deserializeKey;
    }
    plugin->get_buffer = PRESTypePluginDefaultEndpointData_getBuffer;
    plugin->return_buffer = PRESTypePluginDefaultEndpointData_returnBuffer;
    DDS_BuiltinTypes_link_typecodeI(builtinIndex);
    plugin->typeCode = DDS_BuiltinTypes_get_typecodeI(builtinIndex);
    plugin->kind = PRES_TYPEPLUGIN_KIND_BUILTIN;
    plugin->version = PRES_TYPEPLUGIN_VERSION;
    plugin->endpointTypeName = slots->typeName;
    return plugin;
}

PRESTypePluginParticipantData
DDS_BuiltinTypes_on_participant_attachedI(const char *method, int32_t builtinIndex,
                                          const PRESTypePluginParticipantInfo *participantInfo, DDS_TypeCode *typeCode)
{
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *config = nullptr;
    if (QELOsapiHeap_allocateStructure(&config, struct PRESTypePluginDefaultParticipantBuiltinTypeConfigData) ==
        nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "participant data");
        return nullptr;
    }
    if (!PRESTypePluginDefaultParticipantBuiltinTypeConfigData_initialize(config, &participantInfo->property,
                                                                          builtinIndex)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_INITIALIZE_FAILURE_s, "participant data");
        QELOsapiHeap_freeStructure(config);
        return nullptr;
    }
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    config->typeCode = factory != nullptr ? DDS_TypeCodeFactory_clone_tc(factory, typeCode, &ex) : nullptr;
    if (config->typeCode == nullptr || ex != DDS_TC_ERROR_NONE ||
        !setMemberBound(config->typeCode, "value", config->maxSize[builtinIndex]) ||
        (DDS_BuiltinTypes_is_keyedI(builtinIndex) &&
         !setMemberBound(config->typeCode, "key", config->maxKeySize[builtinIndex]))) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_INITIALIZE_FAILURE_s, "participant data");
        if (config->typeCode != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, config->typeCode, &ex);
        }
        QELOsapiHeap_freeStructure(config);
        return nullptr;
    }
    PRESTypePluginDefaultParticipantData *participantData = PRESTypePluginDefaultParticipantData_new(participantInfo);
    if (participantData == nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, config->typeCode, &ex);
        QELOsapiHeap_freeStructure(config);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_CREATE_FAILURE_s, "participant data");
        return nullptr;
    }
    participantData->userData = config;
    /* Where the participant finds the clone that it registers as the type's description. */
    participantData->builtinTypeConfigData = config;
    return participantData;
}

void DDS_BuiltinTypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData)
{
    PRESTypePluginDefaultParticipantData *data = (PRESTypePluginDefaultParticipantData *)participantData;
    if (data == nullptr) {
        return;
    }
    PRESTypePluginDefaultParticipantBuiltinTypeConfigData *config =
        (PRESTypePluginDefaultParticipantBuiltinTypeConfigData *)data->userData;
    if (config != nullptr) {
        DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
        if (factory != nullptr && config->typeCode != nullptr) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_TypeCodeFactory_delete_tc(factory, config->typeCode, &ex);
        }
        QELOsapiHeap_freeStructure(config);
        data->userData = nullptr;
    }
    PRESTypePluginDefaultParticipantData_delete(data);
}

PRESTypePluginEndpointData DDS_BuiltinTypes_on_endpoint_attachedI(const char *method, int32_t builtinIndex,
                                                                  PRESTypePluginParticipantData participantData,
                                                                  const PRESTypePluginEndpointInfo *endpointInfo)
{
    PRESTypePluginDefaultParticipantData *participant = (PRESTypePluginDefaultParticipantData *)participantData;
    DDS_BuiltinTypeSizes *sizes = nullptr;
    if (QELOsapiHeap_allocateStructure(&sizes, struct PRESTypePluginDefaultEndpointBuiltinTypeConfigData) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "endpoint data");
        return nullptr;
    }
    const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *config =
        participant != nullptr ? (const PRESTypePluginDefaultParticipantBuiltinTypeConfigData *)participant->userData
                               : nullptr;
    if (!PRESTypePluginDefaultEndpointBuiltinTypeConfigData_initialize(sizes, config, endpointInfo, builtinIndex)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_INITIALIZE_FAILURE_s, "endpoint data");
        QELOsapiHeap_freeStructure(sizes);
        return nullptr;
    }
    const bool keyed = DDS_BuiltinTypes_is_keyedI(builtinIndex);
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
        participant, endpointInfo, kCreateData[builtinIndex], sizes, destroySampleWithParams,
        (void *)(intptr_t)builtinIndex,
        keyed ? (builtinIndex == PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING ? createKeyedStringKey : createKeyedOctetsKey)
              : nullptr,
        keyed ? sizes : nullptr, keyed ? destroySampleWithParams : nullptr,
        keyed ? (void *)(intptr_t)builtinIndex : nullptr);
    if (data == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_CREATE_FAILURE_s, "endpoint data");
        QELOsapiHeap_freeStructure(sizes);
        return nullptr;
    }
    data->userData = sizes;
    if (keyed) {
        const uint32_t keySize = sizes->allocKeySize == DDS_BUILTIN_TYPE_UNBOUNDED ? kUnboundedKeyStreamSize
                                                                                   : (uint32_t)sizes->allocKeySize + 4u;
        if (!PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(data, endpointInfo, keySize, 0)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_CREATE_FAILURE_s, "endpoint data");
            QELOsapiHeap_freeStructure(sizes);
            PRESTypePluginDefaultEndpointData_delete(data);
            return nullptr;
        }
    }
    if (endpointInfo->endpointKind == PRES_TYPEPLUGIN_ENDPOINT_WRITER) {
        if (keyed) {
            /* Summed in 64 bits: bounded sizes near 2^31 together need more than 32, like unbounded ones. */
            const uint64_t bounded =
                (((uint64_t)sizes->allocKeySize + 7u) & ~(uint64_t)3u) + (uint64_t)sizes->allocSize + 4u;
            data->serializedSampleMaxSize =
                (sizes->allocSize == DDS_BUILTIN_TYPE_UNBOUNDED || sizes->allocKeySize == DDS_BUILTIN_TYPE_UNBOUNDED ||
                 bounded > DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED)
                    ? DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED
                    : (uint32_t)bounded;
        }
        if (!PRESTypePluginDefaultEndpointData_createWriterPool(data, endpointInfo, writerPoolMaxSize, data,
                                                                writerPoolSize, data)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_CREATE_FAILURE_s, "endpoint data");
            QELOsapiHeap_freeStructure(sizes);
            PRESTypePluginDefaultEndpointData_delete(data);
            return nullptr;
        }
    }
    return data;
}

void DDS_BuiltinTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData)
{
    PRESTypePluginDefaultEndpointData *data = (PRESTypePluginDefaultEndpointData *)endpointData;
    if (data == nullptr) {
        return;
    }
    void *sizes = data->userData;
    data->userData = nullptr;
    PRESTypePluginDefaultEndpointData_delete(data);
    if (sizes != nullptr) {
        QELOsapiHeap_freeStructure(sizes);
    }
}

QELBool DDS_BuiltinTypes_copyI(const char *method, int32_t builtinIndex, PRESTypePluginEndpointData endpointData,
                               void *destination, const void *source)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    const DDS_Long alloc = sizes->allocSize;
    const DDS_Long allocKey = sizes->allocKeySize;
    DDS_BuiltinSampleView to = DDS_BuiltinTypes_viewI(builtinIndex, destination);
    DDS_BuiltinSampleView from = DDS_BuiltinTypes_viewI(builtinIndex, source);
    bool valid = destination != nullptr && source != nullptr;
    if (valid && builtinIndex == PRES_TYPEPLUGIN_BUILTIN_STRING) {
        valid = *from.stringValue != nullptr;
    } else if (valid && from.key != nullptr) {
        /* An unbounded destination is sized by its source: that source must be there. */
        valid = !(*from.key == nullptr && allocKey == DDS_BUILTIN_TYPE_UNBOUNDED) &&
                !(from.stringValue != nullptr && *from.stringValue == nullptr && alloc == DDS_BUILTIN_TYPE_UNBOUNDED);
    }
    if (!valid) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_COPY_FAILURE_s, "sample");
        return QEL_FALSE;
    }
    if (to.key != nullptr && !prepareString(to.key, *from.key, allocKey, method, "sample key")) {
        return QEL_FALSE;
    }
    if (to.stringValue != nullptr &&
        !prepareString(to.stringValue, *from.stringValue, alloc, method,
                       builtinIndex == PRES_TYPEPLUGIN_BUILTIN_STRING ? "string" : "sample value")) {
        return QEL_FALSE;
    }
    if (to.octets != nullptr && !prepareOctets(to.octets, *from.length, alloc, method)) {
        return QEL_FALSE;
    }
    switch (builtinIndex) {
    case PRES_TYPEPLUGIN_BUILTIN_STRING:
        return DDS_String_copy(*to.stringValue, *from.stringValue);
    case PRES_TYPEPLUGIN_BUILTIN_KEYED_STRING:
        return DDS_KeyedString_copy((DDS_KeyedString *)destination, (const DDS_KeyedString *)source);
    case PRES_TYPEPLUGIN_BUILTIN_OCTETS:
        return DDS_Octets_copy((DDS_Octets *)destination, (const DDS_Octets *)source);
    default:
        return DDS_KeyedOctets_copy((DDS_KeyedOctets *)destination, (const DDS_KeyedOctets *)source);
    }
}

QELBool DDS_BuiltinTypes_instance_to_keyI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void *keyHolder,
                                          const void *instance)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    DDS_BuiltinSampleView to = DDS_BuiltinTypes_viewI(builtinIndex, keyHolder);
    DDS_BuiltinSampleView from = DDS_BuiltinTypes_viewI(builtinIndex, instance);
    if (to.key == nullptr || from.key == nullptr || !copyKeyInto(to.key, *from.key, sizes->allocKeySize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_FAILURE_s, "coping key");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_BuiltinTypes_key_to_instanceI(const char *method, int32_t builtinIndex,
                                          PRESTypePluginEndpointData endpointData, void *instance,
                                          const void *keyHolder)
{
    const DDS_BuiltinTypeSizes *sizes = DDS_BuiltinTypes_get_sizesI(endpointData);
    if (instance == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_COPY_FAILURE_s, "key");
        return QEL_FALSE;
    }
    DDS_BuiltinSampleView to = DDS_BuiltinTypes_viewI(builtinIndex, instance);
    DDS_BuiltinSampleView from = DDS_BuiltinTypes_viewI(builtinIndex, keyHolder);
    if (*to.key == nullptr && sizes->allocKeySize != DDS_BUILTIN_TYPE_UNBOUNDED) {
        *to.key = DDS_String_alloc((size_t)(sizes->allocKeySize > 0 ? sizes->allocKeySize - 1 : 0));
        if (*to.key == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_OUT_OF_RESOURCES_s, "key");
            return QEL_FALSE;
        }
    }
    if (from.key == nullptr || !copyKeyInto(to.key, *from.key, sizes->allocKeySize)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_FAILURE_s, "coping key");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

DDS_ReturnCode_t DDS_BuiltinTypes_register_typeI(PRESTypePlugin *(*newPlugin)(void), DDS_DomainParticipant *participant,
                                                 const char *typeName)
{
    if (participant == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    PRESTypePlugin *plugin = newPlugin();
    if (plugin == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_DomainParticipant_register_type(participant, typeName, plugin, nullptr);
    QELOsapiHeap_freeStructure(plugin);
    return result;
}

DDS_ReturnCode_t DDS_BuiltinTypes_register_typesI(DDS_DomainParticipant *participant)
{
    DDS_ReturnCode_t (*const registrations[])(DDS_DomainParticipant *, const char *) = {
        DDS_StringTypeSupport_register_type, DDS_OctetsTypeSupport_register_type,
        DDS_KeyedStringTypeSupport_register_type, DDS_KeyedOctetsTypeSupport_register_type};
    const char *const names[] = {DDS_StringTypeSupport_get_type_name(), DDS_OctetsTypeSupport_get_type_name(),
                                 DDS_KeyedStringTypeSupport_get_type_name(),
                                 DDS_KeyedOctetsTypeSupport_get_type_name()};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        DDS_ReturnCode_t result = registrations[i](participant, names[i]);
        if (result != DDS_RETCODE_OK) {
            return result;
        }
    }
    return DDS_RETCODE_OK;
}
