#include "xcdr/MemberAccess.h"

namespace {

const QELXCdrSampleAccessInfo *infoOf(const DDS_TypeCode *type)
{
    return type != nullptr ? type->sampleAccessInfo : nullptr;
}

} // namespace

bool QELXCdrMemberAccess_isSlotFamily(const QELXCdrInstruction *in)
{
    switch (QELXCdrOpcode_getFamily(in->opcode)) {
    case QEL_XCDR_OPCODE_STRING:
    case QEL_XCDR_OPCODE_WSTRING:
    case QEL_XCDR_OPCODE_SEQUENCE:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_COMPLEX:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_WSTRING:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_STRING:
    case QEL_XCDR_OPCODE_SEQUENCE_OF_PRIMITIVE:
        return true;
    default:
        return false;
    }
}

char *QELXCdrMemberAccess_getAddress(const QELXCdrInstruction *in, void *sample, uint32_t offset, bool allocate,
                                     void *userParam)
{
    const QELXCdrSampleAccessInfo *info = infoOf(in->type);
    if (QELXCdrMemberAccess_isSlotFamily(in)) {
        if (in->storageKind == QEL_XCDR_STORAGE_OPTIONAL) {
            QELXCdrAccessResult r = info->getMember(sample, nullptr, offset, 0, in->type, in->member, 0, userParam);
            if ((r.value & 0xFFu) != 0 && !allocate)
                return nullptr;
        }
        return (char *)sample + offset;
    }
    QELXCdrAccessResult r =
        info->getMember(sample, nullptr, offset, 0, in->type, in->member, allocate ? 1 : 0, userParam);
    if (in->storageKind == QEL_XCDR_STORAGE_OPTIONAL && (r.value & 0xFFu) != 0)
        return nullptr;
    return (char *)r.address;
}

const void *QELXCdrMemberAccess_getText(const DDS_TypeCode *stringType, const DDS_TypeCode_Member *member,
                                        void *container, const char *slot, void *userParam)
{
    const QELXCdrSampleAccessInfo *info = infoOf(stringType);
    if (info != nullptr && info->getMember != nullptr) {
        uint32_t length = 0;
        QELXCdrAccessResult r = info->getMember(container, &length, (uint64_t)(slot - (const char *)container), 0,
                                                stringType, member, 0, userParam);
        return r.address;
    }
    return *(void *const *)slot;
}

uint32_t QELXCdrMemberAccess_textStride(const DDS_TypeCode *stringType)
{
    const QELXCdrSampleAccessInfo *info = infoOf(stringType);
    return (info != nullptr && info->getMember != nullptr && info->elementSizes[0] != 0) ? info->elementSizes[0]
                                                                                         : (uint32_t)sizeof(void *);
}
