#ifndef QEL_XCDR_SAMPLEACCESSINFO_H
#define QEL_XCDR_SAMPLEACCESSINFO_H

#include <stdint.h>

#include "cdr/TypeCodeRecord.h"

/*
 * How a language binding lays a type out in memory; dynamic data and the SQL
 * filter's samples fill these records and the interpreter only reads them.
 * The callbacks hand addresses back in a result record: in a 64-bit process
 * an address does not fit the high half of a 64-bit word.
 */

#define QEL_XCDR_BINDING_DYNAMIC_DATA 7u
#define QEL_XCDR_BINDING_SQL_FILTER 8u
/* Flat data: member offsets and type sizes depend on the sample address modulo 4. */
#define QEL_XCDR_BINDING_FLAT_DATA_BIT 0x10u

struct QELXCdrMemberAccessInfo {
    uint32_t offsets[4]; /* per sample address modulo 4 */
    uint8_t notInSample; /* the sample does not hold this member */
};

struct QELXCdrAccessResult {
    void *address;  /* the member's data, a sequence buffer, a string's characters or a prepared buffer */
    uint32_t value; /* low word: 0 when an optional member is present */
};

/* container, out length or null, offset, element index, type, member, by reference, user parameter. */
typedef QELXCdrAccessResult (*QELXCdrGetMemberFunction)(void *container, uint32_t *length, uint64_t offset,
                                                        uint32_t elementIndex, const DDS_TypeCode *type,
                                                        const DDS_TypeCode_Member *member, uint8_t byReference,
                                                        void *userParameter);
/* out error, container, received count, offset, type, member, by reference, unbounded, user parameter. */
typedef QELXCdrAccessResult (*QELXCdrPrepareMemberFunction)(uint8_t *error, void *container, uint32_t count,
                                                            uint64_t offset, const DDS_TypeCode *type,
                                                            const DDS_TypeCode_Member *member, uint8_t byReference,
                                                            uint8_t unbounded, void *userParameter);
/* container, offset, element index, preparation result, value, type, member, 0, user parameter. */
typedef uint8_t (*QELXCdrStoreElementFunction)(void *container, uint64_t offset, uint32_t elementIndex,
                                               uint32_t preparation, const void *value, const DDS_TypeCode *type,
                                               const DDS_TypeCode_Member *member, uint32_t reserved,
                                               void *userParameter);
typedef void (*QELXCdrReleaseMemberFunction)(void *container, uint64_t offset, const DDS_TypeCode *type,
                                             const DDS_TypeCode_Member *member, void *userParameter);

struct QELXCdrSampleAccessInfo {
    uint8_t languageBinding;      /* 7 dynamic data, 8 SQL filter; bit 4 flat data */
    uint32_t elementSizes[4];     /* one element's stride per address residue; 0xFFFFFFFF too large */
    uint8_t getMemberPointerOnly; /* the member-access callback serves only members held by pointer */
    QELXCdrGetMemberFunction getMember;
    QELXCdrPrepareMemberFunction prepareMember;
    QELXCdrStoreElementFunction storeElement;
    QELXCdrReleaseMemberFunction releaseMember;
    QELXCdrMemberAccessInfo *memberAccessInfos; /* unions: entry 0 is the discriminator */
};

#endif
