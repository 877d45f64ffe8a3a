#ifndef QEL_DDS_SQLFILTER_SQLFILTERLAYOUTI_H
#define QEL_DDS_SQLFILTER_SQLFILTERLAYOUTI_H

#include <stdint.h>

#include "dds/sqlfilter/SqlFilterSampleI.h"

struct QELCdrStream;
struct REDABufferManager;

/*
 * The plug-in tree of a filter sample: one plug-in per type node fixing the
 * node's in-memory size, every member's offset, the union defaults and the
 * per-kind operations of the plug-in deserialization path.
 *
 * Layout rules (every layout computation of the filter follows them):
 * offsets grow from 0 for the top node and inside every block of a member
 * held by reference; a member starts at the running offset aligned to its
 * alignment; a member held by reference takes one pointer in its owner (an
 * array held by reference stays in place and holds pointers to its
 * elements); a sequence takes one DDS sequence record; a struct or value
 * type lays out its base's members first and ends aligned to its own
 * alignment; a union puts its discriminator at 0, then every member in turn
 * (members do not overlap) and ends aligned to the larger of its own and
 * its discriminator's alignment.
 */
struct DDS_SqlTypeSupport_DynamicTypePlugin;

/* When byReference is set, the slot at sample + offset holds the address of the value's block. */
typedef DDS_Boolean (*DDS_SqlTypeSupport_DeserializeFunction)(DDS_SqlTypeSupport_DynamicTypePlugin *plugin,
                                                              QELCdrStream *stream, void *sample,
                                                              DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                              DDS_Boolean skip);
typedef DDS_Boolean (*DDS_SqlTypeSupport_InitializeFunction)(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                             DDS_UnsignedLong offset, DDS_Boolean byReference,
                                                             DDS_Boolean skip);
typedef void (*DDS_SqlTypeSupport_FreeFunction)(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                                DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip);

/* One row of the per-kind operation table. */
struct DDS_SqlTypeSupport_KindOperations {
    DDS_SqlTypeSupport_DeserializeFunction deserialize;
    DDS_SqlTypeSupport_FreeFunction free;
    DDS_SqlTypeSupport_InitializeFunction initialize;
};
/* The row of a kind; false for kinds a filter sample cannot hold. */
DDS_Boolean DDS_SqlTypeSupport_getKindOperations(DDS_TCKind kind, DDS_SqlTypeSupport_KindOperations *operations);

/* Count, bound or ordinal for most kinds; the element or aliased plug-in for arrays and aliases. */
union DDS_SqlTypeSupport_PluginParameter {
    DDS_Long value;
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin;
};
/* Element plug-in of a sequence, discriminator plug-in of a union, element count of an array. */
union DDS_SqlTypeSupport_PluginSecondParameter {
    DDS_UnsignedLong count;
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin;
};

struct DDS_SqlTypeSupport_DynamicTypeMemberPlugin {
    DDS_Long memberId;
    DDS_SqlTypeSupport_DynamicTypePlugin *typePlugin; /* owned */
    DDS_UnsignedLong offset;                          /* from the owner's own part; for a union from its start */
    DDS_Boolean isPointer;
    DDS_Boolean isOptional;
    DDS_Boolean skip; /* the expression does not use the member */
    /* Union: the label, or the label count when there are several; sparse: low 16 bits of the id. */
    DDS_UnsignedLong label;
    DDS_UnsignedLong *labels; /* several labels of a union member; owned */
};

struct DDS_SqlTypeSupport_DynamicTypePlugin {
    DDS_SqlTypeSupport_DeserializeFunction deserialize;
    DDS_SqlTypeSupport_FreeFunction free;
    DDS_SqlTypeSupport_InitializeFunction initialize;
    DDS_UnsignedLong size;
    DDS_SqlTypeSupport_PluginParameter parameter;
    DDS_SqlTypeSupport_PluginSecondParameter secondParameter;
    DDS_Long defaultIndex;
    DDS_LongLong defaultDiscriminator;
    DDS_Long selectedMember;
    DDS_SqlTypeSupport_DynamicTypePlugin *parent; /* owned */
    DDS_Boolean isPointer;
    DDS_TCKind kind;
    DDS_ExtensibilityKind extensibility;
    REDABufferManager *bufferManager;
    DDS_SqlTypeSupport_DynamicTypeMemberPlugin **members; /* parameter.value of them */
};

/* Largest out-of-line bound; also the cap of the filter's sample buffer. */
#define DDS_SQLFILTER_MAX_EXTRA_SIZE 2147482623u

DDS_SqlTypeSupport_DynamicTypePlugin *DDS_SqlTypeSupport_create_dynamic_plugin(DDS_SqlTypeSupport_DynamicType *type,
                                                                               REDABufferManager *bufferManager);
/* The running offset is back at its entry value on return. */
DDS_SqlTypeSupport_DynamicTypePlugin *DDS_SqlTypeSupport_DynamicType_create_plugin(DDS_SqlTypeSupport_DynamicType *type,
                                                                                   DDS_UnsignedLong *runningOffset,
                                                                                   REDABufferManager *bufferManager);
/* Advances the running offset past the member. */
DDS_SqlTypeSupport_DynamicTypeMemberPlugin *
DDS_SqlTypeSupport_DynamicType_create_plugin_member(DDS_SqlTypeSupport_DynamicTypeMember *member,
                                                    DDS_UnsignedLong ownerStart, DDS_UnsignedLong *runningOffset,
                                                    REDABufferManager *bufferManager);
DDS_Boolean DDS_SqlTypeSupport_setDefaultDiscriminator(DDS_SqlTypeSupport_DynamicType *type,
                                                       DDS_SqlTypeSupport_DynamicTypePlugin *unionPlugin,
                                                       DDS_SqlTypeSupport_DynamicTypePlugin *discriminatorPlugin);
DDS_UnsignedLongLong
DDS_SqlTypeSupport_DynamicType_get_max_extra_size(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin,
                                                  DDS_Boolean byReference);
void DDS_SqlTypeSupport_delete_dynamic_plugin(DDS_SqlTypeSupport_DynamicTypePlugin *plugin);

#endif
