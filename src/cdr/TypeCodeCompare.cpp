#include "cdr/TypeCodeI.h"

namespace {

bool sameName(const char *a, const char *b)
{
    return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

bool isStructLike(DDS_TCKind kind) { return kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE; }

/* Returns false when a TypeCode cannot be read; *equal says the answer otherwise. */
bool equalsAt(const QELCdrTypeCode *a, const QELCdrTypeCode *b, QELBool *equal, int depth);

bool representationEquals(const QELCdrTypeCode *a, const QELCdrTypeCode *b, uint32_t i, uint32_t j, QELBool *equal,
                          int depth)
{
    *equal = QEL_FALSE;
    int32_t idA = 0, idB = 0;
    if (!QELCdrTypeCode_getMemberId(a, i, j, &idA) || !QELCdrTypeCode_getMemberId(b, i, j, &idB)) {
        return false;
    }
    if (idA != idB) {
        return true;
    }
    const QELCdrTypeCode *typeA = QELCdrTypeCode_getMemberRepresentationType(a, i, j);
    const QELCdrTypeCode *typeB = QELCdrTypeCode_getMemberRepresentationType(b, i, j);
    QELBool same = QEL_FALSE, pointerA = 0, pointerB = 0;
    int16_t bitsA = 0, bitsB = 0;
    if (typeA == nullptr || typeB == nullptr || !equalsAt(typeA, typeB, &same, depth + 1)) {
        return false;
    }
    if (!same) {
        return true;
    }
    if (!QELCdrTypeCode_isMemberRepresentationPointer(a, i, j, &pointerA) ||
        !QELCdrTypeCode_isMemberRepresentationPointer(b, i, j, &pointerB) ||
        !QELCdrTypeCode_getMemberRepresentationBits(a, i, j, &bitsA) ||
        !QELCdrTypeCode_getMemberRepresentationBits(b, i, j, &bitsB)) {
        return false;
    }
    *equal = (pointerA == pointerB && bitsA == bitsB) ? QEL_TRUE : QEL_FALSE;
    return true;
}

/* Compares member i of two aggregate TypeCodes of kind `kind`; *same is the answer. */
bool memberEquals(const QELCdrTypeCode *a, const QELCdrTypeCode *b, DDS_TCKind kind, uint32_t i, bool *same,
                  int depth)
{
    *same = false;
    const char *nameA = QELCdrTypeCode_getMemberName(a, i);
    const char *nameB = QELCdrTypeCode_getMemberName(b, i);
    if (nameA == nullptr || nameB == nullptr) {
        return false;
    }
    if (!sameName(nameA, nameB)) {
        return true;
    }
    if (kind != DDS_TK_ENUM) {
        QELBool requiredA = 0, requiredB = 0;
        if (!QELCdrTypeCode_isMemberRequired(a, i, &requiredA) || !QELCdrTypeCode_isMemberRequired(b, i, &requiredB)) {
            return false;
        }
        if (requiredA != requiredB) {
            return true;
        }
    }
    if (isStructLike(kind) || kind == DDS_TK_SPARSE) {
        QELBool keyA = 0, keyB = 0;
        int16_t visibilityA = 0, visibilityB = 0;
        if (!QELCdrTypeCode_isMemberKey(a, i, &keyA) || !QELCdrTypeCode_isMemberKey(b, i, &keyB) ||
            !QELCdrTypeCode_getMemberVisibility(a, i, &visibilityA) ||
            !QELCdrTypeCode_getMemberVisibility(b, i, &visibilityB)) {
            return false;
        }
        if (keyA != keyB || visibilityA != visibilityB) {
            return true;
        }
    }
    if (isStructLike(kind) || kind == DDS_TK_UNION) {
        uint16_t countA = 0, countB = 0;
        int32_t idA = 0, idB = 0;
        QELBool pointerA = 0, pointerB = 0, typesEqual = 0;
        const QELCdrTypeCode *typeA = QELCdrTypeCode_getMemberType(a, i);
        const QELCdrTypeCode *typeB = QELCdrTypeCode_getMemberType(b, i);
        if (typeA == nullptr || typeB == nullptr || !QELCdrTypeCode_getMemberRepresentationCount(a, i, &countA) ||
            !QELCdrTypeCode_getMemberRepresentationCount(b, i, &countB) ||
            !QELCdrTypeCode_getMemberId(a, i, 0, &idA) || !QELCdrTypeCode_getMemberId(b, i, 0, &idB) ||
            !QELCdrTypeCode_isMemberPointer(a, i, &pointerA) || !QELCdrTypeCode_isMemberPointer(b, i, &pointerB)) {
            return false;
        }
        if (countA != countB || idA != idB || pointerA != pointerB) {
            return true;
        }
        if (!equalsAt(typeA, typeB, &typesEqual, depth + 1)) {
            return false;
        }
        if (!typesEqual) {
            return true;
        }
        if (isStructLike(kind)) {
            int16_t bitsA = 0, bitsB = 0;
            if (!QELCdrTypeCode_getMemberBits(a, i, &bitsA) || !QELCdrTypeCode_getMemberBits(b, i, &bitsB)) {
                return false;
            }
            if (bitsA != bitsB) {
                return true;
            }
        }
    }
    if (kind == DDS_TK_UNION) {
        uint32_t countA = 0, countB = 0;
        if (!QELCdrTypeCode_getMemberLabelCount(a, i, &countA) || !QELCdrTypeCode_getMemberLabelCount(b, i, &countB)) {
            return false;
        }
        if (countA != countB || countA == 0) {
            return true;
        }
        for (uint32_t j = 0; j < countA; ++j) {
            int32_t labelA = 0, labelB = 0;
            if (!QELCdrTypeCode_getMemberLabel(a, i, j, &labelA) || !QELCdrTypeCode_getMemberLabel(b, i, j, &labelB)) {
                return false;
            }
            if (labelA != labelB) {
                return true;
            }
        }
    }
    if (kind == DDS_TK_ENUM) {
        int32_t ordinalA = 0, ordinalB = 0;
        if (!QELCdrTypeCode_getMemberOrdinal(a, i, &ordinalA) || !QELCdrTypeCode_getMemberOrdinal(b, i, &ordinalB)) {
            return false;
        }
        if (ordinalA != ordinalB) {
            return true;
        }
    }
    if (kind == DDS_TK_SPARSE) {
        uint16_t countA = 0, countB = 0;
        if (!QELCdrTypeCode_getMemberRepresentationCount(a, i, &countA) ||
            !QELCdrTypeCode_getMemberRepresentationCount(b, i, &countB)) {
            return false;
        }
        if (countA != countB || countA == 0) {
            return true;
        }
        for (uint32_t j = 0; j < countA; ++j) {
            QELBool representationSame = 0;
            if (!representationEquals(a, b, i, j, &representationSame, depth)) {
                return false;
            }
            if (!representationSame) {
                return true;
            }
        }
    }
    *same = true;
    return true;
}

bool aggregateEquals(const QELCdrTypeCode *a, const QELCdrTypeCode *b, DDS_TCKind kind, bool *same, int depth)
{
    *same = false;
    const char *nameA = QELCdrTypeCode_getName(a);
    const char *nameB = QELCdrTypeCode_getName(b);
    if (nameA == nullptr && QELCdrTypeCode_isSerialized(a)) return false;
    if (nameB == nullptr && QELCdrTypeCode_isSerialized(b)) return false;
    if (!sameName(nameA, nameB)) {
        return true;
    }
    if (isStructLike(kind) || kind == DDS_TK_SPARSE) {
        const QELCdrTypeCode *baseA = QELCdrTypeCode_getConcreteBaseType(a);
        const QELCdrTypeCode *baseB = QELCdrTypeCode_getConcreteBaseType(b);
        QELBool basesEqual = 0;
        int16_t modifierA = 0, modifierB = 0;
        if (baseA == nullptr || baseB == nullptr || !equalsAt(baseA, baseB, &basesEqual, depth + 1) ||
            !QELCdrTypeCode_getTypeModifier(a, &modifierA) || !QELCdrTypeCode_getTypeModifier(b, &modifierB)) {
            return false;
        }
        if (!basesEqual || modifierA != modifierB) {
            return true;
        }
    }
    if (kind == DDS_TK_UNION) {
        int32_t indexA = 0, indexB = 0;
        QELBool discriminatorsEqual = 0;
        const QELCdrTypeCode *discriminatorA = QELCdrTypeCode_getDiscriminatorType(a);
        const QELCdrTypeCode *discriminatorB = QELCdrTypeCode_getDiscriminatorType(b);
        if (!QELCdrTypeCode_getDefaultIndex(a, &indexA) || !QELCdrTypeCode_getDefaultIndex(b, &indexB) ||
            discriminatorA == nullptr || discriminatorB == nullptr) {
            return false;
        }
        if (indexA != indexB) {
            return true;
        }
        if (!equalsAt(discriminatorA, discriminatorB, &discriminatorsEqual, depth + 1)) {
            return false;
        }
        if (!discriminatorsEqual) {
            return true;
        }
    }
    uint32_t countA = 0, countB = 0;
    if (!QELCdrTypeCode_getMemberCount(a, &countA) || !QELCdrTypeCode_getMemberCount(b, &countB)) {
        return false;
    }
    if (countA != countB) {
        return true;
    }
    for (uint32_t i = 0; i < countA; ++i) {
        bool memberSame = false;
        if (!memberEquals(a, b, kind, i, &memberSame, depth)) {
            return false;
        }
        if (!memberSame) {
            return true;
        }
    }
    *same = true;
    return true;
}

bool equalsAt(const QELCdrTypeCode *a, const QELCdrTypeCode *b, QELBool *equal, int depth)
{
    *equal = QEL_FALSE;
    if (a == nullptr || b == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
        return false;
    }
    DDS_TCKind kindA = 0, kindB = 0;
    int32_t extensibilityA = 0, extensibilityB = 0;
    if (!QELCdrTypeCode_getKind(a, &kindA) || !QELCdrTypeCode_getKind(b, &kindB)) {
        return false;
    }
    if (kindA != kindB && !(isStructLike(kindA) && isStructLike(kindB))) {
        return true;
    }
    if (!QELCdrTypeCode_getExtensibilityKind(a, &extensibilityA) ||
        !QELCdrTypeCode_getExtensibilityKind(b, &extensibilityB)) {
        return false;
    }
    if (extensibilityA != extensibilityB) {
        return true;
    }
    bool same = false;
    switch (kindA) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_ENUM:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        if (!aggregateEquals(a, b, kindA, &same, depth)) {
            return false;
        }
        break;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
    case DDS_TK_SEQUENCE: {
        uint32_t boundA = 0, boundB = 0;
        if (!QELCdrTypeCode_getLength(a, &boundA) || !QELCdrTypeCode_getLength(b, &boundB)) {
            return false;
        }
        same = boundA == boundB;
        if (same && kindA == DDS_TK_SEQUENCE) {
            QELBool contentEqual = 0;
            if (!equalsAt(QELCdrTypeCode_getContentType(a), QELCdrTypeCode_getContentType(b), &contentEqual,
                          depth + 1)) {
                return false;
            }
            same = contentEqual != 0;
        }
        break;
    }
    case DDS_TK_ARRAY: {
        QELBool contentEqual = 0;
        uint32_t countA = 0, countB = 0;
        if (!equalsAt(QELCdrTypeCode_getContentType(a), QELCdrTypeCode_getContentType(b), &contentEqual, depth + 1) ||
            !QELCdrTypeCode_getDimensionCount(a, &countA) || !QELCdrTypeCode_getDimensionCount(b, &countB)) {
            return false;
        }
        same = contentEqual && countA == countB && countA != 0;
        for (uint32_t i = 0; same && i < countA; ++i) {
            uint32_t dimensionA = 0, dimensionB = 0;
            if (!QELCdrTypeCode_getDimension(a, i, &dimensionA) || !QELCdrTypeCode_getDimension(b, i, &dimensionB)) {
                return false;
            }
            same = dimensionA == dimensionB;
        }
        break;
    }
    case DDS_TK_ALIAS: {
        QELBool contentEqual = 0, pointerA = 0, pointerB = 0;
        const char *nameA = QELCdrTypeCode_getName(a);
        const char *nameB = QELCdrTypeCode_getName(b);
        if (!sameName(nameA, nameB)) {
            return true;
        }
        if (!equalsAt(QELCdrTypeCode_getContentType(a), QELCdrTypeCode_getContentType(b), &contentEqual, depth + 1) ||
            !QELCdrTypeCode_isAliasPointer(a, &pointerA) || !QELCdrTypeCode_isAliasPointer(b, &pointerB)) {
            return false;
        }
        same = contentEqual && pointerA == pointerB;
        break;
    }
    default:
        same = true; /* primitives: the kinds already matched */
        break;
    }
    *equal = same ? QEL_TRUE : QEL_FALSE;
    return true;
}

} // namespace

QELBool QELCdrTypeCode_equals(const QELCdrTypeCode *a, const QELCdrTypeCode *b, QELBool *equal)
{
    return equalsAt(a, b, equal, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_equalsMemberRepresentation(const QELCdrTypeCode *a, const QELCdrTypeCode *b, uint32_t i,
                                                  uint32_t j, QELBool *equal)
{
    return representationEquals(a, b, i, j, equal, 0) ? QEL_TRUE : QEL_FALSE;
}
