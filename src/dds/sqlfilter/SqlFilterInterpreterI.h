#ifndef QEL_DDS_SQLFILTER_SQLFILTERINTERPRETERI_H
#define QEL_DDS_SQLFILTER_SQLFILTERINTERPRETERI_H

#include "dds/sqlfilter/SqlFilterProgram.h"
#include "xcdr/ProgramSet.h"
#include "xcdr/SampleAccessInfo.h"
#include "xcdr/TypePlugin.h"

struct DDS_TypeCodeFactoryTypeCodeProgramsData;

/*
 * What the XCDR interpreter needs to deserialize straight into the filter
 * sample: an access info (block size, member offsets and skip flags,
 * accessors) and a type plug-in on every TypeCode below "__data". Blocks for
 * strings, sequences and members held by reference come from the type
 * support's buffer manager, the user parameter of every accessor; they are
 * never freed one by one.
 */

struct DDS_SqlTypeInterpreterTypePluginData {
    DDS_SqlTypePlugin *typeSupport;
    DDS_TypeCodeFactoryTypeCodeProgramsData *programSet; /* one reference, released with the plug-in */
    QELXCdrProgram *initializeProgram;                   /* may be null */
};

/* (sample, type, {old, new} discriminators or null, buffer manager, plug-in data) */
typedef QELBool (*DDS_SqlTypeInterpreterInitializeFunction)(void *sample, const DDS_TypeCode *type,
                                                            const int32_t *discriminatorPair, void *bufferManager,
                                                            DDS_SqlTypeInterpreterTypePluginData *data);

/* The TypeCode's plug-in slot points at the interpreter's record, the first field. */
struct DDS_SqlTypeInterpreterTypePlugin {
    QELXCdrTypePlugin interpreter;
    DDS_SqlTypeInterpreterInitializeFunction initializeSample;
    DDS_SqlTypeInterpreterTypePluginData *userData;
};

/* Generation choices of the filter's program sets: sample programs (initialize) or the deserialization set. */
QELXCdrProgramSetParameters DDS_SqlTypeInterpreter_programParameters(DDS_Boolean sampleProgramSet);

/* *slotSize: the node's slot in its owner. */
DDS_Boolean DDS_SqlTypeInterpreter_generateSampleAccessInfos(DDS_SqlTypePlugin *typeSupport,
                                                             DDS_SqlTypeSupport_DynamicType *node,
                                                             DDS_UnsignedLong start, DDS_UnsignedLong *slotSize);
/* *running advances past the member. */
DDS_Boolean DDS_SqlTypeInterpreter_generateMemberSampleAccessInfos(DDS_UnsignedLong memberIndex,
                                                                   DDS_SqlTypePlugin *typeSupport,
                                                                   DDS_SqlTypeSupport_DynamicType *owner,
                                                                   DDS_UnsignedLong ownerStart,
                                                                   DDS_UnsignedLong *running);
DDS_Boolean DDS_SqlTypeInterpreter_configureGeneralSampleAccessInfo(DDS_UnsignedLong memberCount, DDS_TypeCode *tc);
DDS_Boolean DDS_SqlTypeInterpreter_configureSequenceSampleAccessInfo(DDS_UnsignedLong elementSize,
                                                                     DDS_TypeCode *sequence);
DDS_Boolean DDS_SqlTypeInterpreter_generateTypePlugins(DDS_SqlTypePlugin *typeSupport,
                                                       DDS_SqlTypeSupport_DynamicType *node,
                                                       DDS_TypeCodeFactoryTypeCodeProgramsData *parentPrograms);
/* Keeps the set's reference when *kept comes back true; else the caller still holds it. */
DDS_Boolean DDS_SqlTypeInterpreter_initializeTypePlugin(DDS_TypeCode *tc, DDS_SqlTypePlugin *typeSupport,
                                                        DDS_TypeCodeFactoryTypeCodeProgramsData *programSet,
                                                        DDS_Boolean *kept);
void DDS_SqlTypeInterpreter_finalizeSampleAccessInfosAndPlugins(DDS_TypeCode *tc);
void DDS_SqlTypeInterpreter_finalizeMemberSampleAccessInfosAndPlugins(DDS_TypeCode *tc, DDS_UnsignedLong memberIndex);
void DDS_SqlTypeInterpreter_finalizeTypePlugin(DDS_TypeCode *tc);
void DDS_SqlTypeInterpreter_finalizeGeneralSampleAccessInfo(DDS_TypeCode *tc);

/* The filter's plug-in of a TypeCode, or null. */
DDS_SqlTypeInterpreterTypePlugin *DDS_SqlTypeInterpreter_getTypePlugin(const DDS_TypeCode *tc);
/* The private primitive copies and the built-in static TypeCodes: their records are never replaced. */
DDS_Boolean DDS_SqlTypeInterpreter_isBuiltinTypeCode(const DDS_TypeCode *tc);
/* Shared access info of a private primitive TypeCode of this size (1, 2, 4, 8, 16), or null. */
QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getPrimitiveAccessInfo(DDS_UnsignedLong size);
/* Shared access infos of strings, wide strings, and sequences by element size (1, 2, 4, 8, 16, else general). */
QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getStringAccessInfo(DDS_Boolean wide);
QELXCdrSampleAccessInfo *DDS_SqlTypeInterpreter_getSequenceAccessInfo(DDS_UnsignedLong elementSize);
/* One of the shared records above (never freed). */
DDS_Boolean DDS_SqlTypeInterpreter_isSharedAccessInfo(const QELXCdrSampleAccessInfo *info);

/* The accessors the interpreter calls; the user parameter is the REDABufferManager. */
QELXCdrAccessResult DDS_SqlTypeInterpreter_getMemberValuePointer(void *sample, uint32_t *length, uint64_t offset,
                                                                 uint32_t elementIndex, const DDS_TypeCode *type,
                                                                 const DDS_TypeCode_Member *member, uint8_t allocate,
                                                                 void *bufferManager);
void DDS_SqlTypeInterpreter_resetMemberValuePointer(void *sample, uint64_t offset, const DDS_TypeCode *type,
                                                    const DDS_TypeCode_Member *member, void *bufferManager);
QELXCdrAccessResult DDS_SqlTypeInterpreter_getSequenceBuffer(void *sample, uint32_t *length, uint64_t offset,
                                                             uint32_t elementIndex, const DDS_TypeCode *type,
                                                             const DDS_TypeCode_Member *member, uint8_t allocate,
                                                             void *bufferManager);
QELXCdrAccessResult DDS_SqlTypeInterpreter_setStringLength(uint8_t *failed, void *sample, uint32_t count,
                                                           uint64_t offset, const DDS_TypeCode *type,
                                                           const DDS_TypeCode_Member *member, uint8_t allocate,
                                                           uint8_t unbounded, void *bufferManager);
QELXCdrAccessResult DDS_SqlTypeInterpreter_setWstringLength(uint8_t *failed, void *sample, uint32_t count,
                                                            uint64_t offset, const DDS_TypeCode *type,
                                                            const DDS_TypeCode_Member *member, uint8_t allocate,
                                                            uint8_t unbounded, void *bufferManager);
/* elementSize 0: from the element TypeCode. */
QELXCdrAccessResult DDS_SqlTypeInterpreter_setSequenceMemberElementCount(uint8_t *failed, void *sample, uint32_t count,
                                                                         uint64_t offset, const DDS_TypeCode *type,
                                                                         const DDS_TypeCode_Member *member,
                                                                         uint8_t allocate, void *bufferManager,
                                                                         uint32_t elementSize);
QELBool DDS_SqlTypeInterpreter_initializeSample(void *sample, const DDS_TypeCode *type,
                                                const int32_t *discriminatorPair, void *bufferManager,
                                                DDS_SqlTypeInterpreterTypePluginData *data);
QELBool DDS_SqlTypeInterpreter_initializeUnion(void *sample, const DDS_TypeCode *type, const int32_t *discriminatorPair,
                                               void *bufferManager, DDS_SqlTypeInterpreterTypePluginData *data);

#endif
