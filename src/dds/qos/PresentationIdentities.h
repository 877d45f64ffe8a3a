#ifndef QEL_DDS_QOS_PRESENTATIONIDENTITIES_H
#define QEL_DDS_QOS_PRESENTATIONIDENTITIES_H

#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/infrastructure/Sequence.h"
#include "osapi/Types.h"

/* Presentation-layer helpers over the identity records and sequences of the DDS infrastructure. */

/* Major, minor, release, revision, each by difference. */
int PRESProductVersion_compare(const PRESProductVersion *left, const PRESProductVersion *right);
/* A zero GUID with the sequence number {-1, 0xFFFFFFFF}. */
QELBool PRESSampleIdentity_isUnknown(const PRESSampleIdentity *self);

/* Every DDS sequence has this layout whatever its element type. */
typedef DDS_OctetSeq PRESDDSSequence;
/*
 * The address of element index of a DDS sequence of elementSize-byte
 * elements; an index not below the length logs "!assert index out of bounds"
 * and gives null.
 */
void *PRESDDSSequence_get(const PRESDDSSequence *self, DDS_Long index, DDS_Long elementSize);

#endif
