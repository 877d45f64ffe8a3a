#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATAFRONT_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATAFRONT_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
/* DDS_DynamicData_is_first_generation_enabled: answered where the QoS checks ask it too. */
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCode.h"

struct DDS_DynamicData2;
struct QELCdrStream;
struct DDS_DynamicDataOptionalMemberTree;
struct DDS_DynamicDataOptionalNode;

/*
 * The sample object of a type known only by its TypeCode. With the selector
 * at its shipped setting every operation forwards to the second-generation
 * object it holds and the first-generation fields stay as the allocator left
 * them; at the other setting the sample is kept serialized in _buffer.
 */

/* Position cache of the first generation. */
struct DDS_DynamicDataCache {
    int32_t memberCount; /* -1 or 0: not yet counted */
    uint32_t walkerWord;
    uint32_t positionCount;
    uint32_t capacity;
    DDS_Long *positions;
};

struct DDS_DynamicData {
    DDS_TypeCode *_type;
    uint8_t _ownsType;
    uint8_t _hasBoundMember;
    DDS_Long _boundMemberId;
    DDS_DynamicData *_boundTo;
    DDS_DynamicDataBuffer _buffer;
    DDS_DynamicDataCache _cache;
    DDS_DynamicDataOptionalMemberTree *_optionalMemberTree;
    DDS_DynamicDataOptionalNode *_optionalMemberNode;
    DDS_DynamicData2 *_dynamicData2;
};

DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                          const DDS_DynamicDataProperty *property, DDS_Boolean cloneType);
DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                       const DDS_DynamicDataProperty *property);
void DDS_DynamicData_finalize(DDS_DynamicData *self);
DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, const DDS_DynamicData *source);
DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self);
DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self);
DDS_UnsignedLong DDS_DynamicData_get_member_count(const DDS_DynamicData *self);
DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value);

/* First-generation stream operations: unsupported in the second generation. */
DDS_ReturnCode_t DDS_DynamicData_to_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData_to_key_stream(DDS_DynamicData *self, QELCdrStream *stream);
DDS_ReturnCode_t DDS_DynamicData_from_key_stream(DDS_DynamicData *self, QELCdrStream *stream);

/* First-generation services of the type plug-in: no selector test. */
DDS_UnsignedLong DDS_DynamicData_get_serialized_size(DDS_DynamicData *self, DDS_UnsignedLong encapsulationKind,
                                                     DDS_Boolean withHeaders);
DDS_UnsignedLong DDS_DynamicData_get_serialized_size_with_alignI(DDS_DynamicData *self,
                                                                 DDS_UnsignedLong encapsulationKind,
                                                                 DDS_Boolean withEncapsulation,
                                                                 DDS_Long currentAlignment, DDS_Boolean withHeaders);
DDS_Boolean DDS_DynamicData_add_required_membersI(DDS_DynamicData *self, DDS_Boolean keyOnly);
DDS_Boolean DDS_DynamicData_is_plain_layoutI(DDS_DynamicData *self);
DDS_Long DDS_DynamicData_get_encapsulation_kindI(const DDS_DynamicData *self);
void DDS_DynamicData_reset_to_plainI(DDS_DynamicData *self, DDS_Long encapsulationId);
DDS_ReturnCode_t DDS_DynamicData_initialize_from_bufferI(DDS_DynamicData *self, const void *bytes,
                                                         DDS_UnsignedLong length, DDS_Long alignment,
                                                         DDS_Long encapsulationId, DDS_Long format);
DDS_ReturnCode_t DDS_DynamicData_set_buffer_ex(DDS_DynamicData *self, void *storage, DDS_UnsignedLong capacity,
                                               DDS_Boolean owned, DDS_Boolean holdsSample);
DDS_Boolean DDS_DynamicData_create_optional_member_tree(DDS_DynamicData *self);
/* The first generation's check of a type as a sample's top-level type, its messages in the operation's name. */
DDS_Boolean DDS_DynamicData_check_top_level_typeI(const DDS_TypeCode *type, const char *operation);

/* The first generation's position cache: room for one entry per member of the type. */
DDS_Boolean DDS_DynamicDataCache_ensure_length(DDS_DynamicDataCache *cache, const DDS_TypeCode *type);

#endif
