#include <stdint.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Semaphore.h"
#include "reda/FastBufferPool.h"
#include "typeobject/TypeObjectFactory.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* The list trace of an entry: language, level, the key from its last byte to its first, name, count, TypeCode. */
#define DDS_TYPECODE_LOG_LIST_ENTRY(LEVEL, ENTRY, TEXT)                                                              \
    QEL_LOG(LEVEL, DDS_TYPECODE_LOG_LIST_ENTRY_ddxxxxxxxxxxxxxxxxsdps, (int)(ENTRY)->language,                       \
            (int)(ENTRY)->optimizationLevel, (ENTRY)->key[15], (ENTRY)->key[14], (ENTRY)->key[13], (ENTRY)->key[12], \
            (ENTRY)->key[11], (ENTRY)->key[10], (ENTRY)->key[9], (ENTRY)->key[8], (ENTRY)->key[7], (ENTRY)->key[6],  \
            (ENTRY)->key[5], (ENTRY)->key[4], (ENTRY)->key[3], (ENTRY)->key[2], (ENTRY)->key[1], (ENTRY)->key[0],    \
            typeCodeName((ENTRY)->typeCode), (int)(ENTRY)->referenceCount, (const void *)(ENTRY)->typeCode, TEXT)

const char *typeCodeName(const DDS_TypeCode *tc)
{
    const char *name = tc != nullptr ? QELCdrTypeCode_getName(tc) : nullptr;
    return name != nullptr ? name : "anonymous";
}

bool takeMutex(DDS_TypeCodeFactory *self)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return false;
    }
    return true;
}

void giveMutex(DDS_TypeCodeFactory *self)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

/* Fills the candidate's key from the TypeObject of tc; false (logged) when it cannot be made. */
bool fillKey(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *candidate, const DDS_TypeCode *tc)
{
    QELCdrTypeObjectTypeIdKey key;
    memset(&key, 0, sizeof(key));
    QELCdrTypeObject *typeObject =
        QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(self->typeObjectFactory, &key, tc);
    if (typeObject == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "typeObject");
        return false;
    }
    memcpy(candidate->key, key.value, sizeof(candidate->key));
    candidate->keyLength = DDS_TYPECODE_FACTORY_KEY_LENGTH;
    candidate->keyValid = 1;
    if (!QELCdrTypeObjectFactory_deleteTypeObject(self->typeObjectFactory, typeObject)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "typeObject");
    }
    return true;
}

} // namespace

int DDS_TypeCodeFactoryTypeCodeData_compare(const void *left, const void *right)
{
    const DDS_TypeCodeFactoryTypeCodeData *a = static_cast<const DDS_TypeCodeFactoryTypeCodeData *>(left);
    const DDS_TypeCodeFactoryTypeCodeData *b = static_cast<const DDS_TypeCodeFactoryTypeCodeData *>(right);
    if (a->language != b->language) {
        return a->language < b->language ? -1 : 1;
    }
    if (a->optimizationLevel != b->optimizationLevel) {
        return a->optimizationLevel < b->optimizationLevel ? -1 : 1;
    }
    if ((a->keyValid & 1) != (b->keyValid & 1)) {
        return (a->keyValid & 1) < (b->keyValid & 1) ? -1 : 1;
    }
    if (a->keyLength != b->keyLength) {
        return a->keyLength < b->keyLength ? -1 : 1;
    }
    size_t length = a->keyLength < sizeof(a->key) ? a->keyLength : sizeof(a->key);
    return memcmp(a->key, b->key, length); /* memcmp compares bytes as unsigned */
}

void DDS_TypeCodeFactoryTypeCodeData_finalize(DDS_TypeCodeFactoryTypeCodeData *entry)
{
    DDS_TYPECODE_LOG_LIST_ENTRY(DDS_TYPECODE_LOG_LEVEL_LIST_TRACE, entry, "finalizing");
    if (entry->finalizeFunction != nullptr && entry->typeCode != nullptr) {
        entry->finalizeFunction(entry->typeCode);
    }
    entry->typeCode = nullptr;
    entry->finalizeFunction = nullptr;
    entry->referenceCount = 0;
}

void DDS_TypeCodeFactory_remove_tc_data(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->tcList, entry);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&self->tcList, node);
    }
    DDS_TypeCodeFactoryTypeCodeData_finalize(entry);
    REDAFastBufferPool_returnBuffer(self->tcListPool, entry);
}

DDS_TypeCodeFactoryTypeCodeData *
DDS_TypeCodeFactory_assert_tc_in_global_list(DDS_TypeCodeFactory *self, DDS_Boolean *existed, uint8_t language,
                                             DDS_Long optimizationLevel, const DDS_TypeCode *tc,
                                             DDS_TypeCodeFactoryCloneFunction cloneFunction,
                                             DDS_TypeCodeFactoryFinalizeFunction finalizeFunction)
{
    if (existed != nullptr) {
        *existed = DDS_BOOLEAN_FALSE;
    }
    if (self == nullptr || tc == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "tc");
        return nullptr;
    }
    if (!takeMutex(self)) {
        return nullptr;
    }
    DDS_TypeCodeFactoryTypeCodeData *result = nullptr;
    DDS_TypeCodeFactoryTypeCodeData *candidate =
        static_cast<DDS_TypeCodeFactoryTypeCodeData *>(REDAFastBufferPool_getBuffer(self->tcListPool, -1));
    if (candidate == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "tcData");
        giveMutex(self);
        return nullptr;
    }
    memset(static_cast<void *>(candidate), 0, sizeof(*candidate));
    candidate->language = language;
    candidate->optimizationLevel = optimizationLevel;
    candidate->finalizeFunction = finalizeFunction != nullptr ? finalizeFunction : DDS_TypeCode_delete_with_factory;
    QELBool alreadyThere = QEL_FALSE;
    REDASkiplistNode *node = nullptr;
    if (!fillKey(self, candidate, tc)) {
        REDAFastBufferPool_returnBuffer(self->tcListPool, candidate);
    } else if ((node = REDASkiplist_assertNodeEA(&self->tcList, &alreadyThere, candidate, 0, 0)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "tcData");
        REDAFastBufferPool_returnBuffer(self->tcListPool, candidate);
    } else if (alreadyThere) {
        if (existed != nullptr) {
            *existed = DDS_BOOLEAN_TRUE;
        }
        REDAFastBufferPool_returnBuffer(self->tcListPool, candidate);
        DDS_TypeCodeFactoryTypeCodeData *entry = static_cast<DDS_TypeCodeFactoryTypeCodeData *>(node->userData);
        DDS_TCError error = DDS_TC_ERROR_NONE;
        if ((optimizationLevel == 0 || optimizationLevel == 1) &&
            (!DDS_TypeCode_equal(entry->typeCode, tc, &error) || error != DDS_TC_ERROR_NONE)) {
            DDS_TYPECODE_LOG_LIST_ENTRY(QEL_LOG_LEVEL_ERROR, entry,
                                        "!asserting unequal typecodes with the same handle");
        } else {
            /* Users that never give their reference back must not wrap the count into a premature free. */
            if (entry->referenceCount < INT32_MAX) {
                ++entry->referenceCount;
            }
            DDS_TYPECODE_LOG_LIST_ENTRY(DDS_TYPECODE_LOG_LEVEL_LIST_TRACE, entry, "assert existing");
            result = entry;
        }
    } else {
        candidate->referenceCount = 1;
        candidate->typeCode = cloneFunction != nullptr ? cloneFunction(tc, optimizationLevel)
                                                       : DDS_TypeCode_clone_with_factory(tc, optimizationLevel);
        if (candidate->typeCode == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "typecode");
            DDS_TypeCodeFactory_remove_tc_data(self, candidate);
        } else {
            DDS_TYPECODE_LOG_LIST_ENTRY(DDS_TYPECODE_LOG_LEVEL_LIST_TRACE, candidate, "assert new");
            result = candidate;
        }
    }
    giveMutex(self);
    return result;
}

void DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry)
{
    if (self == nullptr || entry == nullptr || !takeMutex(self)) {
        return;
    }
    REDASkiplistNode *node = REDASkiplist_findNode(&self->tcList, entry);
    if (node != nullptr) {
        DDS_TypeCodeFactoryTypeCodeData *found = static_cast<DDS_TypeCodeFactoryTypeCodeData *>(node->userData);
        DDS_TYPECODE_LOG_LIST_ENTRY(DDS_TYPECODE_LOG_LEVEL_LIST_TRACE, found, "removing");
        /* A count held at its ceiling stays: its true value is unknown. */
        if (found->referenceCount != INT32_MAX) {
            --found->referenceCount;
        }
        if (found->referenceCount <= 0) {
            DDS_TypeCodeFactory_finalize_programs_group(self, found->typeCode, nullptr);
            DDS_TypeCodeFactory_remove_tc_data(self, found);
        }
    }
    giveMutex(self);
}
