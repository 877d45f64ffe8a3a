#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Library.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char DDS_TRUST_LOAD_PLUGIN_PROPERTY[] = "com.qel.serv.load_plugin";
const char DDS_TRUST_STANDARD_PROPERTY_PREFIX[] = "dds.sec.";

/*
 * The suite's create function from its library's ".library" and
 * ".create_function" keys. An address given as text (".create_function_ptr")
 * is refused: any text that reaches the QoS could then make the process jump
 * anywhere. The library stays loaded for the life of the process.
 */
TrustPluginSuite_CreateFunction DDS_DomainParticipantTrustPlugins_loadCreateFunctionI(DDS_PropertyQosPolicy *properties,
                                                                                      const char *prefix, char *key,
                                                                                      size_t keySize)
{
    snprintf(key, keySize, "%s.create_function_ptr", prefix);
    if (DDS_PropertyQosPolicyHelper_lookup_property(properties, key) != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "security plugin create function pointer from property");
        return nullptr;
    }
    snprintf(key, keySize, "%s.library", prefix);
    const DDS_Property_t *library = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (library == nullptr || library->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s,
                "security plugin library from property. Check that your security plugin prefix begins with "
                "com.qel.serv.");
        return nullptr;
    }
    QELOsapiLibrary *handle = QELOsapiLibrary_open(library->value, QEL_OSAPI_LIBRARY_MODE_NOW);
    if (handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failed to load library");
        return nullptr;
    }
    char fullName[512];
    if (strlen(library->value) + QEL_OSAPI_LIBRARY_NAME_EXTRA < sizeof(fullName) &&
        QELOsapiLibrary_getFullSharedLibraryName(fullName, library->value)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_LIBRARY_LOADED_ss, prefix, fullName);
    }
    snprintf(key, keySize, "%s.create_function", prefix);
    const DDS_Property_t *function = DDS_PropertyQosPolicyHelper_lookup_property(properties, key);
    if (function == nullptr || function->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "security plugin create function from property");
        return nullptr;
    }
    void *address = QELOsapiLibrary_getSymbolAddress(handle, function->value);
    if (address == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "pointer to security plugin create function");
        return nullptr;
    }
    return reinterpret_cast<TrustPluginSuite_CreateFunction>(address);
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipantTrustPlugins_initialize(DDS_DomainParticipantTrustPlugins *self,
                                                              const DDS_DomainParticipantQos *qos)
{
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    self->suite = nullptr;
    DDS_PropertyQosPolicy suiteProperties;
    DDS_PropertyQosPolicy_initialize(&suiteProperties);
    DDS_PropertyQosPolicy *properties = const_cast<DDS_PropertyQosPolicy *>(&qos->property);
    const DDS_Property_t *load =
        DDS_PropertyQosPolicyHelper_lookup_property(properties, DDS_TRUST_LOAD_PLUGIN_PROPERTY);
    const char *prefix = (load != nullptr && load->value != nullptr) ? load->value : "";
    const size_t keySize = strlen(prefix) + 128;
    char *key = DDS_String_alloc(keySize);
    if (key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "security plugin string");
        DDS_PropertyQosPolicy_finalize(&suiteProperties);
        return result;
    }
    TrustPluginSuite_CreateFunction create =
        DDS_DomainParticipantTrustPlugins_loadCreateFunctionI(properties, prefix, key, keySize + 1);
    if (create != nullptr) {
        snprintf(key, keySize + 1, "%s.", prefix);
        if (DDS_PropertyQosPolicyHelper_get_properties_without_prefix(properties, &suiteProperties.value, key,
                                                                      DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "plugin specific properties from property qos");
        } else if (DDS_PropertyQosPolicyHelper_append_properties(
                       properties, &suiteProperties.value, DDS_TRUST_STANDARD_PROPERTY_PREFIX) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "dds.sec. properties from property qos");
        } else {
            create(&self->suite, &suiteProperties);
            if (self->suite == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "security plugin");
            } else if (!DDS_DomainParticipantTrustPlugins_checkValidity(self->suite)) {
                /* The suite stays for the caller's unwinding, whose finalize deletes it. */
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "security plugin");
            } else {
                result = DDS_RETCODE_OK;
            }
        }
    }
    DDS_String_free(key);
    DDS_PropertyQosPolicy_finalize(&suiteProperties);
    return result;
}

void DDS_DomainParticipantTrustPlugins_finalize(DDS_DomainParticipantTrustPlugins *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_DomainParticipantTrustPlugins_finalizePoolsI(self);
    TrustPluginSuite *suite = self->suite;
    if (suite != nullptr) {
        if (suite->access_control.return_permissions_credential_token != nullptr) {
            /* No exception record, and the answer changes nothing: the part goes either way. */
            suite->access_control.return_permissions_credential_token(&suite->access_control,
                                                                      &self->permissions_credential_token, nullptr);
        }
        if (suite->delete_function != nullptr) {
            suite->delete_function(suite);
        }
        self->suite = nullptr;
    }
    DDS_DomainParticipantTrustPlugins_wipeTokenI(&self->permissions_credential_token);
}

void DDS_DomainParticipantTrustPlugins_logException(const char *message, const char *function,
                                                    const char *suiteOperation)
{
    if (message != nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_ANY_FAILURE_s, message);
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, DDS_TRUST_LOG_SECURITY_FUNCTION_FAILURE_s, suiteOperation);
    }
}

void DDS_DomainParticipantTrustPlugins_logRemoteException(const char *message, const char *function,
                                                          const char *suiteOperation)
{
    if (message != nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_REMOTE, function, QEL_LOG_ANY_FAILURE_s, message);
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_REMOTE, function, DDS_TRUST_LOG_SECURITY_FUNCTION_FAILURE_s, suiteOperation);
    }
}

DDS_DomainParticipantTrustPlugins *DDS_DomainParticipant_getTrustPlugins(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->trustPlugins;
}

DDS_DomainParticipantTrustPluginsChannel *DDS_DomainParticipant_getTrustPluginsChannel(DDS_DomainParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->trustPluginsChannel;
}

DDS_Boolean DDS_DomainParticipant_is_security_enabledI(DDS_DomainParticipant *self)
{
    return (self != nullptr && self->trustPlugins.suite != nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
