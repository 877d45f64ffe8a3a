#include "cdr/TypeCodeI.h"

namespace {

/* Follows aliases to the type they stand for. */
const QELCdrTypeCode *resolveAlias(const QELCdrTypeCode *tc, DDS_TCKind *kind)
{
    for (int depth = 0; tc != nullptr && depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        if (!QELCdrTypeCode_getKind(tc, kind)) {
            return nullptr;
        }
        if (*kind != DDS_TK_ALIAS) {
            return tc;
        }
        tc = QELCdrTypeCode_getContentType(tc);
    }
    return nullptr;
}

bool hasKeys(const QELCdrTypeCode *tc, QELBool *hasKey, int depth)
{
    *hasKey = QEL_FALSE;
    DDS_TCKind kind = 0;
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH || (tc = resolveAlias(tc, &kind)) == nullptr) {
        return false;
    }
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        const QELCdrTypeCode *base = QELCdrTypeCode_getConcreteBaseType(tc);
        DDS_TCKind baseKind = 0;
        if (base == nullptr || !QELCdrTypeCode_getKind(base, &baseKind)) {
            return false;
        }
        if (baseKind != DDS_TK_NULL) {
            if (!hasKeys(base, hasKey, depth + 1)) {
                return false;
            }
            if (*hasKey) {
                return true;
            }
        }
    }
    if (!QELCdrTypeCode_hasMembers((uint32_t)kind)) {
        return true;
    }
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        QELBool isKey = 0;
        if (!QELCdrTypeCode_isMemberKey(tc, i, &isKey)) {
            return false;
        }
        if (isKey) {
            *hasKey = QEL_TRUE;
            return true;
        }
    }
    return true;
}

bool labelUsed(const QELCdrTypeCode *unionType, uint32_t memberCount, int32_t value, bool *used)
{
    *used = false;
    for (uint32_t i = 0; i < memberCount; ++i) {
        uint32_t labelCount = 0;
        if (!QELCdrTypeCode_getMemberLabelCount(unionType, i, &labelCount)) {
            return false;
        }
        for (uint32_t j = 0; j < labelCount; ++j) {
            int32_t label = 0;
            if (!QELCdrTypeCode_getMemberLabel(unionType, i, j, &label)) {
                return false;
            }
            if (label == value) {
                *used = true;
                return true;
            }
        }
    }
    return true;
}

bool compatible(const QELCdrTypeCode *tc, QELBool *out, int depth);

bool membersCompatible(const QELCdrTypeCode *tc, DDS_TCKind kind, int64_t previous, QELBool *out, int depth)
{
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!QELCdrTypeCode_getMemberId(tc, i, 0, &id)) {
            return false;
        }
        if ((int64_t)id > previous + 1) {
            return true;
        }
        previous = id;
        if (kind != DDS_TK_UNION) {
            QELBool required = 0;
            if (!QELCdrTypeCode_isMemberRequired(tc, i, &required)) {
                return false;
            }
            if (!required) {
                return true;
            }
        }
        QELBool memberCompatible = 0;
        if (!compatible(QELCdrTypeCode_getMemberType(tc, i), &memberCompatible, depth + 1)) {
            return false;
        }
        if (!memberCompatible) {
            return true;
        }
    }
    *out = QEL_TRUE;
    return true;
}

bool compatible(const QELCdrTypeCode *tc, QELBool *out, int depth)
{
    *out = QEL_FALSE;
    DDS_TCKind kind = 0;
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH || !QELCdrTypeCode_getKind(tc, &kind)) {
        return false;
    }
    switch (kind) {
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        return compatible(QELCdrTypeCode_getContentType(tc), out, depth + 1);
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE: {
        int32_t extensibility = 0;
        if (!QELCdrTypeCode_getExtensibilityKind(tc, &extensibility)) {
            return false;
        }
        if (extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE) {
            return true;
        }
        int64_t previous = kind == DDS_TK_UNION ? 0 : -1;
        if (kind == DDS_TK_VALUE) {
            DDS_TCKind baseKind = 0;
            const QELCdrTypeCode *base = resolveAlias(QELCdrTypeCode_getConcreteBaseType(tc), &baseKind);
            if (base == nullptr) {
                return false;
            }
            if (baseKind != DDS_TK_NULL) {
                QELBool baseCompatible = 0;
                uint32_t baseCount = 0;
                if (!compatible(base, &baseCompatible, depth + 1) || !QELCdrTypeCode_getMemberCount(base, &baseCount)) {
                    return false;
                }
                if (!baseCompatible) {
                    return true;
                }
                if (baseCount > 0) {
                    int32_t lastId = 0;
                    if (!QELCdrTypeCode_getMemberId(base, baseCount - 1, 0, &lastId)) {
                        return false;
                    }
                    previous = lastId;
                }
            }
        }
        return membersCompatible(tc, kind, previous, out, depth);
    }
    default:
        *out = QEL_TRUE;
        return true;
    }
}

} // namespace

QELBool QELCdrTypeCode_hasKeyMembers(const QELCdrTypeCode *typeCode, QELBool *hasKey)
{
    return hasKeys(typeCode, hasKey, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_getUnionDefaultDiscriminator(const QELCdrTypeCode *unionType, QELCdrTypeCode **memberType,
                                                    int32_t *discriminator, int32_t *memberId)
{
    uint32_t count = 0;
    int32_t defaultIndex = -1;
    DDS_TCKind discriminatorKind = 0;
    const QELCdrTypeCode *discriminatorType =
        resolveAlias(QELCdrTypeCode_getDiscriminatorType(unionType), &discriminatorKind);
    if (discriminatorType == nullptr || !QELCdrTypeCode_getMemberCount(unionType, &count) || count == 0 ||
        !QELCdrTypeCode_getDefaultIndex(unionType, &defaultIndex)) {
        return QEL_FALSE;
    }
    bool found = false;
    int32_t value = 0;
    uint32_t member = 0;
    if (defaultIndex >= 0) {
        if ((uint32_t)defaultIndex >= count) {
            return QEL_FALSE;
        }
        member = (uint32_t)defaultIndex;
        if (discriminatorKind == DDS_TK_ENUM) {
            uint32_t enumerators = 0;
            if (!QELCdrTypeCode_getMemberCount(discriminatorType, &enumerators)) {
                return QEL_FALSE;
            }
            for (uint32_t e = 0; e < enumerators && !found; ++e) {
                int32_t ordinal = 0;
                bool used = false;
                if (!QELCdrTypeCode_getMemberOrdinal(discriminatorType, e, &ordinal) ||
                    !labelUsed(unionType, count, ordinal, &used)) {
                    return QEL_FALSE;
                }
                if (!used) {
                    value = ordinal;
                    found = true;
                }
            }
        } else {
            /* Among n labels some value in 0..n is free. */
            for (int64_t candidate = 0; !found && candidate <= 0x7FFFFFFF; ++candidate) {
                bool used = false;
                if (!labelUsed(unionType, count, (int32_t)candidate, &used)) {
                    return QEL_FALSE;
                }
                if (!used) {
                    value = (int32_t)candidate;
                    found = true;
                }
            }
        }
    }
    if (!found) {
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t labelCount = 0;
            if (!QELCdrTypeCode_getMemberLabelCount(unionType, i, &labelCount)) {
                return QEL_FALSE;
            }
            for (uint32_t j = 0; j < labelCount; ++j) {
                int32_t label = 0;
                if (!QELCdrTypeCode_getMemberLabel(unionType, i, j, &label)) {
                    return QEL_FALSE;
                }
                if (!any || label < value) {
                    value = label;
                    member = i;
                    any = true;
                }
            }
        }
        if (!any) {
            return QEL_FALSE;
        }
    }
    int32_t id = 0;
    QELCdrTypeCode *type = QELCdrTypeCode_getMemberType(unionType, member);
    if (type == nullptr || !QELCdrTypeCode_getMemberId(unionType, member, 0, &id)) {
        return QEL_FALSE;
    }
    *discriminator = value;
    if (memberType != nullptr) {
        *memberType = type;
    }
    if (memberId != nullptr) {
        *memberId = id;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isPlainCdrCompatible(const QELCdrTypeCode *typeCode, QELBool *isCompatible)
{
    return compatible(typeCode, isCompatible, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TCKind memberTypeKind, int32_t memberId)
{
    if (memberId > 0x3F00) {
        return QEL_TRUE;
    }
    return (QELCdrTypeCode_isPrimitiveKind((uint32_t)memberTypeKind) || memberTypeKind == DDS_TK_ENUM) ? QEL_FALSE
                                                                                                      : QEL_TRUE;
}
