#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Long DDS_PropertyQosPolicyHelper_get_number_of_properties(const DDS_PropertyQosPolicy *policy)
{
    if (policy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "policy");
        return -1;
    }
    return DDS_PropertySeq_get_length((DDS_PropertySeq *)&policy->value);
}

/* Logs under methodName: the add or assert the caller called. */
static DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_putI(const char *methodName, DDS_PropertyQosPolicy *policy,
                                                         const char *name, const char *value, DDS_Boolean propagate,
                                                         QELBool replace)
{
    if (policy == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Property_t *element = nullptr;
    DDS_ReturnCode_t result = replace ? DDS_PropertySeq_assert_element(&policy->value, &element, name, value)
                                      : DDS_PropertySeq_add_element(&policy->value, &element, name, value);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ADD_FAILURE_s, "element");
        return result;
    }
    element->propagate = propagate;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                          const char *value, DDS_Boolean propagate)
{
    return DDS_PropertyQosPolicyHelper_putI(__func__, policy, name, value, propagate, QEL_FALSE);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_assert_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                             const char *value, DDS_Boolean propagate)
{
    return DDS_PropertyQosPolicyHelper_putI(__func__, policy, name, value, propagate, QEL_TRUE);
}

#define DDS_PROPERTY_INTEGER_TEXT_SIZE 32

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_add_integer_property(DDS_PropertyQosPolicy *policy, const char *name,
                                                                  DDS_Long value)
{
    char text[DDS_PROPERTY_INTEGER_TEXT_SIZE];
    int written = QELOsapiUtility_snprintf(text, sizeof(text), "%d", (int)value);
    if (written < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SNPRINTF_FAILURE_ddd, DDS_PROPERTY_INTEGER_TEXT_SIZE, (int)value, written);
        return DDS_RETCODE_ERROR;
    }
    return DDS_PropertyQosPolicyHelper_add_property(policy, name, text, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}

DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property(DDS_PropertyQosPolicy *policy, const char *name)
{
    if (policy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "policy");
        return nullptr;
    }
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    return DDS_PropertySeq_lookup_element(&policy->value, name);
}

DDS_Property_t *DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(DDS_PropertyQosPolicy *policy,
                                                                        const char *prefix, const char *name)
{
    if (prefix == nullptr) {
        return DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    }
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    size_t length = strlen(prefix) + 1 + strlen(name);
    char *fullName = DDS_String_alloc(length);
    if (fullName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "property name");
        return nullptr;
    }
    QELOsapiUtility_snprintf(fullName, length + 1, "%s%s%s", prefix, ".", name);
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(policy, fullName);
    DDS_String_free(fullName);
    return property;
}

DDS_Boolean DDS_PropertyQosPolicyHelper_lookup_long_property(DDS_PropertyQosPolicy *policy, DDS_Long *value,
                                                             const char *name)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    if (property == nullptr || property->value == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    char *end = nullptr;
    errno = 0;
    long number = strtol(property->value, &end, 0);
    if (end == property->value) {
        return DDS_BOOLEAN_FALSE;
    }
    /* A 32-bit long saturates; keep that result on this platform. */
    if (number > INT32_MAX) {
        number = INT32_MAX;
    } else if (number < INT32_MIN) {
        number = INT32_MIN;
    }
    *value = (DDS_Long)number;
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_remove_property(DDS_PropertyQosPolicy *policy, const char *name)
{
    if (policy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_PropertySeq_remove_element(&policy->value, name);
}

static QELBool DDS_Property_hasPrefixI(const char *name, const char *prefix, DDS_Boolean ignoreCase)
{
    if (name == nullptr) {
        return QEL_FALSE;
    }
    size_t prefixLength = strlen(prefix);
    return (ignoreCase ? REDAString_compareIgnoreCaseN(name, prefix, (int32_t)prefixLength)
                       : strncmp(name, prefix, prefixLength)) == 0;
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(DDS_PropertyQosPolicy *policy,
                                                                          DDS_PropertySeq *properties,
                                                                          const char *prefix,
                                                                          const char *methodName,
                                                                          DDS_Boolean keepWholeName,
                                                                          DDS_Boolean ignoreCase,
                                                                          DDS_Boolean append)
{
    if (policy == nullptr || properties == nullptr || prefix == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s,
                      policy == nullptr       ? "policy"
                      : properties == nullptr ? "properties"
                                              : "prefix");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PropertySeq *source = &policy->value;
    DDS_Long sourceMaximum = DDS_PropertySeq_get_maximum(source);
    if (DDS_PropertySeq_has_ownership(properties) && DDS_PropertySeq_get_maximum(properties) < sourceMaximum &&
        !DDS_PropertySeq_set_maximum(properties, sourceMaximum)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "maximum");
        return DDS_RETCODE_ERROR;
    }
    if (!append && !DDS_PropertySeq_set_length(properties, 0)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long sourceLength = DDS_PropertySeq_get_length(source);
    for (DDS_Long i = 0; i < sourceLength; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(source, i);
        if (property == nullptr || !DDS_Property_hasPrefixI(property->name, prefix, ignoreCase)) {
            continue;
        }
        DDS_Long length = DDS_PropertySeq_get_length(properties);
        if (length >= DDS_PropertySeq_get_maximum(properties)) {
            if (!append) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, methodName, QEL_LOG_ANY_FAILURE_s, "sequence out of space");
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
            if (!DDS_PropertySeq_set_maximum(properties, length + 1)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "maximum");
                return DDS_RETCODE_ERROR;
            }
        }
        if (!DDS_PropertySeq_set_length(properties, length + 1)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
        DDS_Property_t *target = DDS_PropertySeq_get_reference(properties, length);
        DDS_Property_t *copied =
            keepWholeName ? DDS_PropertySeq_copy_element(target, property)
                          : DDS_PropertySeq_copy_element_without_prefixI(target, property, prefix, ignoreCase);
        if (copied == nullptr) {
            DDS_PropertySeq_set_length(properties, length);
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, methodName, QEL_LOG_ANY_FAILURE_s, "copy");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties(DDS_PropertyQosPolicy *policy,
                                                            DDS_PropertySeq *properties, const char *prefix)
{
    return DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(
        policy, properties, prefix, "DDS_PropertyQosPolicyHelper_get_properties", DDS_BOOLEAN_TRUE,
        DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_append_properties(DDS_PropertyQosPolicy *policy,
                                                               DDS_PropertySeq *properties, const char *prefix)
{
    return DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(
        policy, properties, prefix, "DDS_PropertyQosPolicyHelper_append_properties", DDS_BOOLEAN_TRUE,
        DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_PropertyQosPolicyHelper_get_properties_without_prefix(DDS_PropertyQosPolicy *policy,
                                                                           DDS_PropertySeq *properties,
                                                                           const char *prefix,
                                                                           DDS_Boolean ignoreCase)
{
    DDS_ReturnCode_t result = DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(
        policy, properties, prefix, "DDS_PropertyQosPolicyHelper_get_properties_without_prefix", DDS_BOOLEAN_FALSE,
        ignoreCase, DDS_BOOLEAN_FALSE);
    if (properties == nullptr || prefix == nullptr) {
        return result;
    }
    /* One more entry tells which name space the list came from. */
    DDS_Long length = DDS_PropertySeq_get_length(properties);
    DDS_Long maximum = DDS_PropertySeq_get_maximum(properties);
    if (!DDS_PropertySeq_ensure_length(properties, length + 1, maximum > length ? maximum : length + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "error allocating space for prefix property");
        return result;
    }
    DDS_Property_t *element = DDS_PropertySeq_get_reference(properties, length);
    if (element == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "error adding prefix property");
        DDS_PropertySeq_set_length(properties, length);
        return result;
    }
    if (DDS_String_replace(&element->name, "prefix") == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "error adding name of the prefix property");
        DDS_PropertySeq_set_length(properties, length);
        return result;
    }
    if (DDS_String_replace(&element->value, prefix) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "error associating a value for the prefix property");
        DDS_Property_t_finalize(element);
        DDS_PropertySeq_set_length(properties, length);
        return result;
    }
    element->propagate = DDS_BOOLEAN_FALSE;
    return result;
}
