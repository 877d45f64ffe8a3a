#include <string.h>

#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectSequence.h"

/* Nested modules are followed no deeper than a received TypeObject may nest them. */
#define QEL_CDR_TYPE_OBJECT_LOOKUP_MAX_DEPTH 64

QELBool QELCdrTypeObjectTypeId_isPrimitive(const QELCdrTypeObjectTypeId *typeId)
{
    return typeId->kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX ? QEL_TRUE : QEL_FALSE;
}

QELCdrTypeObjectType *QELCdrTypeObjectTypeLibraryElement_getType(const QELCdrTypeObjectTypeLibraryElement *element)
{
    if (element == nullptr || element->kind < QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE ||
        element->kind > QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE) {
        return nullptr;
    }
    return const_cast<QELCdrTypeObjectType *>(&element->value.type);
}

QELBool QELCdrTypeObjectTypeLibraryElement_isDelimitedKind(const QELCdrTypeObjectTypeLibraryElement *element)
{
    switch (element->kind) {
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE: return QEL_TRUE;
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE:
        return (element->value.type.property.flag & QEL_CDR_TYPE_OBJECT_IS_MUTABLE) ? QEL_TRUE : QEL_FALSE;
    default: return QEL_FALSE;
    }
}

namespace {

int32_t lengthOf(const QELCdrTypeObjectTypeLibrary *library)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_get_length(&library->element);
}

QELCdrTypeObjectTypeLibraryElement *at(const QELCdrTypeObjectTypeLibrary *library, int32_t i)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_get_reference(
        const_cast<QELCdrTypeObjectTypeLibraryElementSeq *>(&library->element), i);
}

QELCdrTypeObjectTypeLibraryElement *findById(const QELCdrTypeObjectTypeLibrary *library,
                                             const QELCdrTypeObjectTypeId *typeId, int depth)
{
    if (library == nullptr || depth > QEL_CDR_TYPE_OBJECT_LOOKUP_MAX_DEPTH) return nullptr;
    int32_t n = lengthOf(library);
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeObjectTypeLibraryElement *e = at(library, i);
        if (e == nullptr) continue;
        if (e->kind == QEL_CDR_TYPE_OBJECT_MODULE) {
            QELCdrTypeObjectTypeLibraryElement *found = findById(e->value.mod.library, typeId, depth + 1);
            if (found != nullptr) return found;
        } else if (QELCdrTypeObjectTypeLibraryElement_getType(e) != nullptr &&
                   QELCdrTypeObjectTypeId_equals(&e->value.type.property.type_id, typeId)) {
            return e;
        }
    }
    return nullptr;
}

QELBool findWithName(const QELCdrTypeObjectTypeLibrary *library, const QELCdrTypeObjectTypeId *typeId,
                     QELBool *overflow, char *buffer, uint32_t capacity, int depth)
{
    if (library == nullptr || depth > QEL_CDR_TYPE_OBJECT_LOOKUP_MAX_DEPTH) return QEL_FALSE;
    size_t entry = strlen(buffer);
    int32_t n = lengthOf(library);
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeObjectTypeLibraryElement *e = at(library, i);
        if (e == nullptr) continue;
        if (e->kind == QEL_CDR_TYPE_OBJECT_MODULE) {
            const char *name = e->value.mod.name != nullptr ? e->value.mod.name : "";
            size_t length = strlen(name);
            if (length + 2 > capacity) {
                if (overflow != nullptr) *overflow = QEL_TRUE;
                return QEL_FALSE;
            }
            memcpy(buffer + entry, name, length);
            memcpy(buffer + entry + length, "::", 3);
            if (findWithName(e->value.mod.library, typeId, overflow, buffer, capacity - (uint32_t)(length + 2),
                             depth + 1)) {
                return QEL_TRUE;
            }
            buffer[entry] = '\0';
            if (overflow != nullptr && *overflow) return QEL_FALSE;
        } else if (QELCdrTypeObjectTypeLibraryElement_getType(e) != nullptr &&
                   QELCdrTypeObjectTypeId_equals(&e->value.type.property.type_id, typeId)) {
            const char *name = e->value.type.property.name != nullptr ? e->value.type.property.name : "";
            size_t length = strlen(name);
            if (length > capacity) {
                if (overflow != nullptr) *overflow = QEL_TRUE;
                return QEL_FALSE;
            }
            memcpy(buffer + entry, name, length + 1);
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

} // namespace

QELCdrTypeObjectTypeLibraryElement *QELCdrTypeObjectTypeLibrary_findElementByTypeId(
    const QELCdrTypeObjectTypeLibrary *library, const QELCdrTypeObjectTypeId *typeId)
{
    return findById(library, typeId, 0);
}

QELCdrTypeObjectTypeLibraryElement *QELCdrTypeObjectTypeLibrary_findTypeByName(const QELCdrTypeObjectTypeLibrary *library,
                                                                               const char *name)
{
    if (library == nullptr || name == nullptr) return nullptr;
    int32_t n = lengthOf(library);
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeObjectTypeLibraryElement *e = at(library, i);
        if (QELCdrTypeObjectTypeLibraryElement_getType(e) != nullptr && e->value.type.property.name != nullptr &&
            strcmp(e->value.type.property.name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

QELBool QELCdrTypeObjectTypeLibrary_findElement(const QELCdrTypeObjectTypeLibrary *library,
                                                const QELCdrTypeObjectTypeId *typeId, QELBool *overflow, char *buffer,
                                                uint32_t capacity)
{
    if (overflow != nullptr) *overflow = QEL_FALSE;
    if (buffer == nullptr || typeId == nullptr) return QEL_FALSE;
    return findWithName(library, typeId, overflow, buffer, capacity, 0);
}

QELBool QELCdrTypeObject_getFullyQualifiedName(const QELCdrTypeObject *typeObject, char *buffer, uint32_t capacity)
{
    QELBool overflow = QEL_FALSE;
    return QELCdrTypeObjectTypeLibrary_findElement(typeObject->library, &typeObject->the_type, &overflow, buffer,
                                                   capacity);
}
