#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/TypePluginDefault.h"
#include "pres/psservice/PsServiceI.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char kPsEncapsulationDelimiters[] = " (,)";

/* The writer's entry of that encapsulation, or null when the writer does not serialize it. */
QELEncapsulationInfo *psEncapsulationEntry(QELEncapsulationInfo *infos, int32_t count, QELCdrEncapsulationId id)
{
    for (int32_t i = 0; i < count; ++i) {
        if (infos[i].encapsulationId == id) {
            return &infos[i];
        }
    }
    return nullptr;
}

/* 1 for "LAZY", 0 for "IMMEDIATE" (any case), -1 for anything else. */
int32_t psEncapsulationLazy(const char *mode)
{
    if (mode != nullptr && strcasecmp(mode, "LAZY") == 0) {
        return 1;
    }
    if (mode != nullptr && strcasecmp(mode, "IMMEDIATE") == 0) {
        return 0;
    }
    return -1;
}

/* What one of the three properties sets in an entry, and how it reports a bad pair. */
struct PsEncapsulationField {
    int32_t QELEncapsulationInfo::*field;
    const char *name;
    /* The entry's value from the pair's second token; -1: not a value. */
    int32_t (*value)(const char *token);
    const char *invalidValue; /* warning for a value that is none; the pair is skipped */
    const char *unsupported;  /* message for an encapsulation the writer does not use, or null */
};

int32_t psEncapsulationGetMode(const char *token)
{
    return psEncapsulationLazy(token);
}

int32_t psEncapsulationReturnMode(const char *token)
{
    const int32_t lazy = psEncapsulationLazy(token);
    return lazy < 0 ? -1 : 1 - lazy;
}

int32_t psEncapsulationNumber(const char *token)
{
    return token != nullptr ? QELOsapiUtility_atoi(token) : 0;
}

/* The value as (encapsulation, value) pairs, in buffer (room for it and its terminator). */
QELBool psEncapsulationPairs(QELEncapsulationInfo *infos, int32_t count, const char *value, char *buffer,
                             const PsEncapsulationField &f)
{
    strcpy(buffer, value);
    char *cursor = nullptr;
    for (char *token = REDAString_tokenize(buffer, kPsEncapsulationDelimiters, &cursor); token != nullptr;
         token = REDAString_tokenize(nullptr, kPsEncapsulationDelimiters, &cursor)) {
        const char *second = REDAString_tokenize(nullptr, kPsEncapsulationDelimiters, &cursor);
        QELCdrEncapsulationId id = 0;
        if (!PRESTypePlugin_tokenToEncapsulationId(&id, token)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "invalid encapsulation id");
            return QEL_FALSE;
        }
        const int32_t v = f.value(second);
        if (v < 0 && f.invalidValue != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FAILURE_s, f.invalidValue);
            continue;
        }
        QELEncapsulationInfo *entry = psEncapsulationEntry(infos, count, id);
        if (entry == nullptr) {
            if (f.unsupported != nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, f.unsupported);
            }
            return QEL_FALSE;
        }
        entry->*f.field = v;
    }
    return QEL_TRUE;
}

/* One word for every entry: a mode word, or a leading number 0 or 1 for zero copy. */
bool psEncapsulationForAll(const char *value, const PsEncapsulationField &f, int32_t *v)
{
    if (f.value == psEncapsulationNumber) {
        char *end = nullptr;
        const long number = strtol(value, &end, 10);
        *v = (int32_t)number;
        return end != value && (number == 0 || number == 1);
    }
    *v = f.value(value);
    return *v >= 0;
}

} // namespace

QELBool PRESPsService_getEncapsulationInfoFromProperties(PRESPsService *, QELEncapsulationInfo *infos, int32_t count,
                                                         const PRESPsWriter *writer)
{
    static const PsEncapsulationField kFields[] = {
        {&QELEncapsulationInfo::lazyGet, "dds.data_writer.history.memory_manager.fast_pool.buffer_get_mode",
         psEncapsulationGetMode, "invalid get_mode property",
         "unsupported encapsulation ID specified by buffer_get_mode property"},
        {&QELEncapsulationInfo::immediateReturn, "dds.data_writer.history.memory_manager.fast_pool.buffer_return_mode",
         psEncapsulationReturnMode, "invalid return_mode property", nullptr},
        {&QELEncapsulationInfo::zeroCopy, "dds.data_writer.history.memory_manager.fast_pool.zero_copy",
         psEncapsulationNumber, nullptr, nullptr},
    };
    const char *values[3];
    size_t longest = 0;
    for (int i = 0; i < 3; ++i) {
        values[i] = PRESPropertyQosPolicy_getValue(&writer->property, kFields[i].name);
        if (values[i] != nullptr && strlen(values[i]) > longest) {
            longest = strlen(values[i]);
        }
    }
    char local[513];
    char *buffer = local;
    if (longest > 512) {
        buffer = (char *)QELOsapiHeap_malloc(longest + 1);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRING_d, (int)longest);
            return QEL_FALSE;
        }
    }
    QELBool ok = QEL_TRUE;
    for (int i = 0; ok && i < 3; ++i) {
        if (values[i] == nullptr) {
            continue;
        }
        int32_t v = 0;
        if (psEncapsulationForAll(values[i], kFields[i], &v)) {
            for (int32_t e = 0; e < count; ++e) {
                infos[e].*kFields[i].field = v;
            }
        } else {
            ok = psEncapsulationPairs(infos, count, values[i], buffer, kFields[i]);
        }
    }
    if (buffer != local) {
        QELOsapiHeap_free(buffer);
    }
    return ok;
}
