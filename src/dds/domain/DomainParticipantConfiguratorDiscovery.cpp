#include <stdio.h>
#include <string.h>

#include "dds/domain/DiscoveryPluginSupport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/PluginGlueLogI.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* What tells the two kinds of discovery plug-in apart while loading. */
struct DiscoveryKind {
    const char *listProperty;
    const char *splitFailure;
    const char *stringFailure;
    const char *deleteMissing;
    /* Registers slot i's plug-in and keeps the manager's registration; 0 or the registration's code. */
    DDS_ReturnCode_t (*registerSlot)(DDS_DomainParticipantConfigurator *self, int slot, void *plugin,
                                     DDS_DomainParticipant *participant);
    /* Calls the library's create function by its real type. */
    void *(*create)(void *function, const DDS_PropertyQosPolicy *properties);
    void **plugins(DDS_DomainParticipantConfigurator *self) const;
    QELOsapiLibrary **libraries(DDS_DomainParticipantConfigurator *self) const;
    bool endpoint;
};

void **DiscoveryKind::plugins(DDS_DomainParticipantConfigurator *self) const
{
    return endpoint ? reinterpret_cast<void **>(self->endpoint_discovery_plugins)
                    : reinterpret_cast<void **>(self->participant_discovery_plugins);
}

QELOsapiLibrary **DiscoveryKind::libraries(DDS_DomainParticipantConfigurator *self) const
{
    return endpoint ? self->endpoint_discovery_libraries : self->participant_discovery_libraries;
}

DDS_ReturnCode_t registerEndpointSlot(DDS_DomainParticipantConfigurator *self, int slot, void *plugin,
                                      DDS_DomainParticipant *participant)
{
    return HUVA_Discovery_Support_register_endpoint_pluginI(participant,
                                                            static_cast<HUVA_Discovery_EndpointPlugin *>(plugin),
                                                            &self->endpoint_discovery_registrations[slot]);
}

DDS_ReturnCode_t registerParticipantSlot(DDS_DomainParticipantConfigurator *self, int slot, void *plugin,
                                         DDS_DomainParticipant *participant)
{
    return HUVA_Discovery_Support_register_participant_pluginI(participant,
                                                               static_cast<HUVA_Discovery_ParticipantPlugin *>(plugin),
                                                               &self->participant_discovery_registrations[slot]);
}

void *createEndpointPlugin(void *function, const DDS_PropertyQosPolicy *properties)
{
    return reinterpret_cast<HUVA_Discovery_EndpointPluginCreateFunction>(function)(properties);
}

void *createParticipantPlugin(void *function, const DDS_PropertyQosPolicy *properties)
{
    return reinterpret_cast<HUVA_Discovery_ParticipantPluginCreateFunction>(function)(properties);
}

const DiscoveryKind kEndpointKind = {"dds.discovery.endpoint.load_plugins",
                                     "endpoint-discovery plugins to load from property qos",
                                     "endpoint-discovery plugin string",
                                     "HUVA_Discovery_EndpointPlugin.delete_plugin function not defined",
                                     registerEndpointSlot,
                                     createEndpointPlugin,
                                     true};
const DiscoveryKind kParticipantKind = {"dds.discovery.participant.load_plugins",
                                        "participant-discovery plugins to load from property qos",
                                        "participant-discovery plugin string",
                                        "HUVA_Discovery_ParticipantPlugin.delete_plugin function not defined",
                                        registerParticipantSlot,
                                        createParticipantPlugin,
                                        false};

/*
 * The create function of entry name: from its ".library" and
 * ".create_function" properties only. An address given as text is refused:
 * whatever reaches the QoS could then make the process jump anywhere.
 */
void *loadCreateFunction(QELOsapiLibrary **library, DDS_PropertyQosPolicy *properties, const char *name, char *key,
                         size_t keySize)
{
    snprintf(key, keySize, "%s.create_function_ptr", name);
    if (DDS_PropertyQosPolicyHelper_lookup_property(properties, key) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "discovery plugin create function pointer from property");
        return nullptr;
    }
    snprintf(key, keySize, "%s.library", name);
    DDS_Property_t *libraryName = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (libraryName == nullptr || libraryName->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, key);
        return nullptr;
    }
    *library = QELOsapiLibrary_open(libraryName->value, QEL_OSAPI_LIBRARY_MODE_NOW);
    if (*library == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to load library");
        return nullptr;
    }
    char fullName[512];
    if (strlen(libraryName->value) + QEL_OSAPI_LIBRARY_NAME_EXTRA < sizeof(fullName) &&
        QELOsapiLibrary_getFullSharedLibraryName(fullName, libraryName->value)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, name, fullName);
    }
    snprintf(key, keySize, "%s.create_function", name);
    DDS_Property_t *function = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (function == nullptr || function->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, key);
        return nullptr;
    }
    void *address = QELOsapiLibrary_getSymbolAddress(*library, function->value);
    if (address == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "pointer to discovery plugin create function");
        return nullptr;
    }
    return address;
}

/* One entry of the list: true when its plug-in was created and registered. */
bool loadOne(DDS_DomainParticipantConfigurator *self, const DiscoveryKind &kind, int slot,
             DDS_PropertyQosPolicy *properties, const char *name, DDS_DomainParticipant *participant)
{
    const size_t keySize = strlen(name) + 128 + 1;
    char *key = nullptr;
    if (QELOsapiHeap_allocateString(&key, keySize - 1) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, kind.stringFailure);
        return false;
    }
    bool loaded = false;
    DDS_PropertyQosPolicy own;
    DDS_PropertyQosPolicy_initialize(&own);
    do {
        void *create = loadCreateFunction(&kind.libraries(self)[slot], properties, name, key, keySize);
        if (create == nullptr) {
            break;
        }
        snprintf(key, keySize, "%s.", name);
        DDS_ReturnCode_t collected =
            DDS_PropertyQosPolicyHelper_get_properties_without_prefix(properties, &own.value, key, DDS_BOOLEAN_FALSE);
        if (collected == DDS_RETCODE_OK) {
            collected = DDS_PropertyQosPolicyHelper_assert_property(&own, "prefix", key, DDS_BOOLEAN_FALSE);
        }
        if (collected != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "plugin specific properties from property qos");
            break;
        }
        void *plugin = kind.create(create, &own);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "custom discovery plugin");
            break;
        }
        kind.plugins(self)[slot] = plugin;
        if (kind.registerSlot(self, slot, plugin, participant) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "register custom discovery plugin");
            break;
        }
        loaded = true;
    } while (false);
    DDS_PropertyQosPolicy_finalize(&own);
    QELOsapiHeap_freeString(key);
    return loaded;
}

DDS_ReturnCode_t loadAll(DDS_DomainParticipantConfigurator *self, const DiscoveryKind &kind,
                         DDS_PropertyQosPolicy *properties, DDS_DomainParticipant *participant)
{
    DDS_Property_t *list = DDS_PropertyQosPolicyHelper_lookup_property(properties, kind.listProperty);
    if (list == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&names);
    if (DDS_StringSeq_from_delimited_string(&names, list->value, ',') != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, kind.splitFailure);
        DDS_StringSeq_finalize(&names);
        return DDS_RETCODE_ERROR;
    }
    DDS_Long count = DDS_StringSeq_get_length(&names);
    if (count > DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PLUGIN_GLUE_LOG_TOO_MANY_DISCOVERY_PLUGINS);
        count = DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    for (DDS_Long i = 0; i < count && result == DDS_RETCODE_OK; ++i) {
        if (!loadOne(self, kind, (int)i, properties, DDS_StringSeq_get(&names, i), participant)) {
            result = DDS_RETCODE_ERROR;
        }
    }
    DDS_StringSeq_finalize(&names);
    return result;
}

} // namespace

DDS_ReturnCode_t
DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                  DDS_PropertyQosPolicy *discoveryProperties,
                                                                  DDS_DomainParticipant *participant)
{
    return loadAll(self, kEndpointKind, discoveryProperties, participant);
}

DDS_ReturnCode_t
DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(DDS_DomainParticipantConfigurator *self,
                                                                     DDS_PropertyQosPolicy *discoveryProperties,
                                                                     DDS_DomainParticipant *participant)
{
    return loadAll(self, kParticipantKind, discoveryProperties, participant);
}

void DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(DDS_DomainParticipantConfigurator *self)
{
    for (int i = DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX - 1; i >= 0; --i) {
        HUVA_Discovery_EndpointPlugin *plugin = self->endpoint_discovery_plugins[i];
        /* The manager keeps the registration: it must not reach the plug-in once it is deleted. */
        HUVA_Discovery_Support_forget_endpoint_pluginI(self->endpoint_discovery_registrations[i]);
        self->endpoint_discovery_registrations[i] = nullptr;
        if (plugin != nullptr) {
            if (plugin->delete_plugin != nullptr) {
                plugin->delete_plugin(plugin);
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, kEndpointKind.deleteMissing);
            }
        }
        if (self->endpoint_discovery_libraries[i] != nullptr) {
            QELOsapiLibrary_close(self->endpoint_discovery_libraries[i]);
        }
        self->endpoint_discovery_plugins[i] = nullptr;
        self->endpoint_discovery_libraries[i] = nullptr;
    }
    for (int i = DDS_PARTICIPANT_DISCOVERY_PLUGINS_MAX - 1; i >= 0; --i) {
        HUVA_Discovery_ParticipantPlugin *plugin = self->participant_discovery_plugins[i];
        HUVA_Discovery_Support_forget_participant_pluginI(self->participant_discovery_registrations[i]);
        self->participant_discovery_registrations[i] = nullptr;
        if (plugin != nullptr) {
            if (plugin->delete_plugin != nullptr) {
                plugin->delete_plugin(plugin);
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, kParticipantKind.deleteMissing);
            }
        }
        if (self->participant_discovery_libraries[i] != nullptr) {
            QELOsapiLibrary_close(self->participant_discovery_libraries[i]);
        }
        self->participant_discovery_plugins[i] = nullptr;
        self->participant_discovery_libraries[i] = nullptr;
    }
}
