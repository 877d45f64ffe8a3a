#ifndef QEL_DDS_TYPECODE_TYPECODEI_H
#define QEL_DDS_TYPECODE_TYPECODEI_H

#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCode.h"

/* What the sources of this folder share: error reporting and the kind sets of the accessors. */

inline void DDS_TypeCode_setErrorI(DDS_TCError *ex, DDS_TCError value)
{
    if (ex != nullptr) {
        *ex = value;
    }
}

inline bool DDS_TCKind_isAggregatedI(DDS_TCKind k)
{
    return k == DDS_TK_STRUCT || k == DDS_TK_UNION || k == DDS_TK_VALUE || k == DDS_TK_SPARSE;
}
inline bool DDS_TCKind_hasMembersI(DDS_TCKind k)
{
    return DDS_TCKind_isAggregatedI(k) || k == DDS_TK_ENUM;
}
inline bool DDS_TCKind_isNamedI(DDS_TCKind k)
{
    return DDS_TCKind_hasMembersI(k) || k == DDS_TK_ALIAS;
}
inline bool DDS_TCKind_hasBaseI(DDS_TCKind k)
{
    return k == DDS_TK_STRUCT || k == DDS_TK_VALUE || k == DDS_TK_SPARSE;
}
inline bool DDS_TCKind_isBoundedI(DDS_TCKind k)
{
    return k == DDS_TK_STRING || k == DDS_TK_SEQUENCE || k == DDS_TK_ARRAY || k == DDS_TK_WSTRING || k == DDS_TK_RAW ||
           k == DDS_TK_RAW_KEYED;
}
inline bool DDS_TCKind_hasContentI(DDS_TCKind k)
{
    return k == DDS_TK_SEQUENCE || k == DDS_TK_ARRAY || k == DDS_TK_ALIAS;
}

/*
 * The common entry of an accessor: error 0, then 3 for a null TypeCode, 5
 * when the kind cannot be read, 6 when accepts (may be null: any kind)
 * refuses it. True with the kind when the accessor may go on.
 */
bool DDS_TypeCode_enterI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_TCKind *kind, DDS_TCError *ex);
/* As above, then member i must be below the member count (7; 5 when the count cannot be read). */
bool DDS_TypeCode_enterMemberI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_UnsignedLong i,
                               DDS_TCKind *kind, DDS_TCError *ex);
/* Writable access to a field of the plain form: 8 for a serialized TypeCode. */
bool DDS_TypeCode_enterPlainI(const DDS_TypeCode *tc, bool (*accepts)(DDS_TCKind), DDS_TCKind *kind, DDS_TCError *ex);
/* Representations a member really has: a stored count of 0 or 1 is one. */
DDS_UnsignedLong DDS_TypeCode_effectiveRepresentationCountI(const DDS_TypeCode *tc, DDS_TCKind kind, DDS_UnsignedLong i,
                                                            DDS_TCError *ex);
/*
 * The factory operations without the factory argument, which they do not
 * use: what other operations of this folder call where no factory is at hand.
 */
DDS_TypeCode *DDS_TypeCode_cloneI(const DDS_TypeCode *tc, DDS_TCError *ex);
void DDS_TypeCode_deleteI(DDS_TypeCode *tc, DDS_TCError *ex);
void DDS_TypeCode_finalizeI(DDS_TypeCode *tc, DDS_TCError *ex);
bool DDS_TypeCode_copyI(DDS_TypeCode *result, const DDS_TypeCode *tcIn, DDS_TCError *ex);
void DDS_TypeCode_cloneNoMemI(const DDS_TypeCode *tcIn, DDS_Boolean allocate, DDS_TypeCode **tcOut,
                              DDS_UnsignedLong bufferSize, DDS_TCError *ex);

#endif
