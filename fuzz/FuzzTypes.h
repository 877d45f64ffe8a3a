#ifndef QEL_FUZZ_FUZZTYPES_H
#define QEL_FUZZ_FUZZTYPES_H

#include "dds/typecode/TypeCode.h"

/*
 * A topic type of every shape the sample readers meet, made with the TypeCode
 * operations: structure "Zoo" with optional members, a string (the key when
 * keyed), a bounded wide string, a mutable union, a final union of a double and
 * an enum, bounded sequences of shorts and of a nested structure, an array of
 * enums and a double. The top level and its nested structure take the given
 * extensibility; the caller deletes it with FuzzTypes_delete.
 */
DDS_TypeCode *FuzzTypes_zoo(DDS_ExtensibilityKind extensibility, bool keyed);
void FuzzTypes_delete(DDS_TypeCode *type);

#endif
