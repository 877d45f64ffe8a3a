/* Whether the limited-bandwidth endpoint discovery plug-in named by the participant's properties is complete. */

#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

static char *DDS_XMLQos_joinName(const char *prefix, const char *suffix, const char *failure)
{
    size_t length = strlen(prefix) + strlen(suffix);
    char *name = DDS_String_alloc(length);
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, failure);
        return nullptr;
    }
    snprintf(name, length + 1, "%s%s", prefix, suffix);
    return name;
}

static const DDS_Property_t *DDS_XMLQos_findIn(DDS_PropertySeq *list, const char *name)
{
    DDS_Long count = DDS_PropertySeq_get_length(list);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(list, i);
        if (property->name != nullptr && strcmp(property->name, name) == 0) {
            return property;
        }
    }
    return nullptr;
}

static DDS_Boolean DDS_XMLQos_valueIs(const DDS_Property_t *property, const char *value)
{
    return property->value != nullptr && REDAString_compareIgnoreCase(property->value, value) == 0;
}

DDS_Boolean DDS_XMLQos_is_tzop_configured(DDS_PropertyQosPolicy *properties)
{
    DDS_Property_t *plugin = DDS_PropertyQosPolicyHelper_lookup_property(properties, "dds.discovery.endpoint.load_plugins");
    if (plugin == nullptr || plugin->value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error when getting the Participant Properties");
        return DDS_BOOLEAN_FALSE;
    }
    char *prefix = DDS_String_dup(plugin->value);
    if (prefix == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error: unable to dup customStaticDiscPropName");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean result = DDS_BOOLEAN_FALSE;
    char *libraryName =
        DDS_XMLQos_joinName(prefix, ".library", "Error when allocating memory for propertyLibraryName.");
    char *createName = libraryName == nullptr ? nullptr
                                              : DDS_XMLQos_joinName(prefix, ".create_function",
                                                                    "Error when allocating memory for propertyCreateFunctionName.");
    char *configName = createName == nullptr ? nullptr
                                             : DDS_XMLQos_joinName(prefix, ".config_file",
                                                                   "Error when allocating memory for propertyConfigFileName.");
    DDS_PropertySeq values;
    DDS_PropertySeq_initialize(&values);
    if (configName != nullptr) {
        if (DDS_PropertyQosPolicyHelper_get_properties(properties, &values, prefix) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error when getting the customStaticDiscPropName Properties");
        } else if (DDS_PropertySeq_get_length(&values) > 0) {
            const DDS_Property_t *library = DDS_XMLQos_findIn(&values, libraryName);
            const DDS_Property_t *create = DDS_XMLQos_findIn(&values, createName);
            const DDS_Property_t *config = DDS_XMLQos_findIn(&values, configName);
            if (library == nullptr || create == nullptr || config == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error when getting a property from pluginValuesList.");
            } else {
                result = DDS_XMLQos_valueIs(library, "qeltzopisc") &&
                         DDS_XMLQos_valueIs(create, "DDS_TZOPiscoveryPlugin_create");
            }
        }
    }
    DDS_PropertySeq_finalize(&values);
    DDS_String_free(configName);
    DDS_String_free(createName);
    DDS_String_free(libraryName);
    DDS_String_free(prefix);
    return result;
}
