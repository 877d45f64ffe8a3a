#include "cdr/TypeCode.h"

QELBool QELCdrTypeCodeMember_getLabelCount(const QELCdrTypeCodeMember *member, uint32_t *count)
{
    *count = member->labelCount;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getLabel(const QELCdrTypeCodeMember *member, uint32_t j, int32_t *label)
{
    if (member->labelCount == 1) {
        if (j != 0) {
            return QEL_FALSE;
        }
        *label = member->label;
        return QEL_TRUE;
    }
    if (member->labels == nullptr || j >= member->labelCount) {
        return QEL_FALSE;
    }
    *label = member->labels[j];
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getOrdinal(const QELCdrTypeCodeMember *member, int32_t *ordinal)
{
    *ordinal = member->ordinal;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_isPointer(const QELCdrTypeCodeMember *member, QELBool *isPointer)
{
    *isPointer = member->isPointer ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_isBitfield(const QELCdrTypeCodeMember *member, QELBool *isBitfield)
{
    *isBitfield = member->bits >= 0 ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getBits(const QELCdrTypeCodeMember *member, int16_t *bits)
{
    *bits = member->bits;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getVisibility(const QELCdrTypeCodeMember *member, int16_t *visibility)
{
    *visibility = member->visibility;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getFlags(const QELCdrTypeCodeMember *member, uint8_t *flags)
{
    *flags = member->flags;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_getRepresentationId(const QELCdrTypeCodeMember *member, uint32_t j, int32_t *id)
{
    if (member->representations != nullptr && member->representationCount > 1) {
        if (j >= member->representationCount) {
            return QEL_FALSE;
        }
        *id = member->representations[j].id;
        return QEL_TRUE;
    }
    if (j != 0) {
        return QEL_FALSE;
    }
    *id = member->id;
    return QEL_TRUE;
}

QELBool QELCdrTypeCodeMember_isKeyFlag(uint8_t flags)
{
    return (flags & QEL_CDR_TYPECODE_MEMBER_KEY) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCodeMember_isRequiredFlag(uint8_t flags)
{
    return (flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) ? QEL_TRUE : QEL_FALSE;
}
