/* Multicast mapping: a topic's multicast address picked from candidates by a user function or a hash. */
#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/TransportAddress.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "dds/qos/TransportSettingsCheck.h"
#include "osapi/Library.h"
#include "osapi/Md5.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

DDS_Boolean prepareMapping(DDS_TransportMulticastMapping_t *slot, const DDS_ElementAllocationParams_t *)
{
    return DDS_TransportMulticastMapping_t_initialize(slot);
}

void releaseMapping(DDS_TransportMulticastMapping_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_TransportMulticastMapping_t_finalize(slot);
}

bool sameText(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return strcmp(left, right) == 0;
}

/* Replaces an owned string with a copy of another (null stays null); false when the copy failed. */
bool copyString(char **target, const char *source)
{
    if (source == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return true;
    }
    return DDS_String_replace(target, source) != nullptr;
}

void failSet(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, what);
}

bool hasFunction(const DDS_TransportMulticastMapping_t *mapping)
{
    return mapping->mapping_function.dll != nullptr && mapping->mapping_function.function_name != nullptr;
}

/* The sum of the digest's four little-endian words, modulo the candidate count. */
DDS_Long hashIndex(const char *topicName, DDS_Long count)
{
    uint8_t digest[16];
    QELOsapiMd5_compute(digest, topicName, strlen(topicName));
    uint32_t sum = 0;
    for (int word = 0; word < 4; word++) {
        sum += (uint32_t)digest[word * 4] | ((uint32_t)digest[word * 4 + 1] << 8) |
               ((uint32_t)digest[word * 4 + 2] << 16) | ((uint32_t)digest[word * 4 + 3] << 24);
    }
    return (DDS_Long)(sum % (uint32_t)count);
}

/* Calls the user function; false when the library or the function cannot be had. */
bool functionIndex(const DDS_TransportMulticastMapping_t *mapping, const char *topicName, DDS_Long count,
                   DDS_Long *index)
{
    QELOsapiLibrary *library = QELOsapiLibrary_open(mapping->mapping_function.dll, QEL_OSAPI_LIBRARY_MODE_NOW);
    if (library == nullptr) {
        failSet("load plugin shared library library");
        return false;
    }
    void *symbol = QELOsapiLibrary_getSymbolAddress(library, mapping->mapping_function.function_name);
    if (symbol == nullptr) {
        failSet("load plugin's create function from library");
        return false;
    }
    DDS_TransportMulticastMappingFunctionPtr function = (DDS_TransportMulticastMappingFunctionPtr)symbol;
    *index = function(topicName, (DDS_UnsignedLong)count);
    return true;
}

} // namespace

DDS_SEQUENCE_DEFINE(DDS_TransportMulticastMappingSeq, DDS_TransportMulticastMapping_t, prepareMapping,
                    DDS_TransportMulticastMapping_t_copy, releaseMapping)

DDS_Boolean DDS_TransportMulticastMapping_t_initialize(DDS_TransportMulticastMapping_t *self)
{
    memset(self, 0, sizeof(*self));
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportMulticastMapping_t_finalize(DDS_TransportMulticastMapping_t *self)
{
    char **strings[] = {&self->addresses, &self->topic_expression, &self->mapping_function.dll,
                        &self->mapping_function.function_name};
    for (char **string : strings) {
        DDS_String_free(*string);
        *string = nullptr;
    }
}

DDS_Boolean DDS_TransportMulticastMapping_t_copy(DDS_TransportMulticastMapping_t *self,
                                                 const DDS_TransportMulticastMapping_t *from)
{
    if (self == from) {
        return DDS_BOOLEAN_TRUE;
    }
    return (copyString(&self->addresses, from->addresses) &&
            copyString(&self->topic_expression, from->topic_expression) &&
            copyString(&self->mapping_function.dll, from->mapping_function.dll) &&
            copyString(&self->mapping_function.function_name, from->mapping_function.function_name))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_TransportMulticastMappingQosPolicy_finalize(DDS_TransportMulticastMappingQosPolicy *self)
{
    if (!DDS_TransportMulticastMappingSeq_has_ownership(&self->value)) {
        return;
    }
    if (!DDS_TransportMulticastMappingSeq_set_maximum(&self->value, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_TransportMulticastMappingQosPolicy *DDS_TransportMulticastMappingQosPolicy_copy(
    DDS_TransportMulticastMappingQosPolicy *dst, const DDS_TransportMulticastMappingQosPolicy *src)
{
    if (DDS_TransportMulticastMappingSeq_copy(&dst->value, &src->value) == nullptr) {
        return nullptr;
    }
    return dst;
}

static DDS_Boolean DDS_TransportMulticastMapping_sameI(const DDS_TransportMulticastMapping_t *a,
                                                       const DDS_TransportMulticastMapping_t *b, DDS_Boolean)
{
    return sameText(a->addresses, b->addresses) && sameText(a->topic_expression, b->topic_expression) &&
                   sameText(a->mapping_function.dll, b->mapping_function.dll) &&
                   sameText(a->mapping_function.function_name, b->mapping_function.function_name)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TransportMulticastMappingQosPolicy_equals(const DDS_TransportMulticastMappingQosPolicy *left,
                                                          const DDS_TransportMulticastMappingQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_TransportSettings_listsEqualI<DDS_TransportMulticastMappingSeq_get_length,
                                             DDS_TransportMulticastMappingSeq_get_reference>(
        __func__, &left->value, &right->value, DDS_BOOLEAN_FALSE, DDS_TransportMulticastMapping_sameI);
}

DDS_Boolean DDS_TransportMulticastMappingQosPolicy_is_consistentI(const DDS_TransportMulticastMappingQosPolicy *self)
{
    DDS_TransportMulticastMappingSeq *mappings = const_cast<DDS_TransportMulticastMappingSeq *>(&self->value);
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mappings);
    for (DDS_Long i = 0; i < length; i++) {
        const DDS_TransportMulticastMapping_t *mapping = DDS_TransportMulticastMappingSeq_get_reference(mappings, i);
        if (mapping->addresses == nullptr) {
            failSet("addresses string cannot be null");
            return DDS_BOOLEAN_FALSE;
        }
        /* No candidate at all would leave nothing to pick (and nothing to divide by). */
        DDS_Long count = 0;
        if (!HUVA_Transport_get_number_of_addresses_in_string(mapping->addresses, &count) || count <= 0) {
            failSet("incorrect addresses string");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(
    const DDS_TransportMulticastMappingQosPolicy *self, const char *topicName,
    DDS_TransportMulticastSettings_t *setting)
{
    DDS_TransportMulticastMappingSeq *mappings = const_cast<DDS_TransportMulticastMappingSeq *>(&self->value);
    const DDS_TransportMulticastMapping_t *chosen = nullptr;
    const DDS_Long length = DDS_TransportMulticastMappingSeq_get_length(mappings);
    for (DDS_Long i = 0; i < length && chosen == nullptr; i++) {
        const DDS_TransportMulticastMapping_t *mapping = DDS_TransportMulticastMappingSeq_get_reference(mappings, i);
        if (mapping->topic_expression != nullptr &&
            REDAString_hasMatchingElementWithPattern(mapping->topic_expression, topicName, ',')) {
            chosen = mapping;
        }
    }
    if (chosen == nullptr || chosen->addresses == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_SET_FAILURE_s, ": topic does not match any topic_expression");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long count = 0;
    if (!HUVA_Transport_get_number_of_addresses_in_string(chosen->addresses, &count)) {
        return DDS_RETCODE_ERROR;
    }
    if (count <= 0) {
        failSet("incorrect addresses string");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long index = -1;
    if (hasFunction(chosen)) {
        if (!functionIndex(chosen, topicName, count, &index)) {
            return DDS_RETCODE_ERROR;
        }
        if (index < 0 || index > count - 1) {
            failSet("plugin function returned invalid value");
            return DDS_RETCODE_ERROR;
        }
    } else {
        index = hashIndex(topicName, count);
        if (index < 0 || index > count - 1) {
            failSet("hash function returned invalid value");
            return DDS_RETCODE_ERROR;
        }
    }
    char address[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
    if (!HUVA_Transport_get_address(chosen->addresses, index, address)) {
        failSet("invalid final_address");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_String_replace(&setting->receive_address, address) == nullptr) {
        failSet("dup final_address");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
