#include <string.h>

#include "cdr/TypeCode.h"
#include "xcdr/ProgramSet.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLog.h"

namespace {

const uint32_t SAMPLE_KINDS = QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE | QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE;

const char *nameOf(const DDS_TypeCode *type)
{
    return (type != nullptr && type->name != nullptr) ? type->name : "anonymous";
}

void reportSetFailure(const DDS_TypeCode *type)
{
    QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 26, QELXCdrLog_text(nameOf(type)));
}

QELXCdrProgramParameters generationParameters(const QELXCdrProgramSetParameters &s)
{
    QELXCdrProgramParameters p;
    memset(&p, 0, sizeof(p));
    p.resolveAliases = s.resolveAliases;
    p.enumAsPrimitive = s.enumAsPrimitive;
    p.flattenTypes = s.flattenTypes;
    p.generateFlattenedTypePrograms = s.generateFlattenedTypePrograms;
    p.plainSentinel = s.plainSentinel;
    p.baseTypeSentinel = s.baseTypeSentinel;
    p.externalStride = s.externalStride;
    p.externalAccessor = s.externalAccessor;
    return p;
}

bool fill(QELXCdrInterpreterPrograms *set, int32_t slot, DDS_TypeCode *type, QELXCdrProgramKind kind,
          const QELXCdrProgramParameters &p)
{
    if (slot < 0 || set->programs[slot] != nullptr) return true;
    set->programs[slot] = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
    if (set->programs[slot] == nullptr) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 27, QELXCdrLog_text(QELXCdrProgramKind_toString(kind)),
                        QELXCdrLog_text(nameOf(type)));
        return false;
    }
    return true;
}

} // namespace

int32_t QELXCdrInterpreterPrograms_getSlot(QELXCdrProgramKind kind, QELBool littleEndian, QELBool xcdr2,
                                           QELBool keyOnly)
{
    int32_t L = littleEndian ? 1 : 0, V = xcdr2 ? 1 : 0, K = keyOnly ? 1 : 0;
    switch (kind) {
    case QEL_XCDR_PROGRAM_SERIALIZE: return K + 2 * V + 4 * L;
    case QEL_XCDR_PROGRAM_DESERIALIZE: return 8 + K + 2 * V + 4 * L;
    case QEL_XCDR_PROGRAM_SKIP: return 16 + K + 2 * V + 4 * L;
    case QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE: return 24 + K + 2 * V;
    case QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE: return 28 + K + 2 * V;
    case QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE: return 32 + K + 2 * V;
    case QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY: return 36 + V + 2 * L;
    case QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE: return QEL_XCDR_SLOT_INITIALIZE_SAMPLE;
    case QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE: return QEL_XCDR_SLOT_ALLOCATED_MEMBERS;
    default: return -1;
    }
}

void QELXCdrInterpreterPrograms_finalize(QELXCdrInterpreterPrograms *set)
{
    if (set->owner == set) {
        for (QELXCdrProgram *&p : set->programs) {
            QELXCdrProgram_delete(p);
            p = nullptr;
        }
    }
    set->generatedKinds = 0;
}

QELBool QELXCdrInterpreterPrograms_generate(QELXCdrInterpreterPrograms *set, uint32_t kinds, DDS_TypeCode *type)
{
    if (QELCdrTypeCode_isSerialized(type)) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31, QELXCdrLog_text("typecode is in CDR representation"));
        return QEL_FALSE;
    }
    uint32_t typeKind = QELXCdrTypeCode_kind(type);
    if ((typeKind == DDS_TK_SEQUENCE || typeKind == DDS_TK_ARRAY) && (kinds & ~SAMPLE_KINDS) != 0) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31, QELXCdrLog_text("non-sample programs on collection"));
        return QEL_FALSE;
    }
    const QELXCdrProgramSetParameters &s = set->parameters;
    QELXCdrProgramParameters p = generationParameters(s);
    const QELXCdrProgramKind perOrder[] = {QEL_XCDR_PROGRAM_SERIALIZE, QEL_XCDR_PROGRAM_DESERIALIZE,
                                           QEL_XCDR_PROGRAM_SKIP, QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE,
                                           QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE,
                                           QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE};
    bool ok = true;
    for (int L = 0; ok && L < 2; ++L) {
        if (!(L ? s.generateLittleEndian : s.generateBigEndian)) continue;
        for (int V = 0; ok && V < 2; ++V) {
            if (!(V ? s.generateXcdr2 : s.generateXcdr1)) continue;
            for (int K = 0; ok && K < 2; ++K) {
                if (!(K ? s.generateKeyOnly : s.generateFullSample)) continue;
                p.littleEndian = (uint8_t)L;
                p.xcdr2 = (uint8_t)V;
                p.keyOnly = (uint8_t)K;
                for (QELXCdrProgramKind kind : perOrder) {
                    if (!(kinds & kind)) continue;
                    ok = fill(set, QELXCdrInterpreterPrograms_getSlot(kind, L, V, K), type, kind, p);
                    if (!ok) break;
                }
            }
            if (ok && s.generateFullSample && (kinds & QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY)) {
                p.littleEndian = (uint8_t)L;
                p.xcdr2 = (uint8_t)V;
                p.keyOnly = 0;
                ok = fill(set, 36 + V + 2 * L, type, QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY, p);
            }
        }
    }
    if (ok && s.generateKeyOnly && s.generateXcdr2) {
        QELXCdrProgramParameters hash = generationParameters(s);
        hash.littleEndian = 0;
        hash.xcdr2 = 1;
        hash.keyOnly = 1;
        hash.forKeyHash = 1;
        hash.resolveAliases = 1;
        hash.enumAsPrimitive = 1;
        hash.flattenTypes = 1;
        if (kinds & QEL_XCDR_PROGRAM_SERIALIZE) {
            ok = fill(set, QEL_XCDR_SLOT_KEY_HASH_SERIALIZE, type, QEL_XCDR_PROGRAM_SERIALIZE, hash);
        }
        if (ok && (kinds & QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE)) {
            ok = fill(set, QEL_XCDR_SLOT_KEY_HASH_MAX_SIZE, type, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, hash);
        }
    }
    const QELXCdrProgramKind sampleKinds[] = {QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE,
                                              QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE};
    for (QELXCdrProgramKind kind : sampleKinds) {
        if (!ok || !(kinds & kind))
            continue;
        int32_t slot = QELXCdrInterpreterPrograms_getSlot(kind, QEL_TRUE, QEL_TRUE, QEL_FALSE);
        if (set->programs[slot] != nullptr)
            continue;
        QELXCdrProgramParameters sample = generationParameters(s);
        sample.littleEndian = 1;
        sample.xcdr2 = 1;
        set->programs[slot] = QELXCdrInterpreter_generateSampleProgram(type, nullptr, kind, &sample);
        if (set->programs[slot] == nullptr) {
            QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 27, QELXCdrLog_text(QELXCdrProgramKind_toString(kind)),
                            QELXCdrLog_text(nameOf(type)));
            ok = false;
        }
    }
    if (!ok) {
        QELXCdrInterpreterPrograms_finalize(set);
        return QEL_FALSE;
    }
    set->generatedKinds |= kinds;
    return QEL_TRUE;
}

QELBool QELXCdrInterpreterPrograms_generateTopLevelPrograms(uint32_t kinds, QELXCdrInterpreterPrograms *set,
                                                            DDS_TypeCode *type)
{
    uint32_t typeKind = QELXCdrTypeCode_kind(type);
    bool ok = true;
    if (typeKind == DDS_TK_SEQUENCE || typeKind == DDS_TK_ARRAY) {
        DDS_TypeCode *element = type;
        for (int depth = 0; depth < 100; ++depth) {
            element = QELXCdrTypeCode_resolveAlias(element->contentType);
            uint32_t k = QELXCdrTypeCode_kind(element);
            if (element == nullptr || (k != DDS_TK_SEQUENCE && k != DDS_TK_ARRAY)) break;
        }
        uint32_t k = QELXCdrTypeCode_kind(element);
        uint32_t typeKinds = kinds & ~SAMPLE_KINDS;
        if (typeKinds != 0 && (k == DDS_TK_STRUCT || k == DDS_TK_UNION || k == DDS_TK_VALUE)) {
            ok = QELXCdrInterpreterPrograms_generate(set, typeKinds, element) != 0;
        }
        if (ok && (kinds & SAMPLE_KINDS)) ok = QELXCdrInterpreterPrograms_generate(set, kinds & SAMPLE_KINDS, type) != 0;
        if (ok) set->generatedKinds |= kinds;
    } else {
        ok = QELXCdrInterpreterPrograms_generate(set, kinds, type) != 0;
    }
    if (!ok) reportSetFailure(type);
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool QELXCdrInterpreterPrograms_generateFromTopLevelPrograms(QELXCdrInterpreterPrograms *set, uint32_t kinds)
{
    QELXCdrInterpreterPrograms *owner = set->owner;
    uint32_t missing = kinds & ~owner->generatedKinds;
    if (missing != 0 && !QELXCdrInterpreterPrograms_generateTopLevelPrograms(missing, owner, owner->type)) {
        reportSetFailure(set->type);
        return QEL_FALSE;
    }
    struct Range {
        QELXCdrProgramKind kind;
        int32_t first;
        int32_t last;
    };
    const Range ranges[] = {
        {QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE, 42, 42}, {QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE, 43, 43},
        {QEL_XCDR_PROGRAM_SERIALIZE, 0, 7},           {QEL_XCDR_PROGRAM_DESERIALIZE, 8, 15},
        {QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, 24, 27}, {QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, 28, 31},
        {QEL_XCDR_PROGRAM_SERIALIZE, 40, 40},         {QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, 41, 41},
    };
    for (const Range &r : ranges) {
        if (!(kinds & r.kind)) continue;
        for (int32_t slot = r.first; slot <= r.last; ++slot) {
            QELXCdrProgram *top = owner->programs[slot];
            set->programs[slot] =
                top != nullptr ? QELXCdrProgramList_findProgram(top->programList, set->type, r.kind) : nullptr;
        }
    }
    set->generatedKinds |= kinds;
    return QEL_TRUE;
}

QELBool QELXCdrInterpreterPrograms_initializeWithParams(DDS_TypeCode *type, QELXCdrInterpreterPrograms *set,
                                                        const QELXCdrProgramSetParameters *parameters,
                                                        QELXCdrInterpreterPrograms *owner, DDS_TypeCode *topLevelType,
                                                        uint32_t kinds)
{
    memset(set, 0, sizeof(*set));
    set->topLevelType = topLevelType;
    set->type = type;
    set->parameters = *parameters;
    set->owner = owner;
    QELBool ok = owner == set ? QELXCdrInterpreterPrograms_generateTopLevelPrograms(kinds, set, type)
                              : QELXCdrInterpreterPrograms_generateFromTopLevelPrograms(set, kinds);
    if (!ok) reportSetFailure(type);
    return ok;
}

QELBool QELXCdrInterpreterPrograms_initialize(QELXCdrInterpreterPrograms *set, DDS_TypeCode *type,
                                              const QELXCdrProgramSetParameters *parameters, uint32_t kinds)
{
    if (QELCdrTypeCode_isSerialized(type)) {
        QEL_XCDR_REPORT(QEL_XCDR_LOG_LEVEL_ERROR, 31, QELXCdrLog_text("typecode is in CDR representation"));
        return QEL_FALSE;
    }
    return QELXCdrInterpreterPrograms_initializeWithParams(type, set, parameters, set, type, kinds);
}

QELBool QELXCdrInterpreterPrograms_initializeWithProgramSet(QELXCdrInterpreterPrograms *set, DDS_TypeCode *type,
                                                            QELXCdrInterpreterPrograms *topLevel, uint32_t kinds)
{
    QELXCdrInterpreterPrograms *owner = topLevel->owner;
    return QELXCdrInterpreterPrograms_initializeWithParams(type, set, &owner->parameters, owner, owner->type, kinds);
}

QELBool QELXCdrInterpreterPrograms_assertPrograms(QELXCdrInterpreterPrograms *set, uint32_t kinds)
{
    uint32_t missing = kinds & ~set->generatedKinds;
    if (missing == 0) return QEL_TRUE;
    QELBool ok = set->owner == set ? QELXCdrInterpreterPrograms_generateTopLevelPrograms(missing, set, set->type)
                                   : QELXCdrInterpreterPrograms_generateFromTopLevelPrograms(set, missing);
    if (!ok) reportSetFailure(set->type);
    return ok;
}

int QELXCdrInterpreterPrograms_compareParameters(const QELXCdrProgramSetParameters *a,
                                                 const QELXCdrProgramSetParameters *b)
{
    const uint8_t fa[] = {a->generateXcdr1, a->generateXcdr2, a->generateLittleEndian, a->generateBigEndian,
                          a->generateFullSample, a->generateKeyOnly, a->resolveAliases, a->enumAsPrimitive,
                          a->flattenTypes, a->generateFlattenedTypePrograms};
    const uint8_t fb[] = {b->generateXcdr1, b->generateXcdr2, b->generateLittleEndian, b->generateBigEndian,
                          b->generateFullSample, b->generateKeyOnly, b->resolveAliases, b->enumAsPrimitive,
                          b->flattenTypes, b->generateFlattenedTypePrograms};
    for (size_t i = 0; i < sizeof(fa); ++i) {
        if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
    }
    if (a->externalStride != b->externalStride) return a->externalStride < b->externalStride ? -1 : 1;
    /* The accessor's address orders the records; only equality matters to the factory's list. */
    uint32_t x = (uint32_t)(uintptr_t)a->externalAccessor, y = (uint32_t)(uintptr_t)b->externalAccessor;
    if (x != y) return x < y ? -1 : 1;
    uintptr_t xf = (uintptr_t)a->externalAccessor, yf = (uintptr_t)b->externalAccessor;
    return xf == yf ? 0 : (xf < yf ? -1 : 1);
}
