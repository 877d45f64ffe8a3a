#include <stdint.h>
#include <string.h>

#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Semaphore.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

const char *typeCodeName(const DDS_TypeCode *tc)
{
    const char *name = tc != nullptr ? QELCdrTypeCode_getName(tc) : nullptr;
    return name != nullptr ? name : "anonymous";
}

void logEntry(const DDS_TypeCodeFactoryTypeCodeProgramsData *entry, const char *text)
{
    const QELXCdrInterpreterPrograms &set = entry->programs;
    QEL_LOG(DDS_TYPECODE_LOG_LEVEL_LIST_TRACE, DDS_TYPECODE_LOG_PROGRAMS_ENTRY_ppssdxps, (const void *)set.topLevelType,
            (const void *)set.type, typeCodeName(set.topLevelType), typeCodeName(set.type), (int)entry->referenceCount,
            (unsigned)set.generatedKinds, (const void *)&set, text);
}

/* Positions a group search at its start: any set of the group sorts after a null TypeCode. */
QELXCdrProgramSetParameters defaultParameters()
{
    QELXCdrProgramSetParameters parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.generateXcdr1 = 1;
    parameters.generateXcdr2 = 1;
    parameters.generateLittleEndian = 1;
    parameters.generateBigEndian = 1;
    parameters.generateFullSample = 1;
    parameters.generateKeyOnly = 1;
    parameters.resolveAliases = 1;
    parameters.enumAsPrimitive = 1;
    parameters.flattenTypes = 1;
    parameters.generateFlattenedTypePrograms = 0;
    parameters.externalStride = 4;
    return parameters;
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

void removeEntry(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeProgramsData *entry)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->tcProgramsList, entry);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&self->tcProgramsList, node);
    }
    DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(entry);
    REDAFastBufferPool_returnBuffer(self->tcProgramsListPool, entry);
}

DDS_TypeCodeFactoryTypeCodeProgramsData *assertLocked(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                      const QELXCdrProgramSetParameters *parameters,
                                                      uint32_t programKinds, QELXCdrInterpreterPrograms *bound)
{
    if (!takeMutex(self)) {
        return nullptr;
    }
    DDS_TypeCodeFactoryTypeCodeProgramsData *result =
        DDS_TypeCodeFactory_assert_programs_w_parameters(self, tc, parameters, programKinds, bound);
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "assert_programs");
    }
    giveMutex(self);
    return result;
}

} // namespace

int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(const void *left, const void *right)
{
    const QELXCdrInterpreterPrograms &a = static_cast<const DDS_TypeCodeFactoryTypeCodeProgramsData *>(left)->programs;
    const QELXCdrInterpreterPrograms &b = static_cast<const DDS_TypeCodeFactoryTypeCodeProgramsData *>(right)->programs;
    uintptr_t x = (uintptr_t)a.topLevelType;
    uintptr_t y = (uintptr_t)b.topLevelType;
    if (x != y) {
        return x < y ? -1 : 1;
    }
    x = (uintptr_t)a.type;
    y = (uintptr_t)b.type;
    if (x != y) {
        return x < y ? -1 : 1;
    }
    return QELXCdrInterpreterPrograms_compareParameters(&a.parameters, &b.parameters);
}

void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(DDS_TypeCodeFactoryTypeCodeProgramsData *entry)
{
    logEntry(entry, "finalizing");
    QELXCdrInterpreterPrograms_finalize(&entry->programs);
    entry->referenceCount = 0;
    memset(static_cast<void *>(&entry->programs), 0, sizeof(entry->programs));
}

DDS_TypeCodeFactoryTypeCodeProgramsData *
DDS_TypeCodeFactory_assert_programs_w_parameters(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                 const QELXCdrProgramSetParameters *parameters, uint32_t programKinds,
                                                 QELXCdrInterpreterPrograms *boundPrograms)
{
    DDS_TypeCodeFactoryTypeCodeProgramsData *candidate = static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(
        REDAFastBufferPool_getBuffer(self->tcProgramsListPool, -1));
    if (candidate == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "tcProgramsData");
        return nullptr;
    }
    memset(static_cast<void *>(candidate), 0, sizeof(*candidate));
    candidate->programs.topLevelType = boundPrograms != nullptr ? boundPrograms->topLevelType : tc;
    candidate->programs.type = tc;
    candidate->programs.parameters = boundPrograms != nullptr ? boundPrograms->parameters : *parameters;
    QELBool existed = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_assertNodeEA(&self->tcProgramsList, &existed, candidate, 0, 0);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "tcData");
        REDAFastBufferPool_returnBuffer(self->tcProgramsListPool, candidate);
        return nullptr;
    }
    if (existed) {
        REDAFastBufferPool_returnBuffer(self->tcProgramsListPool, candidate);
        DDS_TypeCodeFactoryTypeCodeProgramsData *entry =
            static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(node->userData);
        if (entry->referenceCount < INT32_MAX) {
            ++entry->referenceCount;
        }
        if (!QELXCdrInterpreterPrograms_assertPrograms(&entry->programs, programKinds)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "programs");
            /* The caller gets no entry to give the reference back with: give it back here. */
            if (entry->referenceCount != INT32_MAX) {
                --entry->referenceCount;
            }
            return nullptr;
        }
        logEntry(entry, "assert existing");
        return entry;
    }
    candidate->referenceCount = 1;
    logEntry(candidate, "assert new");
    QELBool ok =
        boundPrograms != nullptr
            ? QELXCdrInterpreterPrograms_initializeWithProgramSet(&candidate->programs, tc, boundPrograms, programKinds)
            : QELXCdrInterpreterPrograms_initialize(&candidate->programs, tc, parameters, programKinds);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "resultPrograms");
        removeEntry(self, candidate);
        return nullptr;
    }
    return candidate;
}

DDS_TypeCodeFactoryTypeCodeProgramsData *
DDS_TypeCodeFactory_assert_programs_in_global_list(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                   const QELXCdrProgramSetParameters *parameters, uint32_t programKinds)
{
    if (self == nullptr || tc == nullptr || parameters == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (tc == nullptr ? "tc" : "parameters"));
        return nullptr;
    }
    return assertLocked(self, tc, parameters, programKinds, nullptr);
}

DDS_TypeCodeFactoryTypeCodeProgramsData *
DDS_TypeCodeFactory_assert_bound_programs_in_global_list(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                         QELXCdrInterpreterPrograms *boundPrograms)
{
    if (self == nullptr || tc == nullptr || boundPrograms == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (tc == nullptr ? "tc" : "boundPrograms"));
        return nullptr;
    }
    return assertLocked(self, tc, &boundPrograms->parameters, boundPrograms->generatedKinds, boundPrograms);
}

void DDS_TypeCodeFactory_finalize_programs_group(DDS_TypeCodeFactory *self, DDS_TypeCode *topLevel,
                                                 const QELXCdrProgramSetParameters *parameters)
{
    DDS_TypeCodeFactoryTypeCodeProgramsData key;
    memset(static_cast<void *>(&key), 0, sizeof(key));
    key.programs.topLevelType = topLevel;
    key.programs.type = nullptr;
    key.programs.parameters = parameters != nullptr ? *parameters : defaultParameters();
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&self->tcProgramsList, &key);
    while (node != nullptr) {
        DDS_TypeCodeFactoryTypeCodeProgramsData *entry =
            static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(node->userData);
        if (entry->programs.topLevelType != topLevel) {
            break;
        }
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        logEntry(entry, "group removal tl match");
        if (parameters == nullptr ||
            QELXCdrInterpreterPrograms_compareParameters(&entry->programs.parameters, parameters) == 0) {
            logEntry(entry, "group removal FINALIZATION");
            removeEntry(self, entry);
        }
        node = next;
    }
}

void DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                          DDS_TypeCodeFactoryTypeCodeProgramsData *entry)
{
    if (self == nullptr || entry == nullptr || !takeMutex(self)) {
        return;
    }
    REDASkiplistNode *node = REDASkiplist_findNode(&self->tcProgramsList, entry);
    if (node != nullptr) {
        DDS_TypeCodeFactoryTypeCodeProgramsData *found =
            static_cast<DDS_TypeCodeFactoryTypeCodeProgramsData *>(node->userData);
        logEntry(found, "removing");
        if (found->referenceCount != INT32_MAX) {
            --found->referenceCount;
        }
        if (found->referenceCount <= 0) {
            if (found->programs.topLevelType == found->programs.type) {
                QELXCdrProgramSetParameters parameters = found->programs.parameters;
                DDS_TypeCodeFactory_finalize_programs_group(self, found->programs.type, &parameters);
            } else {
                removeEntry(self, found);
            }
        }
    }
    giveMutex(self);
}
