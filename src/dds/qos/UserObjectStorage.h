#ifndef QEL_DDS_QOS_USEROBJECTSTORAGE_H
#define QEL_DDS_QOS_USEROBJECTSTORAGE_H

#include "dds/infrastructure/Types.h"

/*
 * The storage an entity needs once the application reserves a user area
 * inside it: the entity's own record, then the user area at the first
 * offset that is a multiple of the user area's alignment.
 */

/* The entity kinds that can carry a user area, in the order of the user-object policy's settings. */
enum DDS_UserObjectEntityKind : DDS_Long {
    DDS_USER_OBJECT_PARTICIPANT = 0,
    DDS_USER_OBJECT_TOPIC,
    DDS_USER_OBJECT_CONTENT_FILTERED_TOPIC,
    DDS_USER_OBJECT_PUBLISHER,
    DDS_USER_OBJECT_DATA_WRITER,
    DDS_USER_OBJECT_SUBSCRIBER,
    DDS_USER_OBJECT_DATA_READER,
    DDS_USER_OBJECT_READ_CONDITION,
    DDS_USER_OBJECT_QUERY_CONDITION,
    DDS_USER_OBJECT_INDEX_CONDITION,
    DDS_USER_OBJECT_FLOW_CONTROLLER,
    DDS_USER_OBJECT_KIND_COUNT
};

struct DDS_UserObjectStorage {
    DDS_Long size;              /* -1 when the total does not fit in 32 bits or the kind is unknown */
    DDS_UnsignedLong alignment;
};

/* The smallest alignment of an entity kind's record; 0 for an unknown kind. */
DDS_UnsignedLong DDS_UserObjectStorage_get_minimum_alignmentI(DDS_UserObjectEntityKind kind);

/*
 * Size and alignment of an entity of the kind whose own record needs
 * recordSize bytes, with a user area of userSize bytes aligned on
 * userAlignment (an alignment of 0 places the area right after the record).
 */
DDS_UserObjectStorage DDS_UserObjectStorage_get_sizeI(DDS_UserObjectEntityKind kind, DDS_Long recordSize,
                                                      DDS_Long userSize, DDS_Long userAlignment);

#endif
