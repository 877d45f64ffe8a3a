#ifndef QEL_XCDR_MEMBERACCESS_H
#define QEL_XCDR_MEMBERACCESS_H

#include <stdint.h>

#include "xcdr/Program.h"
#include "xcdr/SampleAccessInfo.h"

/*
 * How the interpreter reaches strings and sequences of a binding that keeps
 * them behind access callbacks (dynamic data keeps 32-bit references into its
 * own memory, never addresses).
 *
 * For string and sequence instructions the member address is always the
 * member's slot in the sample; the binding's callbacks are asked for the value
 * by the slot's offset. A get answer without an address is "no value": an
 * empty text or an empty sequence, never a failure. Only for an optional
 * member does its nonzero status byte mean the member is absent.
 */

/*
 * The by-reference flag a member-preparation callback is given: an optional member with an in-memory size is held
 * behind a reference, which the callback makes when the member was received.
 */
inline uint8_t QELXCdrMemberAccess_byReference(const QELXCdrInstruction *in)
{
    return in->storageKind == QEL_XCDR_STORAGE_OPTIONAL && in->memoryElementSize != 0 ? 1 : 0;
}

/* String, wide string and sequence instructions: the member address is the slot even with an accessor. */
bool QELXCdrMemberAccess_isSlotFamily(const QELXCdrInstruction *in);

/*
 * The member address of an instruction reached through its type's get
 * callback: the slot for string and sequence families (null when an optional
 * one is absent), else the callback's address (null when absent).
 */
char *QELXCdrMemberAccess_getAddress(const QELXCdrInstruction *in, void *sample, uint32_t offset, bool allocate,
                                     void *userParam);

/* A string's text: the string type's get callback when it has one, else the pointer in the slot. Null: no text. */
const void *QELXCdrMemberAccess_getText(const DDS_TypeCode *stringType, const DDS_TypeCode_Member *member,
                                        void *container, const char *slot, void *userParam);

/* Distance between string elements of a sequence: the string type's size when it has access info. */
uint32_t QELXCdrMemberAccess_textStride(const DDS_TypeCode *stringType);

#endif
