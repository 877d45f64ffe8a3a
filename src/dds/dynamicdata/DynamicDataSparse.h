#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATASPARSE_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATASPARSE_H

#include "dds/dynamicdata/DynamicDataSkip.h"

/* Entry ids with a meaning of their own. */
#define DDS_DYNAMIC_DATA_SPARSE_END_ID 0u
#define DDS_DYNAMIC_DATA_SPARSE_FREE_ID 0xFFFFu

/*
 * Walks a sparse section from the current position to the entry with the id
 * (low 16 bits). Found: *position = offset of its id field from the buffer
 * start; with length, the length is read and the stream stands at the data,
 * else after the id. Not found: *position = the end marker's offset (or where
 * the walk ran out of bytes).
 */
DDS_Boolean DDS_DynamicDataStream_find_sparse_entry(DDS_DynamicDataStream *self, uint32_t memberId, uint16_t *length,
                                                    int32_t *position);
/* Entries up to the end marker, free ones included; the position is kept. */
uint32_t DDS_DynamicDataUtility_count_sparse_membersI(DDS_DynamicDataStream *self);
/* Moves past the whole section, end marker included. */
DDS_Boolean DDS_DynamicDataStream_skip_sparse_typeI(DDS_DynamicDataStream *self);
/* Largest id in the section, free entries excluded; 0 when none. The position is kept. */
uint32_t DDS_DynamicDataStream_max_sparse_member_idI(DDS_DynamicDataStream *self);
/* An entry header, 4-byte aligned: id then length. */
DDS_Boolean DDS_DynamicDataStream_write_sparse_header(DDS_DynamicDataStream *self, uint32_t memberId, uint16_t length);
/* Rewrites the length just before the current position (the stream stands at the entry's data). */
DDS_Boolean DDS_DynamicDataStream_rewrite_sparse_length(DDS_DynamicDataStream *self, uint16_t length);
/* Rewrites the whole header just before the current position. */
DDS_Boolean DDS_DynamicDataStream_rewrite_sparse_header(DDS_DynamicDataStream *self, uint32_t memberId,
                                                        uint16_t length);

/*
 * Makes the buffer's parameter section (opened after a plain one when
 * needed) hold an entry of at least size bytes, padded to 4, for the id:
 * the entry kept, shortened, moved into free space or appended at the end.
 * The stream is left over that section at the entry's data. False when a
 * third section would be needed, the size exceeds an entry's 65535 bytes or
 * the buffer cannot grow.
 */
DDS_Boolean DDS_DynamicDataStream_assert_sparse_member_space(DDS_DynamicDataStream *self, uint32_t memberId,
                                                             uint32_t size);
/*
 * Grows the current entry (the stream at its data, its length in
 * memberLength) to needed bytes padded to 4, moving what follows it; the
 * length field is rewritten for a sparse entry.
 */
DDS_Boolean DDS_DynamicDataStream_grow_current_entry(DDS_DynamicDataStream *self, uint32_t needed,
                                                     DDS_Boolean sparseEntry);

#endif
