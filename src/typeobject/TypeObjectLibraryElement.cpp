#include <string.h>

#include "typeobject/TypeObject.h"

/*
 * The arms of a library element share one storage. Only the arm of the
 * current kind is live: changing the kind finalizes the old arm before the
 * new one is initialized, so nothing an arm owns is overwritten or lost.
 */
namespace {

struct ArmOperations {
    QELBool (*initialize)(void *arm, QELBool allocatePointers, QELBool allocateMemory);
    void (*finalize)(void *arm, QELBool deletePointers);
    QELBool (*copy)(void *arm, const void *source);
};

#define QEL_CDR_TYPE_OBJECT_ARM(T)                                                                       \
    {[](void *a, QELBool p, QELBool m) -> QELBool { return T##_initialize((T *)a, p, m); },             \
     [](void *a, QELBool p) { T##_finalize((T *)a, p); },                                                \
     [](void *a, const void *s) -> QELBool { return T##_copy((T *)a, (const T *)s); }}

/* Indexed by kind - 14. */
const ArmOperations g_arms[] = {
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectEnumerationType), QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectBitSetType),
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectAliasType),       QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectArrayType),
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectSequenceType),    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectSequenceType),
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectMapType),         QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectUnionType),
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectStructureType),   QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectAnnotationType),
    QEL_CDR_TYPE_OBJECT_ARM(QELCdrTypeObjectModule),
};

const ArmOperations *armOf(QELCdrTypeObjectTypeLibraryElementKind kind)
{
    if (kind < QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE || kind > QEL_CDR_TYPE_OBJECT_MODULE) return nullptr;
    return &g_arms[kind - QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE];
}

} // namespace

QELBool QELCdrTypeObjectTypeLibraryElement_setKind(QELCdrTypeObjectTypeLibraryElement *self,
                                                   QELCdrTypeObjectTypeLibraryElementKind kind,
                                                   QELBool allocatePointers, QELBool allocateMemory)
{
    const ArmOperations *next = armOf(kind);
    if (self == nullptr || next == nullptr) return QEL_FALSE;
    if (allocateMemory) {
        const ArmOperations *current = armOf(self->kind);
        if (current != nullptr) current->finalize(&self->value, QEL_TRUE);
        memset(&self->value, 0, sizeof(self->value));
    } else if (kind != self->kind) {
        /* Storage laid out for another arm holds nothing this arm may reuse. */
        memset(&self->value, 0, sizeof(self->value));
    }
    self->kind = kind;
    return next->initialize(&self->value, allocatePointers, allocateMemory);
}

QELBool QELCdrTypeObjectTypeLibraryElement_initialize(QELCdrTypeObjectTypeLibraryElement *self,
                                                      QELBool allocatePointers, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    if (allocateMemory) {
        /* Fresh storage: nothing live yet. */
        memset(self, 0, sizeof(*self));
        self->kind = QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE;
        return g_arms[0].initialize(&self->value, allocatePointers, QEL_TRUE);
    }
    /* In place: the live arm keeps the buffers it was given, emptied. */
    const ArmOperations *current = armOf(self->kind);
    if (current == nullptr) {
        memset(&self->value, 0, sizeof(self->value));
        self->kind = QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE;
        current = &g_arms[0];
    }
    return current->initialize(&self->value, allocatePointers, QEL_FALSE);
}

void QELCdrTypeObjectTypeLibraryElement_finalize(QELCdrTypeObjectTypeLibraryElement *self, QELBool deletePointers)
{
    const ArmOperations *current = armOf(self->kind);
    if (current != nullptr) current->finalize(&self->value, deletePointers);
}

QELBool QELCdrTypeObjectTypeLibraryElement_copy(QELCdrTypeObjectTypeLibraryElement *self,
                                                const QELCdrTypeObjectTypeLibraryElement *source)
{
    if (self == nullptr || source == nullptr) return QEL_FALSE;
    const ArmOperations *arm = armOf(source->kind);
    if (arm == nullptr) {
        self->kind = source->kind;
        return QEL_TRUE;
    }
    if (self->kind != source->kind &&
        !QELCdrTypeObjectTypeLibraryElement_setKind(self, source->kind, QEL_TRUE, QEL_TRUE)) {
        return QEL_FALSE;
    }
    return arm->copy(&self->value, &source->value);
}
