#include <string.h>

#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/dynamicdata/DynamicDataTypeSupport.h"
#include "dds/infrastructure/ServiceTableDefine.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_SERVICE_TABLE_DEFINE(DDS_DynamicDataParticipantServices, DDS_DYNAMIC_DATA_PARTICIPANT_SERVICES)

namespace {

DDS_Boolean maxSizeSerializedValid(const DDS_DynamicDataTypeProperty *property)
{
    if (property->max_size_serialized <= 1u) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "property.serialization.max_size_serialized");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t registerWithParticipant(DDS_DomainParticipant *participant, const char *typeName,
                                         PRESTypePlugin *plugin, void *registrationData)
{
    const DDS_DynamicDataParticipantServices *services = DDS_DynamicDataParticipantServices_get();
    if (services->DDS_DomainParticipant_register_type == nullptr)
        return DDS_RETCODE_ERROR; /* no participant layer in this program */
    return services->DDS_DomainParticipant_register_type(participant, typeName, plugin, registrationData);
}

void releaseNothing(void *) {}

} // namespace

/* ---- DDS_DynamicDataTypeSupport ---------------------------------------- */

DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(const DDS_TypeCode *type,
                                                           const DDS_DynamicDataTypeProperty *property)
{
    DDS_DynamicDataTypeSupport *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_DynamicDataTypeSupport) == nullptr)
        return nullptr;
    if (DDS_DynamicData_is_first_generation_enabled()) {
        self->dynamicData2 = nullptr;
        if (!DDS_DynamicDataTypeSupport_initialize(self, type, property)) {
            QELOsapiHeap_freeStructure(self);
            return nullptr;
        }
        return self;
    }
    self->dynamicData2 = DDS_DynamicData2TypeSupport_new(type, property);
    if (self->dynamicData2 == nullptr) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicDataTypeSupport_initialize(DDS_DynamicDataTypeSupport *self, const DDS_TypeCode *type,
                                                  const DDS_DynamicDataTypeProperty *property)
{
    if (self == nullptr || type == nullptr || property == nullptr)
        return DDS_BOOLEAN_FALSE;
    if (!maxSizeSerializedValid(property))
        return DDS_BOOLEAN_FALSE;
    /* The first-generation plug-in support is not part of this build. */
    return DDS_BOOLEAN_FALSE;
}

void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self)
{
    if (self == nullptr)
        return;
    if (!DDS_DynamicData_is_first_generation_enabled())
        DDS_DynamicData2TypeSupport_delete(self->dynamicData2);
    QELOsapiHeap_freeStructure(self);
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                          DDS_DomainParticipant *participant, const char *typeName)
{
    if (self == nullptr || participant == nullptr || typeName == nullptr)
        return DDS_RETCODE_ERROR;
    if (DDS_DynamicData_is_first_generation_enabled())
        return DDS_RETCODE_ERROR; /* no first-generation plug-in in this build */
    return DDS_DynamicData2TypeSupport_register_type(self->dynamicData2, participant, typeName);
}

/* ---- DDS_DynamicData2TypeSupport --------------------------------------- */

DDS_DynamicData2TypeSupport *DDS_DynamicData2TypeSupport_new(const DDS_TypeCode *type,
                                                             const DDS_DynamicDataTypeProperty *property)
{
    if (type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "type");
        return nullptr;
    }
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "props");
        return nullptr;
    }
    DDS_DynamicData2TypeSupport *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_DynamicData2TypeSupport) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_STRUCTURE_SPACE_d, (int)sizeof(DDS_DynamicData2TypeSupport));
        return nullptr;
    }
    if (!DDS_DynamicData2TypeSupport_initialize(self, type, property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, "type support");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicData2TypeSupport_initialize(DDS_DynamicData2TypeSupport *self, const DDS_TypeCode *type,
                                                   const DDS_DynamicDataTypeProperty *property)
{
    if (!DDS_DynamicData2_checkProperty(&property->data, "DDS_DynamicData2TypeSupport_initialize"))
        return DDS_BOOLEAN_FALSE;
    if (!maxSizeSerializedValid(property))
        return DDS_BOOLEAN_FALSE;
    self->pluginSupport = DDS_DynamicData2PluginSupport_new(type, property);
    if (self->pluginSupport == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "plugin support");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData2TypeSupport_delete(DDS_DynamicData2TypeSupport *self)
{
    if (self == nullptr)
        return;
    if (self->pluginSupport != nullptr)
        DDS_DynamicData2PluginSupport_delete(self->pluginSupport);
    QELOsapiHeap_freeStructure(self);
}

DDS_ReturnCode_t DDS_DynamicData2TypeSupport_register_type(DDS_DynamicData2TypeSupport *self,
                                                           DDS_DomainParticipant *participant, const char *typeName)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "participant");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (typeName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->pluginSupport == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_GET_FAILURE_s, "registration data");
        return DDS_RETCODE_ERROR;
    }
    PRESTypePlugin *plugin = DDS_DynamicData2TypePlugin_new(typeName, self->pluginSupport);
    if (plugin == nullptr)
        return DDS_RETCODE_OUT_OF_RESOURCES; /* nothing registered */
    DDS_ReturnCode_t result = registerWithParticipant(participant, typeName, plugin, self->pluginSupport);
    if (result != DDS_RETCODE_OK)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_REGISTER_FAILURE_ss, "register type ", typeName);
    QELOsapiHeap_freeStructure(plugin);
    return result;
}

/* ---- Proxy type supports ----------------------------------------------- */

DDS_ProxyTypeSupport *DDS_DynamicDataProxyTypeSupport_new(DDS_TypeCode *type,
                                                          const DDS_DynamicDataTypeProperty *property)
{
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    if (proxy == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_CREATION_FAILURE_s, "ProxyTypeSupport");
        return nullptr;
    }
    if (!DDS_DynamicDataProxyTypeSupport_initialize(proxy, type, property)) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_INIT_FAILURE_s, "DynamicDataProxyTypeSupport object");
        DDS_ProxyTypeSupport_delete(proxy);
        return nullptr;
    }
    return proxy;
}

DDS_Boolean DDS_DynamicDataProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy, const DDS_TypeCode *type,
                                                       const DDS_DynamicDataTypeProperty *property)
{
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(type, property);
    if (support == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_CREATION_FAILURE_s, "DynamicDataProxyTypeSupport object");
        if (proxy->data != nullptr && proxy->release == DDS_DynamicDataProxyTypeSupport_release) {
            DDS_DynamicDataTypeSupport_delete(static_cast<DDS_DynamicDataTypeSupport *>(proxy->data));
            proxy->data = nullptr;
        }
        return DDS_BOOLEAN_FALSE;
    }
    proxy->data = support;
    proxy->registerType = DDS_DynamicDataProxyTypeSupport_registerTupe;
    proxy->release = DDS_DynamicDataProxyTypeSupport_release;
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicDataProxyTypeSupport_registerTupe(DDS_DomainParticipant *participant, const char *typeName,
                                                              void *data)
{
    DDS_ReturnCode_t result = DDS_DynamicDataTypeSupport_register_type(static_cast<DDS_DynamicDataTypeSupport *>(data),
                                                                       participant, typeName);
    if (result != DDS_RETCODE_OK)
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_FAILURE_s, "Register the type");
    return result;
}

void DDS_DynamicDataProxyTypeSupport_release(void *data)
{
    if (data != nullptr)
        DDS_DynamicDataTypeSupport_delete(static_cast<DDS_DynamicDataTypeSupport *>(data));
}

DDS_ProxyTypeSupport *DDS_UserProxyTypeSupport_new(DDS_UserRegisterTypeFunction function)
{
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    if (proxy == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_CREATION_FAILURE_s, "ProxyTypeSupport");
        return nullptr;
    }
    /* A function pointer travels as the record's data word. */
    static_assert(sizeof(void *) == sizeof(DDS_UserRegisterTypeFunction), "function and data pointers differ");
    void *data = nullptr;
    memcpy(&data, &function, sizeof(data));
    proxy->data = data;
    proxy->registerType = DDS_UserProxyTypeSupport_registerType;
    proxy->release = releaseNothing;
    return proxy;
}

DDS_ReturnCode_t DDS_UserProxyTypeSupport_registerType(DDS_DomainParticipant *participant, const char *typeName,
                                                       void *data)
{
    DDS_UserRegisterTypeFunction function = nullptr;
    memcpy(&function, &data, sizeof(function));
    if (function == nullptr)
        return DDS_RETCODE_ERROR;
    DDS_ReturnCode_t result = function(participant, typeName);
    if (result != DDS_RETCODE_OK)
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_PROXY_TYPE_SUPPORT, QEL_LOG_LEVEL_ERROR,
                   DDS_DD2PLUGIN_LOG_FAILURE_s, "Register type");
    return result;
}
