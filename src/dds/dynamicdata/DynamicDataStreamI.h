#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATASTREAMI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATASTREAMI_H

#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataStream.h"

/* Helpers shared by the first-generation stream operations. */

/* Logs a TypeCode error with the query that failed; true when there was one. */
inline bool DDS_DynamicData1_tcFailed(DDS_TCError ex, const char *question)
{
    if (ex == DDS_TC_ERROR_NONE) {
        return false;
    }
    QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA, QEL_LOG_LEVEL_ERROR,
               DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, question);
    return true;
}

inline uint32_t DDS_DynamicData1_pad4(uint32_t n)
{
    return (uint32_t)(((uint64_t)n + 3u) & ~(uint64_t)3u);
}

/* Kind with aliases followed, *tc moved to the resolved type; DDS_TK_NULL on error (logged). */
DDS_TCKind DDS_DynamicData1_resolve(const DDS_TypeCode **tc);
/* The member a discriminator value selects: the labelled one, else the default; -1 when none. */
DDS_Long DDS_DynamicData1_selected_member(const DDS_TypeCode *tc, DDS_Long discriminator, bool *failed);
/* Stored size and alignment of a primitive kind or enum; false for other kinds. */
bool DDS_DynamicData1_primitive_layout(DDS_TCKind kind, uint32_t *size, int32_t *alignment);

/*
 * The walker's stream opened for writing after the end of the buffer's
 * current section, over all the room the storage has; the section's end
 * follows the position with DDS_DynamicData1_close_append.
 */
void DDS_DynamicData1_open_append(DDS_DynamicDataStream *self);
void DDS_DynamicData1_close_append(DDS_DynamicDataStream *self);

#endif
