#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/TypeCode.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

char *DDS_BuiltinTopicData_allocate_nameI(void)
{
    return DDS_String_alloc(DDS_BUILTIN_TOPIC_NAME_CAPACITY - 1);
}

bool DDS_BuiltinTopicData_copy_nameI(char *destination, const char *source)
{
    if (destination == nullptr || source == nullptr) {
        return false;
    }
    const size_t size = strlen(source) + 1;
    if (size > DDS_BUILTIN_TOPIC_NAME_CAPACITY) {
        return false;
    }
    memcpy(destination, source, size);
    return true;
}

void DDS_BuiltinTopicData_free_stringI(char **string)
{
    DDS_String_free(*string);
    *string = nullptr;
}

void DDS_BuiltinTopicData_delete_typesI(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject)
{
    if (*typeCode != nullptr) {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), *typeCode, &ex);
        *typeCode = nullptr;
    }
    if (*typeObject != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(nullptr, *typeObject);
        *typeObject = nullptr;
    }
}

bool DDS_BuiltinTopicData_copy_typesI(const char *method, DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject,
                                      const DDS_TypeCode *srcTypeCode, const QELCdrTypeObject *srcTypeObject)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (*typeCode != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, *typeCode, &ex);
        *typeCode = nullptr;
    }
    if (srcTypeCode != nullptr) {
        *typeCode = DDS_TypeCodeFactory_clone_tc(factory, srcTypeCode, &ex);
        if (*typeCode == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_GET_FAILURE_s, "clone typecode");
            return false;
        }
    }
    if (*typeObject != nullptr) {
        QELCdrTypeObjectFactory_deleteTypeObject(nullptr, *typeObject);
        *typeObject = nullptr;
    }
    if (srcTypeObject != nullptr) {
        /* Rebuilt from the type code: a TypeObject alone, without its type code, cannot be copied. */
        if (srcTypeCode != nullptr) {
            *typeObject = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, srcTypeCode);
        }
        if (*typeObject == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_BUILTIN_LOG_CREATE_s, "TypeObject from TypeCode");
            return false;
        }
    }
    return true;
}

void DDS_BuiltinTopicData_zero_keyI(DDS_BuiltinTopicKey_t *key)
{
    DDS_BuiltinTopicKey_initializeI(key);
}

bool DDS_BuiltinTopicData_allocate_namesI(const char *method, const QELLogMessage *message, char **first,
                                          const char *firstLabel, char **second, const char *secondLabel)
{
    *first = DDS_BuiltinTopicData_allocate_nameI();
    if (*first == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, *message, firstLabel);
        return false;
    }
    *second = DDS_BuiltinTopicData_allocate_nameI();
    if (*second == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, *message, secondLabel);
        return false;
    }
    return true;
}

bool DDS_BuiltinTopicData_bad_memberI(const char *method, const char *member)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_BAD_PARAMETER_s, member);
    return false;
}

bool DDS_BuiltinTopicData_copy_failedI(const char *method, const char *member)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_COPY_FAILURE_s, member);
    return false;
}

void DDS_ContentFilterProperty_initializeI(DDS_ContentFilterProperty_t *self)
{
    self->content_filter_topic_name = nullptr;
    self->related_topic_name = nullptr;
    self->filter_class_name = nullptr;
    self->filter_expression = nullptr;
    DDS_StringSeq_initialize(&self->expression_parameters);
}

void DDS_ContentFilterProperty_finalizeI(DDS_ContentFilterProperty_t *self)
{
    DDS_BuiltinTopicData_free_stringI(&self->content_filter_topic_name);
    DDS_BuiltinTopicData_free_stringI(&self->related_topic_name);
    DDS_BuiltinTopicData_free_stringI(&self->filter_class_name);
    DDS_BuiltinTopicData_free_stringI(&self->filter_expression);
    DDS_StringSeq_finalize(&self->expression_parameters);
}

DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_copyI(DDS_ContentFilterProperty_t *self,
                                                             const DDS_ContentFilterProperty_t *src)
{
    char **const strings[] = {&self->content_filter_topic_name, &self->related_topic_name, &self->filter_class_name,
                              &self->filter_expression};
    const char *const sources[] = {src->content_filter_topic_name, src->related_topic_name, src->filter_class_name,
                                   src->filter_expression};
    for (size_t i = 0; i < 4; ++i) {
        DDS_BuiltinTopicData_free_stringI(strings[i]);
        if (sources[i] != nullptr && (*strings[i] = DDS_String_dup(sources[i])) == nullptr) {
            return nullptr;
        }
    }
    if (DDS_StringSeq_copy(&self->expression_parameters, &src->expression_parameters) == nullptr) {
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_LocatorArray_initializeI(void *buffer, DDS_Long count)
{
    DDS_Locator_t *locators = (DDS_Locator_t *)buffer;
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t_initialize(&locators[i]);
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_LocatorArray_finalizeI(void *buffer, DDS_Long count)
{
    DDS_Locator_t *locators = (DDS_Locator_t *)buffer;
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t_finalize(&locators[i]);
    }
}

DDS_UnsignedShort DDS_VendorId_from_presentationI(const DDS_Octet vendorId[2])
{
    return (DDS_UnsignedShort)((vendorId[0] << 8) | vendorId[1]);
}
