#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectLog.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/*
 * Chains of aliases and bases, and types that contain themselves, are
 * followed a bounded number of steps: a TypeObject from a peer may loop, and
 * an overrun counts as a failure.
 */
#define QEL_CDR_TYPE_OBJECT_MAX_RESOLUTION_DEPTH 64

QELBool QELCdrTypeObject_find_type_resolving_alias(const QELCdrTypeObject *typeObject,
                                                   const QELCdrTypeObjectTypeId *typeId,
                                                   QELCdrTypeObjectTypeId *resolvedTypeId,
                                                   QELCdrTypeObjectTypeLibraryElement **element)
{
    QELCdrTypeObjectTypeId current = *typeId;
    QELCdrTypeObjectTypeLibraryElement *found = nullptr;
    for (int step = 0; step <= QEL_CDR_TYPE_OBJECT_MAX_RESOLUTION_DEPTH; ++step) {
        if (QELCdrTypeObjectTypeId_isPrimitive(&current)) {
            *resolvedTypeId = current;
            *element = nullptr;
            return QEL_TRUE;
        }
        found = QELCdrTypeObjectTypeLibrary_findElementByTypeId(typeObject->library, &current);
        if (found == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "type ID does not exist");
            return QEL_FALSE;
        }
        if (found->kind != QEL_CDR_TYPE_OBJECT_ALIAS_TYPE) {
            *resolvedTypeId = current;
            *element = found;
            return QEL_TRUE;
        }
        current = found->value.alias_type.base_type;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "type ID does not exist");
    return QEL_FALSE;
}

namespace {

/*
 * A map leads to two types, so a peer's chain of maps whose key and element
 * are the next map has exponentially many paths within the depth bound: the
 * walk visits a bounded number of elements and an overrun answers not
 * delimited, the stricter answer for the caller.
 */
#define QEL_CDR_TYPE_OBJECT_MAX_DELIMITED_VISITS 4096

struct DelimitedWalk {
    const QELCdrTypeObject *t;
    QELBool appendable;
    int visits;
};

QELBool isDelimited(DelimitedWalk &w, const QELCdrTypeObjectTypeLibraryElement *e, int depth);

QELBool isTypeIdDelimited(DelimitedWalk &w, const QELCdrTypeObjectTypeId *id, int depth)
{
    QELCdrTypeObjectTypeId resolved;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;
    if (!QELCdrTypeObject_find_type_resolving_alias(w.t, id, &resolved, &element)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObjectTypeLibraryElement_isDelimited", QEL_LOG_ANY_FAILURE_s,
                      "resolve type");
        return QEL_FALSE;
    }
    return isDelimited(w, element, depth + 1);
}

QELBool isDelimited(DelimitedWalk &w, const QELCdrTypeObjectTypeLibraryElement *e, int depth)
{
    if (e == nullptr) return QEL_TRUE;
    if (depth > QEL_CDR_TYPE_OBJECT_MAX_RESOLUTION_DEPTH) return QEL_FALSE;
    if (++w.visits > QEL_CDR_TYPE_OBJECT_MAX_DELIMITED_VISITS) {
        if (w.visits == QEL_CDR_TYPE_OBJECT_MAX_DELIMITED_VISITS + 1) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObjectTypeLibraryElement_isDelimited", QEL_LOG_ANY_FAILURE_s,
                          "type too complex");
        }
        return QEL_FALSE;
    }
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: return QEL_TRUE;
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
        return isTypeIdDelimited(w, &e->value.sequence_type.parent.element_type, depth);
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE:
        return isTypeIdDelimited(w, &e->value.map_type.parent.element_type, depth) &&
               isTypeIdDelimited(w, &e->value.map_type.key_element_type, depth);
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE:
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE: {
        uint16_t flag = e->value.type.property.flag;
        if (flag & QEL_CDR_TYPE_OBJECT_IS_FINAL) return QEL_FALSE;
        if (flag & QEL_CDR_TYPE_OBJECT_IS_MUTABLE) return QEL_TRUE;
        return w.appendable ? QEL_TRUE : QEL_FALSE;
    }
    default: return QEL_FALSE;
    }
}

} // namespace

QELBool QELCdrTypeObjectTypeLibraryElement_isDelimited(const QELCdrTypeObject *typeObject,
                                                       const QELCdrTypeObjectTypeLibraryElement *element,
                                                       QELBool appendableTypesDelimited)
{
    DelimitedWalk w = {typeObject, appendableTypesDelimited, 0};
    return isDelimited(w, element, 0);
}

int32_t QELCdrTypeObjectStructureType_getBaseClassCount(const QELCdrTypeObject *typeObject,
                                                        const QELCdrTypeObjectStructureType *structure)
{
    int32_t count = 0;
    const QELCdrTypeObjectStructureType *current = structure;
    while (current->base_type.kind != QEL_CDR_TYPE_OBJECT_NO_TYPE) {
        QELCdrTypeObjectTypeId resolved;
        QELCdrTypeObjectTypeLibraryElement *base = nullptr;
        if (count >= QEL_CDR_TYPE_OBJECT_MAX_RESOLUTION_DEPTH ||
            !QELCdrTypeObject_find_type_resolving_alias(typeObject, &current->base_type, &resolved, &base)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Nonexistent base type id");
            return -1;
        }
        if (base == nullptr || base->kind != QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Struct base type is not a struct");
            return -1;
        }
        ++count;
        current = &base->value.structure_type;
    }
    return count;
}
