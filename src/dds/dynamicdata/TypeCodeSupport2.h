#ifndef QEL_DDS_DYNAMICDATA_TYPECODESUPPORT2_H
#define QEL_DDS_DYNAMICDATA_TYPECODESUPPORT2_H

#include <stdint.h>

#include "dds/typecode/TypeCode.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypePlugin.h"

/*
 * The in-memory layout of dynamic-data samples. A sample is one pointer-free
 * block: members at fixed offsets, strings, optional members and sequence
 * buffers held as 32-bit references into the sample's REDAInlineMemory, so the
 * block can be copied or moved with its memory. Alignment never exceeds 4:
 * values are read and written with memcpy.
 */

/* The language binding of records made here. */
#define DDS_DYNAMIC_DATA2_BINDING QEL_XCDR_BINDING_DYNAMIC_DATA
/* A value held by reference occupies one inline-memory reference. */
#define DDS_DYNAMIC_DATA2_REFERENCE_SIZE 4u

/* A sequence value: four 32-bit words; buffer is a reference (0: none). */
struct DDS_DynamicData2SequenceMember {
    uint32_t maximum;
    uint32_t length;
    uint32_t elementSize;
    uint32_t buffer;
};

/* The programs the accessors run on a value of the type. */
struct DDS_DynamicData2InterpreterTypePluginData {
    QELXCdrProgram *initializeProgram;
    QELXCdrProgram *finalizeProgram;
};

/* (value, type, discriminator pair {old, new} or null, accessor user data, plug-in data) */
typedef QELBool (*DDS_DynamicData2InitializeSampleFunction)(void *value, const DDS_TypeCode *type,
                                                            const int32_t *discriminatorPair, void *userData,
                                                            DDS_DynamicData2InterpreterTypePluginData *pluginData);

/*
 * The type plug-in dynamic data hangs on each aggregated TypeCode of its
 * trees: the interpreter's record followed by the initialize-sample callback,
 * the plug-in data and the programs record they were taken from. The
 * TypeCode's plug-in slot points to the interpreter's record at its start.
 */
struct DDS_DynamicData2XCdrTypePlugin {
    QELXCdrTypePlugin interpreter;
    DDS_DynamicData2InitializeSampleFunction initializeSample;
    DDS_DynamicData2InterpreterTypePluginData *pluginData;
    QELXCdrInterpreterPrograms programs;
};

/* The dynamic-data plug-in of a TypeCode laid out here, or null. */
DDS_DynamicData2XCdrTypePlugin *DDS_TypeCodeSupport2_getTypePlugin(const DDS_TypeCode *tc);

/* In-memory size of a kind (0: computed from the TypeCode); 0 for kinds outside the table. */
uint32_t DDS_TypeCodeSupport2_getKindSize(DDS_TCKind kind);
/* The value size recorded in a TypeCode's access information, 0 without one. */
uint32_t DDS_TypeCodeSupport2_getValueSize(const DDS_TypeCode *tc);
/* Offset of member (or union entry) i of a laid-out TypeCode. */
uint32_t DDS_TypeCodeSupport2_getMemberOffset(const DDS_TypeCode *tc, uint32_t entry);

void DDS_TypeCodeSupport2_generateOffsets(DDS_TypeCode *tc, DDS_TCError *error);
void DDS_TypeCodeSupport2_generateContainerOffsets(DDS_TypeCode *tc, uint64_t *size, DDS_TCError *error);
void DDS_TypeCodeSupport2_getMemberSize(DDS_TypeCode *container, uint32_t memberIndex, uint64_t *size,
                                        DDS_TCError *error);
DDS_Boolean DDS_TypeCodeSupport2_sampleAccessInfoNew(DDS_TypeCode *tc, uint32_t entryCount);
DDS_Boolean DDS_TypeCodeSupport2_isMemberPointer(const DDS_TypeCode *container, uint32_t memberIndex,
                                                 DDS_TCError *error);
void DDS_TypeCodeSupport2_setSequenceAccessInfo(DDS_TCError *error, DDS_TypeCode *sequence, DDS_Boolean external);
void DDS_TypeCode_delete_sample_access_information(DDS_TypeCode *tc, DDS_TCError *error);
DDS_ReturnCode_t DDS_TypeCodeSupport2_initializeTypePlugin(DDS_TypeCode *tc, QELXCdrInterpreterPrograms *programSet);
DDS_Boolean DDS_TypeCodeSupport2_copyPrimitive(void *destination, const void *source, DDS_TCKind destinationKind,
                                               DDS_TCKind sourceKind);
const char *DDS_TypeCodeSupport2_kindToString(DDS_TCKind kind);

/* The shared primitive TypeCode of a kind (optional primitive members), or null. */
DDS_TypeCode *DDS_TypeCodeSupport2_getSharedPrimitiveTypeCode(DDS_TCKind kind);
/* Whether the record is one of the shared constants (never freed). */
DDS_Boolean DDS_TypeCodeSupport2_isSharedAccessInfo(const QELXCdrSampleAccessInfo *info);

#endif
