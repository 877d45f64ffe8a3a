#ifndef QEL_DDS_TYPECODE_TYPECODECREATEI_H
#define QEL_DDS_TYPECODE_TYPECODECREATEI_H

#include <initializer_list>

#include "dds/typecode/TypeCodeFactory.h"

/* What the create and initialize operations share; each logs under the caller's name. */

/* Checks the named arguments in order: the first null one is logged and gives error 3. */
bool DDS_TypeCodeCreate_checkI(const char *method, DDS_TCError *ex, std::initializer_list<const void *> values,
                               std::initializer_list<const char *> names);
/* The record emptied to a factory-owned one of the kind, without flags. */
void DDS_TypeCodeCreate_resetI(DDS_TypeCode *tc, DDS_TCKind kind);
/* A copy of text into *slot; error 4 and the message with what on failure. */
bool DDS_TypeCodeCreate_duplicateI(const char *method, char **slot, const char *text, const char *what,
                                   DDS_TCError *ex);
/*
 * A TypeCode argument into *slot: a static one by pointer, any other cloned
 * (copy) or moved. failure is the "!%s" text of a failed clone or move.
 */
bool DDS_TypeCodeCreate_takeTypeI(const char *method, DDS_TypeCodeFactory *self, DDS_TypeCode **slot,
                                  const DDS_TypeCode *argument, bool copy, const char *cloneFailure,
                                  const char *moveFailure, DDS_TCError *ex);
/* Fills the annotation record from the kind: error 5 on failure. */
bool DDS_TypeCodeCreate_annotationsI(const char *method, DDS_TypeCode *tc, DDS_TCError *ex);
/* Releases what an initialization had put into the record; always false. */
bool DDS_TypeCodeCreate_abandonI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc);
/* The create half: a new record of the kind, or null with error 4. */
DDS_TypeCode *DDS_TypeCodeCreate_newRecordI(const char *method, DDS_TCKind kind, DDS_TCError *ex);
/* Deletes a record whose initialization failed; null. */
DDS_TypeCode *DDS_TypeCodeCreate_discardI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc);

#endif
