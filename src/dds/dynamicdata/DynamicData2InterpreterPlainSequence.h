#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2INTERPRETERPLAINSEQUENCE_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2INTERPRETERPLAINSEQUENCE_H

#include "dds/infrastructure/Sequence.h"
#include "dds/typecode/TypeCode.h"
#include "xcdr/SampleAccessInfo.h"

/*
 * Accessors for the sequences of plain-language samples: a DDS sequence
 * record held in place, or through a plain pointer for members held by
 * reference. Every DDS_<Elem>Seq has the record of DDS_ShortSeq; elements are
 * sized from the element TypeCode.
 */
typedef DDS_ShortSeq DDS_Sequence;

QELXCdrAccessResult DDS_Sequence_get_member_value_pointer(void *base, uint32_t *length, uint64_t offset,
                                                          uint32_t elementIndex, const DDS_TypeCode *type,
                                                          const DDS_TypeCode_Member *member, uint8_t allocate,
                                                          void *userData);
/* allocate and trim come in the two flag arguments of the set slot. */
QELXCdrAccessResult DDS_Sequence_set_member_element_count(uint8_t *status, void *base, uint32_t count, uint64_t offset,
                                                          const DDS_TypeCode *type, const DDS_TypeCode_Member *member,
                                                          uint8_t allocate, uint8_t trim, void *userData);
/* A sequence (made when none) whose buffer holds count (trim) or bound elements, initialized; null on failure. */
DDS_Sequence *DDS_Sequence_create_or_trim_from_tc(DDS_Sequence *sequence, uint32_t bound, const DDS_TypeCode *element,
                                                  uint32_t count, DDS_Boolean trim);
DDS_Boolean DDS_Sequence_initialize_elements_from_tc(uint32_t count, DDS_Sequence *sequence,
                                                     const DDS_TypeCode *element);

/* The shared record of plain-language sequences (binding 1). */
extern QELXCdrSampleAccessInfo DDS_Sequence_g_accessInfo;

#endif
