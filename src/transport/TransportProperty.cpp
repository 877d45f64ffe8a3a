#include <string.h>

#include "osapi/Heap.h"
#include "reda/String.h"
#include "transport/Transport.h"
#include "transport/TransportLog.h"

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UTIL);

/* The generic property every plug-in property begins with: copying, freeing, checking. */

static const char *const HUVA_Transport_g_parentPropertyNames[] = {
    "parent.classid",
    "parent.address_bit_count",
    "parent.properties_bitmap",
    "parent.gather_send_buffer_count_max",
    "parent.message_size_max",
    "parent.allow_interfaces",
    "parent.allow_interfaces_list",
    "parent.allow_interfaces_list_length",
    "parent.deny_interfaces",
    "parent.deny_interfaces_list",
    "parent.deny_interfaces_list_length",
    "parent.domain_participant_ptr",
    "parent.allow_multicast_interfaces",
    "parent.allow_multicast_interfaces_list",
    "parent.allow_multicast_interfaces_list_length",
    "parent.deny_multicast_interfaces",
    "parent.deny_multicast_interfaces_list",
    "parent.deny_multicast_interfaces_list_length",
    "library",
    "create_function",
    "create_function_ptr",
    "aliases",
    "network_address",
    "prefix",
    "",
};

const char *const *HUVA_Transport_getParentPropertyNames(void)
{
    return HUVA_Transport_g_parentPropertyNames;
}

/* The four interface lists of a property, as (list, length) pairs. */
struct HUVA_Transport_PropertyList {
    char ***list;
    int32_t *length;
};

static void HUVA_Transport_Property_lists(HUVA_Transport_Property_t *property, HUVA_Transport_PropertyList lists[4])
{
    lists[0] = {&property->allow_interfaces_list, &property->allow_interfaces_list_length};
    lists[1] = {&property->deny_interfaces_list, &property->deny_interfaces_list_length};
    lists[2] = {&property->allow_multicast_interfaces_list, &property->allow_multicast_interfaces_list_length};
    lists[3] = {&property->deny_multicast_interfaces_list, &property->deny_multicast_interfaces_list_length};
}

QELBool HUVA_Transport_Property_copy(HUVA_Transport_Property_t *destination, const HUVA_Transport_Property_t *source)
{
    *destination = *source;
    HUVA_Transport_PropertyList lists[4];
    HUVA_Transport_Property_lists(destination, lists);
    /*
     * The destination owns no list until each is replaced by its own copy: a failure leaves it the copies made so
     * far, never one of the source's arrays, which finalizing the destination would free.
     */
    char **sourceLists[4];
    int32_t lengths[4];
    for (int i = 0; i < 4; ++i) {
        sourceLists[i] = *lists[i].list;
        lengths[i] = *lists[i].length;
        *lists[i].list = nullptr;
        *lists[i].length = 0;
    }
    for (int i = 0; i < 4; ++i) {
        char **sourceList = sourceLists[i];
        int32_t length = lengths[i];
        if (sourceList == nullptr || length <= 0) continue;
        char **copy = nullptr;
        if (QELOsapiHeap_allocateArray(&copy, length, char *) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_COPY_PROPERTY_FAILED, "copy property failed");
            return QEL_FALSE;
        }
        *lists[i].list = copy;
        *lists[i].length = length; /* entries not copied are null; finalizeLists copes */
        for (int32_t j = 0; j < length; ++j) {
            if (sourceList[j] == nullptr || (copy[j] = REDAString_duplicate(sourceList[j])) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_COPY_PROPERTY_FAILED, "copy property failed");
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

void HUVA_Transport_Property_finalizeLists(HUVA_Transport_Property_t *property)
{
    HUVA_Transport_PropertyList lists[4];
    HUVA_Transport_Property_lists(property, lists);
    for (int i = 0; i < 4; ++i) {
        char **list = *lists[i].list;
        if (list != nullptr) {
            for (int32_t j = 0; j < *lists[i].length; ++j) {
                if (list[j] != nullptr) QELOsapiHeap_freeString(list[j]);
            }
            QELOsapiHeap_freeArray(list);
        }
        *lists[i].list = nullptr;
        *lists[i].length = 0;
    }
}

QELBool HUVA_Transport_Property_verify(const HUVA_Transport_Property_t *property)
{
    QELBool ok = QEL_TRUE;
    if (property->classid == HUVA_TRANSPORT_CLASSID_INVALID) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "invalid classid");
        ok = QEL_FALSE;
    }
    if (property->gather_send_buffer_count_max < HUVA_TRANSPORT_GATHER_SEND_BUFFER_COUNT_MIN) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_GATHER_TOO_SMALL_sdd, __func__,
                property->gather_send_buffer_count_max, HUVA_TRANSPORT_GATHER_SEND_BUFFER_COUNT_MIN);
        ok = QEL_FALSE;
    }
    if (property->address_bit_count < -128 || property->address_bit_count > 128) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_INVALID_s, "address_bit_count");
        ok = QEL_FALSE;
    }
    return ok;
}
