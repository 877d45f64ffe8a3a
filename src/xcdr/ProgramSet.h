#ifndef QEL_XCDR_PROGRAMSET_H
#define QEL_XCDR_PROGRAMSET_H

#include "xcdr/Program.h"

/* The generation choices of a program set; the sentinel flags take no part in comparisons. */
struct QELXCdrProgramSetParameters {
    uint8_t generateXcdr1;
    uint8_t generateXcdr2;
    uint8_t generateLittleEndian;
    uint8_t generateBigEndian;
    uint8_t generateFullSample;
    uint8_t generateKeyOnly;
    uint8_t resolveAliases;
    uint8_t enumAsPrimitive;
    uint8_t flattenTypes;
    uint8_t generateFlattenedTypePrograms;
    uint8_t plainSentinel;
    uint8_t baseTypeSentinel;
    uint16_t externalStride;
    QELXCdrExternalAccessor externalAccessor;
};

#define QEL_XCDR_PROGRAM_SLOT_COUNT 44
#define QEL_XCDR_SLOT_KEY_HASH_SERIALIZE 40
#define QEL_XCDR_SLOT_KEY_HASH_MAX_SIZE 41
#define QEL_XCDR_SLOT_INITIALIZE_SAMPLE 42
#define QEL_XCDR_SLOT_ALLOCATED_MEMBERS 43

/* All the programs of one type: owned by a top-level set, borrowed by sets bound to it. */
struct QELXCdrInterpreterPrograms {
    DDS_TypeCode *topLevelType;
    DDS_TypeCode *type;
    QELXCdrProgramSetParameters parameters;
    uint32_t generatedKinds;
    QELXCdrInterpreterPrograms *owner;
    QELXCdrProgram *programs[QEL_XCDR_PROGRAM_SLOT_COUNT];
};

/* The slot of a kind for little-endian (L), XCDR2 (V) and key-only (K); -1 for kinds without one. */
int32_t QELXCdrInterpreterPrograms_getSlot(QELXCdrProgramKind kind, QELBool littleEndian, QELBool xcdr2,
                                           QELBool keyOnly);

QELBool QELXCdrInterpreterPrograms_initialize(QELXCdrInterpreterPrograms *set, DDS_TypeCode *type,
                                              const QELXCdrProgramSetParameters *parameters, uint32_t kinds);
QELBool QELXCdrInterpreterPrograms_initializeWithProgramSet(QELXCdrInterpreterPrograms *set, DDS_TypeCode *type,
                                                            QELXCdrInterpreterPrograms *topLevel, uint32_t kinds);
QELBool QELXCdrInterpreterPrograms_initializeWithParams(DDS_TypeCode *type, QELXCdrInterpreterPrograms *set,
                                                        const QELXCdrProgramSetParameters *parameters,
                                                        QELXCdrInterpreterPrograms *owner, DDS_TypeCode *topLevelType,
                                                        uint32_t kinds);
QELBool QELXCdrInterpreterPrograms_assertPrograms(QELXCdrInterpreterPrograms *set, uint32_t kinds);
QELBool QELXCdrInterpreterPrograms_generate(QELXCdrInterpreterPrograms *set, uint32_t kinds, DDS_TypeCode *type);
QELBool QELXCdrInterpreterPrograms_generateTopLevelPrograms(uint32_t kinds, QELXCdrInterpreterPrograms *set,
                                                            DDS_TypeCode *type);
QELBool QELXCdrInterpreterPrograms_generateFromTopLevelPrograms(QELXCdrInterpreterPrograms *set, uint32_t kinds);
void QELXCdrInterpreterPrograms_finalize(QELXCdrInterpreterPrograms *set);
int QELXCdrInterpreterPrograms_compareParameters(const QELXCdrProgramSetParameters *a,
                                                 const QELXCdrProgramSetParameters *b);

#endif
