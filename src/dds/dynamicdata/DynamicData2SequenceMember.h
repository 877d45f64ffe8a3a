#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2SEQUENCEMEMBER_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2SEQUENCEMEMBER_H

#include "dds/dynamicdata/TypeCodeSupport2.h"

struct REDAInlineMemory;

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

#endif
