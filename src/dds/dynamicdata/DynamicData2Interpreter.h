#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2INTERPRETER_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2INTERPRETER_H

#include "dds/dynamicdata/TypeCodeSupport2.h"

struct REDAInlineMemory;

/*
 * The accessors the interpreter calls for values a dynamic-data sample holds
 * by reference. Their user parameter is this pair: the sample's memory slot
 * (a reservation may relocate the memory) and whether nested values are
 * initialized when they are made.
 */
struct DDS_DynamicData2InterpreterUserData {
    REDAInlineMemory **memory;
    QELBool initialize;
};

QELXCdrAccessResult DDS_DynamicData2Interpreter_getStringValuePointer(void *base, uint32_t *length, uint64_t offset,
                                                                      uint32_t elementIndex, const DDS_TypeCode *type,
                                                                      const DDS_TypeCode_Member *member,
                                                                      uint8_t allocate, void *userData);
QELXCdrAccessResult DDS_DynamicData2Interpreter_getWstringValuePointer(void *base, uint32_t *length, uint64_t offset,
                                                                       uint32_t elementIndex, const DDS_TypeCode *type,
                                                                       const DDS_TypeCode_Member *member,
                                                                       uint8_t allocate, void *userData);
QELXCdrAccessResult DDS_DynamicData2Interpreter_getExternalMemberValuePointer(void *base, uint32_t *length,
                                                                              uint64_t offset, uint32_t elementIndex,
                                                                              const DDS_TypeCode *type,
                                                                              const DDS_TypeCode_Member *member,
                                                                              uint8_t allocate, void *userData);
QELXCdrAccessResult DDS_DynamicData2Interpreter_getSequenceMemberValuePointer(void *base, uint32_t *length,
                                                                              uint64_t offset, uint32_t elementIndex,
                                                                              const DDS_TypeCode *type,
                                                                              const DDS_TypeCode_Member *member,
                                                                              uint8_t allocate, void *userData);

QELXCdrAccessResult DDS_DynamicData2Interpreter_setStringLength(uint8_t *status, void *base, uint32_t count,
                                                                uint64_t offset, const DDS_TypeCode *type,
                                                                const DDS_TypeCode_Member *member, uint8_t byReference,
                                                                uint8_t unbounded, void *userData);
QELXCdrAccessResult DDS_DynamicData2Interpreter_setWstringLength(uint8_t *status, void *base, uint32_t count,
                                                                 uint64_t offset, const DDS_TypeCode *type,
                                                                 const DDS_TypeCode_Member *member, uint8_t byReference,
                                                                 uint8_t unbounded, void *userData);
/* elementSize 0: the element TypeCode's value size. */
QELXCdrAccessResult DDS_DynamicData2Interpreter_setSequenceMemberElementCount(
    uint8_t *status, void *base, uint32_t count, uint64_t offset, const DDS_TypeCode *type,
    const DDS_TypeCode_Member *member, uint8_t byReference, uint8_t unbounded, void *userData, uint32_t elementSize);

void DDS_DynamicData2Interpreter_finalizeExternalMember(void *base, uint64_t offset, const DDS_TypeCode *type,
                                                        const DDS_TypeCode_Member *member, void *userData);
void DDS_DynamicData2Interpreter_finalizeSequenceMember(void *base, uint64_t offset, const DDS_TypeCode *type,
                                                        const DDS_TypeCode_Member *member, void *userData);

QELBool DDS_DynamicData2Interpreter_initializeSample(void *value, const DDS_TypeCode *type,
                                                     const int32_t *discriminatorPair, void *userData,
                                                     DDS_DynamicData2InterpreterTypePluginData *pluginData);
QELBool DDS_DynamicData2Interpreter_initializeUnion(void *value, const DDS_TypeCode *type,
                                                    const int32_t *discriminatorPair, void *userData,
                                                    DDS_DynamicData2InterpreterTypePluginData *pluginData);

/*
 * The hooks a union laid out here carries: only the initializer that the
 * deserializer calls after reading a discriminator, with the previous value.
 * The storage of the branches overlaps, so a new branch must be made ready
 * before its members are read over what the previous branch left there.
 */
extern QELCdrTypeHooks DDS_DynamicData2_g_unionHooks;

/* The shared records by class (constants, never freed). */
extern QELXCdrSampleAccessInfo DDS_DynamicData2_g_stringAccessInfo;
extern QELXCdrSampleAccessInfo DDS_DynamicData2_g_wstringAccessInfo;
/* Sequence records: index 0..4 for element sizes 1, 2, 4, 8, 16; 5 strings; 6 sequences; 7 from the element type. */
#define DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_STRING 5
#define DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_SEQUENCE 6
#define DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_FROM_TYPE 7
extern QELXCdrSampleAccessInfo DDS_DynamicData2_g_sequenceAccessInfo[8];
/* External primitive records for sizes 1, 2, 4, 8, 16. */
extern QELXCdrSampleAccessInfo DDS_DynamicData2_g_externalAccessInfo[5];

#endif
