#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2SEQUENCEMEMBER_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2SEQUENCEMEMBER_H

#include "dds/dynamicdata/TypeCodeSupport2.h"

struct REDAInlineMemory;
struct DDS_DynamicData2;
struct DDS_DynamicData2MemberValue;

/*
 * Grows a sequence value's buffer to newMaximum elements (keeping its
 * elements) and sets its length. The old buffer stays until the new one is
 * filled and initialized: on any failure the sequence is unchanged. With
 * initialize, elements from the old length on are initialized by program.
 * 0 on success, 1 on a bad request or a failed initialization, 5 when no
 * block could be reserved.
 */
DDS_ReturnCode_t DDS_DynamicData2SequenceMember_ensureLength(DDS_DynamicData2SequenceMember *sequence,
                                                             const DDS_TypeCode *sequenceType,
                                                             const QELXCdrProgram *program, REDAInlineMemory **memory,
                                                             uint32_t newLength, uint32_t newMaximum,
                                                             DDS_Boolean initialize);

/* Address of element index in the object's memory, or null (out of range: logged; no buffer: logged). */
void *DDS_DynamicData2SequenceMember_getReference(const DDS_DynamicData2SequenceMember *sequence,
                                                  const DDS_DynamicData2 *self, int64_t index);
uint32_t DDS_DynamicData2SequenceMember_getLength(const DDS_DynamicData2SequenceMember *sequence);
uint32_t DDS_DynamicData2SequenceMember_getMaximum(const DDS_DynamicData2SequenceMember *sequence);
/* The element buffer resolved in memory; null without one. */
void *DDS_DynamicData2SequenceMember_getBuffer(const DDS_DynamicData2SequenceMember *sequence,
                                               const REDAInlineMemory *memory);
void DDS_DynamicData2SequenceMember_setMaximum(DDS_DynamicData2SequenceMember *sequence, uint32_t maximum);
void DDS_DynamicData2SequenceMember_setElementSize(DDS_DynamicData2SequenceMember *sequence, uint32_t elementSize);
/* Element size x the value's capacity bytes from the caller's value into the buffer. */
DDS_Boolean DDS_DynamicData2SequenceMember_copyElementsIn(DDS_DynamicData2SequenceMember *sequence,
                                                          const REDAInlineMemory *memory,
                                                          const DDS_DynamicData2MemberValue *value);
/* Element size x the value's length bytes from the buffer into the caller's value. */
DDS_Boolean DDS_DynamicData2SequenceMember_copyElementsOut(const DDS_DynamicData2SequenceMember *sequence,
                                                           const REDAInlineMemory *memory,
                                                           DDS_DynamicData2MemberValue *value);

#endif
