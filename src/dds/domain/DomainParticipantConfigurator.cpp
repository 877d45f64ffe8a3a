#include <stdio.h>
#include <string.h>

#include "commend/LocalWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/infrastructure/Duration.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/ActiveDatabase.h"
#include "netio/Configurator.h"
#include "netio/Locator.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "osapi/Utility.h"
#include "reda/ExclusiveArea.h"
#include "reda/String.h"
#include "reda/Worker.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char DDS_CONFIGURATOR_LOAD_PLUGINS[] = "dds.transport.load_plugins";
const char DDS_CONFIGURATOR_USE_510[] = "dds.transport.use_510_compatible_locator_kinds";
const char DDS_CONFIGURATOR_TRANSPORT_PREFIX[] = "dds.transport.";

/*
 * Takes the blanks off both ends of every element: users write "a, b", and no instance name or alias holds a blank.
 * Kept, it made the name of properties that are not there and an alias that nothing asks for.
 */
void DDS_Configurator_trimElementsI(DDS_StringSeq *elements)
{
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(elements); ++i) {
        char *element = DDS_StringSeq_get(elements, i);
        if (element == nullptr) {
            continue;
        }
        /* Moved to the start: the sequence owns the string by its first byte. */
        const char *trimmed = QELOsapiUtility_trim(element);
        memmove(element, trimmed, strlen(trimmed) + 1);
    }
}

/* One builtin transport kind: its mask bit, alias, property prefix and messages. */
struct DDS_ConfiguratorBuiltinRow {
    DDS_UnsignedLong maskBit;
    const char *alias;
    const char *prefix;
    const char *collectFailure;
    const char *parseFailure;
    const char *messageSizeField;
};
const DDS_ConfiguratorBuiltinRow DDS_CONFIGURATOR_SHMEM = {
    DDS_TRANSPORTBUILTIN_SHMEM,
    "builtin.shmem",
    "dds.transport.shmem.builtin.",
    "dds.transport.shmem.builtin properties from transport properties",
    "shared memory transport properties.",
    "builtin_shmem_transport_property.parent.message_size_max"};
const DDS_ConfiguratorBuiltinRow DDS_CONFIGURATOR_UDPV4 = {
    DDS_TRANSPORTBUILTIN_UDPv4,     "builtin.udpv4",
    "dds.transport.UDPv4.builtin.", "dds.transport.UDPv4.builtin properties from transport properties",
    "udpv4 transport properties.",  "builtin_udpv4_transport_property.parent.message_size_max"};
const DDS_ConfiguratorBuiltinRow DDS_CONFIGURATOR_UDPV6 = {
    DDS_TRANSPORTBUILTIN_UDPv6,     "builtin.udpv6",
    "dds.transport.UDPv6.builtin.", "dds.transport.UDPv6.builtin properties from transport properties",
    "udpv6 transport properties.",  "builtin_udpv6_transport_property.parent.message_size_max"};

/* A property list the configurator fills and releases. */
struct DDS_ConfiguratorPropertyList {
    DDS_ConfiguratorPropertyList() { DDS_PropertyQosPolicy_initialize(&policy); }
    ~DDS_ConfiguratorPropertyList() { DDS_PropertyQosPolicy_finalize(&policy); }
    DDS_ConfiguratorPropertyList(const DDS_ConfiguratorPropertyList &) = delete;
    DDS_ConfiguratorPropertyList &operator=(const DDS_ConfiguratorPropertyList &) = delete;
    DDS_PropertyQosPolicy policy;
};

QELNetioAliasList DDS_Configurator_aliasListI(const char *text)
{
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    strncpy(aliases.text, text, QEL_NETIO_ALIAS_LIST_LENGTH_MAX);
    return aliases;
}

int DDS_Configurator_usedBuiltinSlotsI(const DDS_DomainParticipantConfigurator *self)
{
    int used = 0;
    while (used < DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX && self->builtin_plugins[used] != nullptr) {
        ++used;
    }
    return used;
}

/*
 * The properties of one builtin transport, its prefix removed, applied to
 * its record: 0, the collecting failure's code, or 1 when a value does not parse.
 */
DDS_ReturnCode_t DDS_Configurator_applyBuiltinPropertiesI(DDS_DomainParticipantConfigurator *self,
                                                          const DDS_ConfiguratorBuiltinRow &row,
                                                          DDS_PropertyQosPolicy *transportProperties)
{
    if (transportProperties == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_ConfiguratorPropertyList own;
    DDS_ReturnCode_t collected = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(
        transportProperties, &own.policy.value, row.prefix, DDS_BOOLEAN_TRUE);
    if (collected != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, row.collectFailure);
        return collected;
    }
    if (DDS_PropertySeq_get_length(&own.policy.value) == 0) {
        return DDS_RETCODE_OK;
    }
    int32_t applied = -1;
    if (&row == &DDS_CONFIGURATOR_SHMEM) {
        DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
        applied = HUVA_Transport_setupShmemProperty(&self->shmem_property, &self->shmem_allocated, &own.policy,
                                                    &self->wire_protocol, globals->rtpsAppIdGenerator);
    } else if (&row == &DDS_CONFIGURATOR_UDPV4) {
        applied = HUVA_Transport_setupUDPProperty(&self->udpv4_property, &self->udpv4_allocated, &own.policy, nullptr);
    } else {
        applied = HUVA_Transport_setupUDPProperty(&self->udpv6_property, &self->udpv6_allocated, &own.policy, nullptr);
    }
    if (applied < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, row.parseFailure);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/* A receive buffer smaller than the largest message would drop every large one. */
DDS_Boolean DDS_Configurator_bufferFitsI(const DDS_DomainParticipantConfigurator *self,
                                         const DDS_ConfiguratorBuiltinRow &row,
                                         const HUVA_Transport_UDP_Property_t &property)
{
    if (self->receiver_pool_buffer_size == DDS_LENGTH_AUTO ||
        self->receiver_pool_buffer_size >= property.parent.message_size_max) {
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, row.messageSizeField,
            "participant_qos.receiver_pool.buffer_size");
    return DDS_BOOLEAN_FALSE;
}

/*
 * Every writer keeps the RTPS overhead free in each message and fragments what does not fit in the rest: a
 * transport whose largest message is no larger than the overhead carries neither a discovery announcement nor a
 * fragment of one, and the participant would go on with nobody ever discovering it.
 */
DDS_Boolean DDS_Configurator_messageExceedsOverheadI(const DDS_DomainParticipantConfigurator *self,
                                                     const DDS_ConfiguratorBuiltinRow &row, DDS_Long messageSizeMax)
{
    if (messageSizeMax > self->rtps_overhead) {
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, row.messageSizeField,
            "dds.participant.protocol.rtps_overhead");
    return DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_builtin_transports(DDS_DomainParticipantConfigurator *self,
                                                                            DDS_PropertyQosPolicy *properties,
                                                                            QELClock *clock, REDAWorker *worker)
{
    const DDS_UnsignedLong mask = self->transport_builtin_mask;
    if (mask == 0) {
        return DDS_RETCODE_OK;
    }
    QELBool use510 = QEL_FALSE;
    if (properties != nullptr) {
        DDS_DomainParticipantConfigurator_validate_compatible_locator_property(properties);
        DDS_Property_t *flag = DDS_PropertyQosPolicyHelper_lookup_property(properties, DDS_CONFIGURATOR_USE_510);
        if (flag != nullptr && !REDAString_parseBoolean(flag->value, &use510)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INVALID_PROPERTY_VALUE_s, DDS_CONFIGURATOR_USE_510);
            use510 = QEL_FALSE;
        }
    }
    QELNetioConfiguratorProperty netioProperty = QEL_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;
    if (!QELNetioConfigurator_getProperty(self->netio_configurator, &netioProperty, worker) ||
        (netioProperty.use510CompatibleLocatorKinds = use510,
         !QELNetioConfigurator_setProperty(self->netio_configurator, &netioProperty, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "NETIO property");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
    if (mask & DDS_CONFIGURATOR_SHMEM.maskBit) {
        if (use510) {
            self->shmem_property.parent.classid = HUVA_TRANSPORT_CLASSID_SHMEM_510;
        }
        if ((result = DDS_Configurator_applyBuiltinPropertiesI(self, DDS_CONFIGURATOR_SHMEM, properties)) != 0) {
            return result;
        }
        if (!DDS_Configurator_messageExceedsOverheadI(self, DDS_CONFIGURATOR_SHMEM,
                                                      self->shmem_property.parent.message_size_max)) {
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        const QELNetioAliasList aliases = DDS_Configurator_aliasListI(DDS_CONFIGURATOR_SHMEM.alias);
        HUVA_Transport_Plugin *plugin = QELNetioConfiguratorUtil_setupShmemPlugin(
            &handle, self->shmem_property.networkAddress, self->netio_configurator, clock, &aliases,
            &self->shmem_property, worker);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, DDS_CONFIGURATOR_SHMEM.alias);
        } else {
            self->builtin_plugins[0] = plugin;
        }
    }
    const DDS_ConfiguratorBuiltinRow *udpRows[] = {&DDS_CONFIGURATOR_UDPV4, &DDS_CONFIGURATOR_UDPV6};
    for (const DDS_ConfiguratorBuiltinRow *row : udpRows) {
        const bool v6 = row == &DDS_CONFIGURATOR_UDPV6;
        if (!(mask & row->maskBit) ||
            DDS_Configurator_usedBuiltinSlotsI(self) >= DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX) {
            continue;
        }
        HUVA_Transport_UDP_Property_t &property = v6 ? self->udpv6_property : self->udpv4_property;
        if (v6 && use510) {
            property.parent.classid = HUVA_TRANSPORT_CLASSID_UDPv6_510;
        }
        if ((result = DDS_Configurator_applyBuiltinPropertiesI(self, *row, properties)) != 0) {
            return result;
        }
        if (!DDS_Configurator_bufferFitsI(self, *row, property) ||
            !DDS_Configurator_messageExceedsOverheadI(self, *row, property.parent.message_size_max)) {
            return DDS_RETCODE_INCONSISTENT_POLICY;
        }
        const QELNetioAliasList aliases = DDS_Configurator_aliasListI(row->alias);
        const HUVA_Transport_UDP_Property_t copy = property;
        HUVA_Transport_Plugin *plugin =
            v6 ? QELNetioConfiguratorUtil_setupUDPv6Plugin(&handle, self->netio_configurator, clock,
                                                           HUVA_Transport_UDPv6_getSocketFactory(), &aliases, &copy,
                                                           worker)
               : QELNetioConfiguratorUtil_setupUDPv4Plugin(&handle, self->netio_configurator, clock,
                                                           HUVA_Transport_UDPv4_getSocketFactory(), &aliases, &copy,
                                                           worker);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, row->alias);
        } else {
            self->builtin_plugins[DDS_Configurator_usedBuiltinSlotsI(self)] = plugin;
        }
    }
    if (DDS_Configurator_usedBuiltinSlotsI(self) == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s,
                "*. Failed to create builtin transports.");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

typedef HUVA_Transport_Plugin *(*DDS_ConfiguratorCreateFunction)(uint8_t *networkAddress,
                                                                 DDS_PropertyQosPolicy *properties);

/*
 * The create function of a loaded transport named by its ".library" and
 * ".create_function" properties. A create function never comes from an
 * address in a property: any text that reaches the QoS could then make the
 * process jump anywhere.
 */
DDS_ConfiguratorCreateFunction DDS_Configurator_loadCreateFunctionI(DDS_DomainParticipantConfigurator *self, int slot,
                                                                    DDS_PropertyQosPolicy *properties, const char *name,
                                                                    char *key, size_t keySize)
{
    snprintf(key, keySize, "%s.create_function_ptr", name);
    if (DDS_PropertyQosPolicyHelper_lookup_property(properties, key) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "transport plugin create function pointer from property");
        return nullptr;
    }
    snprintf(key, keySize, "%s.library", name);
    DDS_Property_t *library = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (library == nullptr || library->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s,
                "transport plugin library from property. Check that your transport plugin prefix begins with "
                "\"dds.transport.\"");
        return nullptr;
    }
    self->custom_plugin_libraries[slot] = QELOsapiLibrary_open(library->value, QEL_OSAPI_LIBRARY_MODE_NOW);
    if (self->custom_plugin_libraries[slot] == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to load library");
        return nullptr;
    }
    char fullName[512];
    if (strlen(library->value) + QEL_OSAPI_LIBRARY_NAME_EXTRA < sizeof(fullName) &&
        QELOsapiLibrary_getFullSharedLibraryName(fullName, library->value)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, name, fullName);
    }
    snprintf(key, keySize, "%s.create_function", name);
    DDS_Property_t *function = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (function == nullptr || function->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "transport plugin create function from property");
        return nullptr;
    }
    void *address = QELOsapiLibrary_getSymbolAddress(self->custom_plugin_libraries[slot], function->value);
    if (address == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "pointer to transport plugin create function");
        return nullptr;
    }
    return reinterpret_cast<DDS_ConfiguratorCreateFunction>(address);
}

/* One entry of "dds.transport.load_plugins": 0 installed or skipped, else the code that ends the loop. */
DDS_ReturnCode_t DDS_Configurator_loadTransportI(DDS_DomainParticipantConfigurator *self, int slot,
                                                 DDS_PropertyQosPolicy *properties, const char *name,
                                                 DDS_DomainParticipant *participant)
{
    struct KindRow {
        const char *instance;
        const char *builtin;
        DDS_ConfiguratorCreateFunction create;
        const char *createFailure;
    };
    const KindRow kinds[] = {
        {"dds.transport.UDPv4", "dds.transport.UDPv4.builtin", HUVA_Transport_UDPv4_create_from_properties,
         "UDPv4 transport plugin"},
        {"dds.transport.UDPv6", "dds.transport.UDPv6.builtin", HUVA_Transport_UDPv6_create_from_properties,
         "UDPv6 transport plugin"},
        {"dds.transport.shmem", "dds.transport.shmem.builtin", HUVA_Transport_Shmem_create, "shmem transport plugin"},
    };
    const KindRow *kind = nullptr;
    for (const KindRow &row : kinds) {
        if (REDAString_findIgnoreCase(name, row.instance) != nullptr) {
            kind = &row;
            break;
        }
    }
    if (kind != nullptr && REDAString_findIgnoreCase(name, kind->builtin) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                "ERROR: Cannot specify builtin transport instance in dds.transport.load_plugins");
        return DDS_RETCODE_OK;
    }
    const size_t keySize = strlen(name) + 128 + 1;
    char *key = nullptr;
    if (QELOsapiHeap_allocateString(&key, keySize - 1) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "transport plugin string");
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    DDS_ConfiguratorCreateFunction create =
        kind != nullptr ? kind->create
                        : DDS_Configurator_loadCreateFunctionI(self, slot, properties, name, key, keySize);
    DDS_ConfiguratorPropertyList own;
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&aliases);
    uint8_t networkAddress[HUVA_TRANSPORT_ADDRESS_LENGTH] = {0};
    HUVA_Transport_Plugin *plugin = nullptr;
    do {
        if (create == nullptr) {
            break;
        }
        snprintf(key, keySize, "%s.", name);
        result = DDS_PropertyQosPolicyHelper_get_properties_without_prefix(properties, &own.policy.value, key,
                                                                           DDS_BOOLEAN_TRUE);
        if (result == DDS_RETCODE_OK) {
            result = DDS_PropertyQosPolicyHelper_assert_property(&own.policy, "prefix", key, DDS_BOOLEAN_FALSE);
        }
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "plugin specific properties from property qos");
            break;
        }
        char participantAddress[32];
        snprintf(participantAddress, sizeof(participantAddress), "%p", (void *)participant);
        result = DDS_PropertyQosPolicyHelper_add_property(&own.policy, "parent.domain_participant_ptr",
                                                          participantAddress, DDS_BOOLEAN_FALSE);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "parent.domain_participant_ptr property");
            break;
        }
        result = DDS_RETCODE_ERROR;
        plugin = create(networkAddress, &own.policy);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                    kind != nullptr ? kind->createFailure : "custom transport plugin");
            break;
        }
        self->custom_plugins[slot] = plugin;
        snprintf(key, keySize, "%s.aliases", name);
        DDS_Property_t *aliasProperty = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
        const char *afterPrefix = REDAString_startsWithIgnoreCase(name, DDS_CONFIGURATOR_TRANSPORT_PREFIX);
        const char *aliasText = aliasProperty != nullptr ? aliasProperty->value
                                : afterPrefix != nullptr ? afterPrefix
                                                         : name;
        if (DDS_StringSeq_from_delimited_string(&aliases, aliasText, ',') != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "aliases from property qos");
            break;
        }
        DDS_Configurator_trimElementsI(&aliases);
        snprintf(key, keySize, "%s.network_address", name);
        DDS_Property_t *addressProperty = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
        if (addressProperty != nullptr && !HUVA_Transport_Address_from_string(networkAddress, addressProperty->value)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "network_address from property qos");
            break;
        }
        const HUVA_Transport_Handle handle =
            HUVA_Transport_Support_register_transport(participant, plugin, &aliases, networkAddress);
        if (handle.participant == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, "custom transports");
            break;
        }
        result = DDS_RETCODE_OK;
    } while (false);
    DDS_StringSeq_finalize(&aliases);
    QELOsapiHeap_freeString(key);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_custom_transports(DDS_DomainParticipantConfigurator *self,
                                                                           DDS_PropertyQosPolicy *properties,
                                                                           DDS_DomainParticipant *participant)
{
    DDS_Property_t *list = DDS_PropertyQosPolicyHelper_lookup_property(properties, DDS_CONFIGURATOR_LOAD_PLUGINS);
    if (list == nullptr) {
        return DDS_RETCODE_OK;
    }
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&names);
    DDS_ReturnCode_t result = DDS_StringSeq_from_delimited_string(&names, list->value, ',');
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "transport plugins to load from property qos");
        DDS_StringSeq_finalize(&names);
        return result;
    }
    DDS_Configurator_trimElementsI(&names);
    DDS_Long count = DDS_StringSeq_get_length(&names);
    if (count > DDS_PARTICIPANT_LOADED_PLUGINS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_TOO_MANY_TRANSPORTS);
        count = DDS_PARTICIPANT_LOADED_PLUGINS_MAX;
    }
    for (DDS_Long i = 0; i < count && result == DDS_RETCODE_OK; ++i) {
        result = DDS_Configurator_loadTransportI(self, (int)i, properties, DDS_StringSeq_get(&names, i), participant);
    }
    DDS_StringSeq_finalize(&names);
    return result;
}

void DDS_Configurator_freeBuiltinListsI(DDS_DomainParticipantConfigurator *self, HUVA_Transport_Plugin *plugin)
{
    const char *className =
        plugin != nullptr && plugin->get_class_name != nullptr ? plugin->get_class_name(plugin) : "";
    if (plugin == nullptr || strcmp(className, "shmem") == 0) {
        HUVA_Transport_Shmem_cleanupProperty(&self->shmem_property, &self->shmem_allocated);
    }
    if (plugin == nullptr ||
        (plugin->property != nullptr && plugin->property->classid == HUVA_TRANSPORT_CLASSID_UDPv4)) {
        HUVA_Transport_UDP_cleanupProperty(&self->udpv4_property, &self->udpv4_allocated);
    }
    if (plugin == nullptr || strcmp(className, "udpv6") == 0) {
        HUVA_Transport_UDP_cleanupProperty(&self->udpv6_property, &self->udpv6_allocated);
    }
}

} // namespace

/* Reports each "_510_" transport property other than the one that exists; the set-up goes on. */
void DDS_DomainParticipantConfigurator_validate_compatible_locator_property(DDS_PropertyQosPolicy *properties)
{
    DDS_Long length = DDS_PropertySeq_get_length(&properties->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *name = DDS_PropertySeq_get_reference(&properties->value, i)->name;
        if (name != nullptr && strstr(name, "_510_") != nullptr && strstr(name, "dds.transport") != nullptr &&
            REDAString_compareIgnoreCase(name, DDS_CONFIGURATOR_USE_510) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_UNEXPECTED_PROPERTY_ssss, "", name, "", DDS_CONFIGURATOR_USE_510);
        }
    }
}

/* The installation handle of a plug-in, when the network I/O configurator has it installed. */
static QELBool DDS_DomainParticipantConfigurator_findInstalledI(DDS_DomainParticipantConfigurator *self,
                                                                HUVA_Transport_Plugin *plugin,
                                                                REDAWeakReference *handle, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    uint8_t networkAddress[HUVA_TRANSPORT_ADDRESS_LENGTH];
    return self->netio_configurator != nullptr &&
           QELNetioConfigurator_queryTransportPlugin(self->netio_configurator, &aliases, networkAddress, handle, plugin,
                                                     worker);
}

void DDS_DomainParticipantConfigurator_cleanup_builtin_transports(DDS_DomainParticipantConfigurator *self,
                                                                  HUVA_Transport_Plugin *only, REDAWorker *worker)
{
    DDS_Configurator_freeBuiltinListsI(self, only);
    for (int i = DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX - 1; i >= 0; --i) {
        HUVA_Transport_Plugin *plugin = self->builtin_plugins[i];
        if (plugin == nullptr || (only != nullptr && plugin != only)) {
            continue;
        }
        REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
        if (DDS_DomainParticipantConfigurator_findInstalledI(self, plugin, &handle, worker)) {
            QELNetioConfiguratorUtil_cleanupTransportPlugin(self->netio_configurator, &handle, worker);
        }
        plugin->delete_plugin(plugin, worker);
        self->builtin_plugins[i] = nullptr;
    }
}

void DDS_DomainParticipantConfigurator_cleanup_custom_transports(DDS_DomainParticipantConfigurator *self,
                                                                 HUVA_Transport_Plugin *only, REDAWorker *worker)
{
    for (int i = DDS_PARTICIPANT_LOADED_PLUGINS_MAX - 1; i >= 0; --i) {
        HUVA_Transport_Plugin *plugin = self->custom_plugins[i];
        if (plugin != nullptr && (only == nullptr || plugin == only)) {
            REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
            if (DDS_DomainParticipantConfigurator_findInstalledI(self, plugin, &handle, worker)) {
                QELNetioConfigurator_uninstallTransportPlugin(self->netio_configurator, &handle, worker);
            }
            plugin->delete_plugin(plugin, worker);
            self->custom_plugins[i] = nullptr;
        }
        /* A library whose plug-in was never made is closed as well. */
        if ((only == nullptr || plugin == only) && self->custom_plugin_libraries[i] != nullptr) {
            QELOsapiLibrary_close(self->custom_plugin_libraries[i]);
            self->custom_plugin_libraries[i] = nullptr;
        }
    }
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_initialize(DDS_DomainParticipantConfigurator *self,
                                                              const DDS_DomainParticipantQos *qos,
                                                              QELEventActiveDatabase *database,
                                                              REDAExclusiveArea *tableEA,
                                                              QELOsapiSemaphore *shutdownSemaphore,
                                                              const DDS_Duration_t *shutdownTimeout, REDAWorker *worker)
{
    memset(self, 0, sizeof(*self));
    self->transport_builtin_mask = qos->transport_builtin.mask;
    self->receiver_pool_buffer_size = qos->receiver_pool.buffer_size;
    self->rtps_overhead = DDS_DomainParticipant_read_rtps_overheadI(qos);
    if (self->rtps_overhead < 0) {
        self->rtps_overhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
    }
    self->remote_participant_incremental_count = qos->resource_limits.remote_participant_allocation.incremental_count;
    self->wire_protocol = qos->wire_protocol;
    self->database = database;
    if (QELOsapiHeap_allocateStructure(&self->shutdown_listener, QELNetioConfiguratorListener) == nullptr) {
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    self->shutdown_listener->onStopped = DDS_DomainParticipantConfigurator_onShutdown;
    self->shutdown_listener->parameter = shutdownSemaphore;
    self->shutdown_timeout = *shutdownTimeout;
    const QELNetioConfiguratorProperty property = QEL_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;
    self->netio_configurator = QELNetioConfigurator_new(&property, database != nullptr ? database->database : nullptr,
                                                        tableEA, self->shutdown_listener, worker);
    if (self->netio_configurator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "pluggable transports configurator");
        /*
         * A configurator that fails half made finalizes the tables it made at once and reports its end through the
         * listener: that give is taken back, or the database's shutdown would take it for its own thread's end and
         * free what that thread still runs on.
         */
        if (shutdownSemaphore != nullptr) {
            const QELNtpTime none = {0, 0};
            (void)QELOsapiSemaphore_take(shutdownSemaphore, &none);
        }
        DDS_DomainParticipantConfigurator_finalize(self, worker);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    HUVA_Transport_Shmem_Property_getDefault(&self->shmem_property);
    HUVA_Transport_UDPv4_Property_getDefault(&self->udpv4_property);
    HUVA_Transport_UDPv6_Property_getDefault(&self->udpv6_property);
    self->table_ea = tableEA;
    return DDS_RETCODE_OK;
}

static DDS_Boolean DDS_DomainParticipantConfigurator_enterI(DDS_DomainParticipantConfigurator *self, REDAWorker *worker)
{
    if (self->table_ea != nullptr && !REDAWorker_enterExclusiveArea(worker, nullptr, self->table_ea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static void DDS_DomainParticipantConfigurator_leaveI(DDS_DomainParticipantConfigurator *self, REDAWorker *worker)
{
    if (self->table_ea != nullptr && !REDAWorker_leaveExclusiveArea(worker, nullptr, self->table_ea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_WORKER_EA_s, "tableEA");
    }
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_enable(DDS_DomainParticipantConfigurator *self,
                                                          const MIGRtpsGuid *guid, QELClock *clock,
                                                          DDS_DomainParticipant *participant,
                                                          DDS_PropertyQosPolicy *transportProperties,
                                                          DDS_PropertyQosPolicy *discoveryProperties,
                                                          const DDS_StringSeq *initialPeers, REDAWorker *worker)
{
    (void)guid;
    (void)initialPeers;
    if (self->state == 1) {
        return DDS_RETCODE_OK;
    }
    /* Nothing can be installed safely without the area; the caller must not read this as success. */
    if (!DDS_DomainParticipantConfigurator_enterI(self, worker)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result =
        DDS_DomainParticipantConfigurator_setup_builtin_transports(self, transportProperties, clock, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, "builtin transports");
    }
    if (result == DDS_RETCODE_OK && transportProperties != nullptr) {
        result = DDS_DomainParticipantConfigurator_setup_custom_transports(self, transportProperties, participant);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INSTALL_TRANSPORT_s, "custom transports");
        }
    }
    if (result == DDS_RETCODE_OK && discoveryProperties != nullptr) {
        result =
            DDS_DomainParticipantConfigurator_load_endpoint_discovery_plugins(self, discoveryProperties, participant);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "load endpoint-discovery plugins");
        } else if ((result = DDS_DomainParticipantConfigurator_load_participant_discovery_plugins(
                        self, discoveryProperties, participant)) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "load participant-discovery plugins");
        }
    }
    if (result == DDS_RETCODE_OK) {
        if (!QELNetioConfigurator_addDefaultRoutes(self->netio_configurator, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_ADD_DEFAULT_ROUTES);
            result = DDS_RETCODE_ERROR;
        }
        self->state = 1;
    }
    DDS_DomainParticipantConfigurator_leaveI(self, worker);
    if (result != DDS_RETCODE_OK) {
        DDS_DomainParticipantConfigurator_disable(self, worker);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_disable(DDS_DomainParticipantConfigurator *self, REDAWorker *worker)
{
    if (!DDS_DomainParticipantConfigurator_enterI(self, worker)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->netio_configurator != nullptr &&
        !QELNetioConfigurator_removeDefaultRoutes(self->netio_configurator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_ADD_DEFAULT_ROUTES);
        result = DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(self);
    DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, nullptr, worker);
    DDS_DomainParticipantConfigurator_cleanup_builtin_transports(self, nullptr, worker);
    self->state = 0;
    DDS_DomainParticipantConfigurator_leaveI(self, worker);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_finalize(DDS_DomainParticipantConfigurator *self, REDAWorker *worker)
{
    self->table_ea = nullptr;
    DDS_DomainParticipantConfigurator_cleanup_discovery_plugins(self);
    DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, nullptr, worker);
    DDS_DomainParticipantConfigurator_cleanup_builtin_transports(self, nullptr, worker);
    if (self->netio_configurator != nullptr) {
        if (!QELNetioConfigurator_shutdown(self->netio_configurator, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "pluggable transports configurator");
            return DDS_RETCODE_OK;
        }
        if (self->database != nullptr && !self->database->timer->wakeup(self->database->timer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "wakeup active database for cleanup");
            return DDS_RETCODE_OK;
        }
        QELOsapiSemaphore *semaphore = static_cast<QELOsapiSemaphore *>(self->shutdown_listener->parameter);
        if (semaphore != nullptr) {
            QELNtpTime timeout;
            DDS_Duration_to_ntp_time(&self->shutdown_timeout, &timeout);
            if (QELOsapiSemaphore_take(semaphore, &timeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                        "pluggable transports configurator shutdown timeout");
                return DDS_RETCODE_TIMEOUT;
            }
        }
        QELNetioConfigurator_delete(self->netio_configurator, worker);
    }
    if (self->shutdown_listener != nullptr) {
        QELOsapiHeap_freeStructure(self->shutdown_listener);
    }
    memset(self, 0, sizeof(*self));
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantConfigurator_onShutdown(QELNetioConfigurator *configurator, void *semaphore,
                                                  REDAWorker *worker)
{
    (void)configurator;
    (void)worker;
    if (semaphore != nullptr &&
        QELOsapiSemaphore_give(static_cast<QELOsapiSemaphore *>(semaphore)) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
    }
}

void DDS_DomainParticipantConfigurator_get_qos(const DDS_DomainParticipantConfigurator *self,
                                               DDS_DomainParticipantQos *qos, REDAWorker *worker)
{
    (void)worker;
    qos->transport_builtin.mask = self->transport_builtin_mask;
    qos->receiver_pool.buffer_size = self->receiver_pool_buffer_size;
    qos->resource_limits.remote_participant_allocation.incremental_count = self->remote_participant_incremental_count;
}

DDS_ReturnCode_t DDS_DomainParticipantConfigurator_setup_transports_listener(DDS_DomainParticipantConfigurator *self,
                                                                             const HUVA_Transport_Listener *listener)
{
    for (int i = DDS_PARTICIPANT_BUILTIN_TRANSPORTS_MAX - 1; i >= 0; --i) {
        HUVA_Transport_Plugin *plugin = self->builtin_plugins[i];
        if (plugin != nullptr && plugin->register_listener != nullptr && !plugin->register_listener(plugin, listener)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_NETWORK_LISTENER_s, "builtin");
            return DDS_RETCODE_ERROR;
        }
    }
    for (int i = DDS_PARTICIPANT_LOADED_PLUGINS_MAX - 1; i >= 0; --i) {
        HUVA_Transport_Plugin *plugin = self->custom_plugins[i];
        if (plugin != nullptr && plugin->register_listener != nullptr && !plugin->register_listener(plugin, listener)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_NETWORK_LISTENER_s, "custom");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantConfigurator_remove_transport_plugin(DDS_DomainParticipantConfigurator *self,
                                                               HUVA_Transport_Plugin *plugin, REDAWorker *worker)
{
    for (HUVA_Transport_Plugin *held : self->builtin_plugins) {
        if (held == plugin) {
            DDS_DomainParticipantConfigurator_cleanup_builtin_transports(self, plugin, worker);
            return;
        }
    }
    for (HUVA_Transport_Plugin *held : self->custom_plugins) {
        if (held == plugin) {
            DDS_DomainParticipantConfigurator_cleanup_custom_transports(self, plugin, worker);
            return;
        }
    }
    REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
    if (DDS_DomainParticipantConfigurator_findInstalledI(self, plugin, &handle, worker)) {
        QELNetioConfiguratorUtil_cleanupTransportPlugin(self->netio_configurator, &handle, worker);
    }
}

DDS_Boolean DDS_DomainParticipantConfigurator_is_port_address_locator(QELNetioConfigurator *configurator,
                                                                      const char *locator, REDAWorker *worker)
{
    QELNetioAliasList aliases;
    memset(&aliases, 0, sizeof(aliases));
    QELNetioAliasList_fromLocatorString(&aliases, locator);
    const int32_t classid = QELNetioConfigurator_getClassIdFromAlias(configurator, aliases.text, worker);
    return classid >= 8 && classid <= 11 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
