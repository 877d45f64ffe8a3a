#include <string.h>

#include "osapi/Heap.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

namespace {

QELCdrTypeObjectMember *structureMember(const QELCdrTypeObjectSequence *sequence, int32_t index)
{
    return QELCdrTypeObjectMemberSeq_get_reference(
        const_cast<QELCdrTypeObjectMemberSeq *>(static_cast<const QELCdrTypeObjectMemberSeq *>(sequence)), index);
}

int32_t structureCount(const QELCdrTypeObjectSequence *sequence)
{
    return QELCdrTypeObjectMemberSeq_get_length(static_cast<const QELCdrTypeObjectMemberSeq *>(sequence));
}

/* A union case is read through its member part, which starts the record. */
QELCdrTypeObjectMember *unionCase(const QELCdrTypeObjectSequence *sequence, int32_t index)
{
    QELCdrTypeObjectUnionMember *m = QELCdrTypeObjectUnionMemberSeq_get_reference(
        const_cast<QELCdrTypeObjectUnionMemberSeq *>(static_cast<const QELCdrTypeObjectUnionMemberSeq *>(sequence)),
        index + 1);
    return m != nullptr ? &m->parent : nullptr;
}

int32_t unionCaseCount(const QELCdrTypeObjectSequence *sequence)
{
    int32_t length =
        QELCdrTypeObjectUnionMemberSeq_get_length(static_cast<const QELCdrTypeObjectUnionMemberSeq *>(sequence));
    return length > 1 ? length - 1 : 0;
}

void setAccessors(QELCdrTypeObjectMemberCollection *c, const QELCdrTypeObjectMemberCollectionAccessors *a)
{
    c->getMember = a->getMember;
    c->getCount = a->getCount;
}

QELCdrTypeObjectMember *nextMember(QELCdrTypeObjectMemberIterator *it)
{
    const QELCdrTypeObjectMemberCollection *c = it->collection;
    while (it->sequenceIndex < c->sequenceCount) {
        const QELCdrTypeObjectSequence *sequence = c->sequences[it->sequenceIndex];
        if (it->memberIndex < c->getCount(sequence))
            return c->getMember(sequence, it->memberIndex++);
        ++it->sequenceIndex;
        it->memberIndex = 0;
    }
    return nullptr;
}

QELCdrTypeObjectMember *nextKeyMember(QELCdrTypeObjectMemberIterator *it)
{
    for (QELCdrTypeObjectMember *m = nextMember(it); m != nullptr; m = nextMember(it)) {
        if (m->property.flag & QEL_CDR_TYPE_OBJECT_IS_KEY)
            return m;
    }
    return nullptr;
}

} // namespace

const QELCdrTypeObjectMemberCollectionAccessors QELCdrTypeObjectMemberCollection_g_structureAccessors = {
    structureMember, structureCount};
const QELCdrTypeObjectMemberCollectionAccessors QELCdrTypeObjectMemberCollection_g_unionCaseAccessors = {
    unionCase, unionCaseCount};

QELBool
QELCdrTypeObjectMemberCollection_createAllocatingBuffer(QELCdrTypeObjectMemberCollection *collection,
                                                        const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                        int32_t capacity)
{
    memset(collection, 0, sizeof(*collection));
    setAccessors(collection, accessors);
    if (capacity > 0) {
        QELOsapiHeap_allocateArray(&collection->sequences, (uint64_t)capacity, const QELCdrTypeObjectSequence *);
    }
    if (collection->sequences == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocate array");
        return QEL_FALSE;
    }
    collection->ownsArray = QEL_TRUE;
    collection->capacity = capacity;
    return QEL_TRUE;
}

void QELCdrTypeObjectMemberCollection_initializeWithBuffer(QELCdrTypeObjectMemberCollection *collection,
                                                           const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                           const QELCdrTypeObjectSequence **buffer, int32_t capacity)
{
    memset(collection, 0, sizeof(*collection));
    setAccessors(collection, accessors);
    collection->sequences = buffer;
    collection->capacity = capacity;
}

void QELCdrTypeObjectMemberCollection_initializeWithSequence(QELCdrTypeObjectMemberCollection *collection,
                                                             const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                             const QELCdrTypeObjectSequence *sequence)
{
    memset(collection, 0, sizeof(*collection));
    setAccessors(collection, accessors);
    collection->inlineSlot = sequence;
    collection->sequences = &collection->inlineSlot;
    collection->sequenceCount = 1;
    collection->capacity = 1;
    collection->total = collection->getCount(sequence);
}

void QELCdrTypeObjectMemberCollection_finalize(QELCdrTypeObjectMemberCollection *collection)
{
    if (collection->ownsArray && collection->sequences != nullptr)
        QELOsapiHeap_freeArray(collection->sequences);
    collection->sequences = nullptr;
    collection->ownsArray = QEL_FALSE;
    collection->sequenceCount = 0;
    collection->capacity = 0;
}

QELBool QELCdrTypeObjectMemberCollection_addSequence(QELCdrTypeObjectMemberCollection *collection,
                                                     const QELCdrTypeObjectSequence *sequence)
{
    int32_t count = collection->getCount(sequence);
    if (count <= 0)
        return QEL_TRUE;
    if (collection->sequenceCount >= collection->capacity)
        return QEL_FALSE;
    collection->sequences[collection->sequenceCount++] = sequence;
    collection->total += count;
    return QEL_TRUE;
}

void QELCdrTypeObjectMemberCollection_clear(QELCdrTypeObjectMemberCollection *collection)
{
    /* The total goes with the sequences, so a refilled collection counts its members once. */
    collection->sequenceCount = 0;
    collection->total = 0;
}

int32_t QELCdrTypeObjectMemberCollection_getCount(const QELCdrTypeObjectMemberCollection *collection)
{
    return collection->total;
}

int32_t QELCdrTypeObjectMemberCollection_getKeyCount(const QELCdrTypeObjectMemberCollection *collection)
{
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateKeyMembers(collection, &it);
    int32_t count = 0;
    while (QELCdrTypeObjectMemberIterator_next(&it) != nullptr)
        ++count;
    return count;
}

QELCdrTypeObjectMember *QELCdrTypeObjectMemberCollection_findById(const QELCdrTypeObjectMemberCollection *collection,
                                                                  uint32_t memberId)
{
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(collection, &it);
    for (QELCdrTypeObjectMember *m = nextMember(&it); m != nullptr; m = nextMember(&it)) {
        if (m->property.member_id == memberId)
            return m;
    }
    return nullptr;
}

QELCdrTypeObjectMember *QELCdrTypeObjectMemberCollection_findByName(const QELCdrTypeObjectMemberCollection *collection,
                                                                    const char *name)
{
    if (name == nullptr)
        return nullptr;
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(collection, &it);
    for (QELCdrTypeObjectMember *m = nextMember(&it); m != nullptr; m = nextMember(&it)) {
        if (m->property.name != nullptr && strcmp(m->property.name, name) == 0)
            return m;
    }
    return nullptr;
}

void QELCdrTypeObjectMemberCollection_iterateMembers(const QELCdrTypeObjectMemberCollection *collection,
                                                     QELCdrTypeObjectMemberIterator *iterator)
{
    iterator->next = nextMember;
    iterator->collection = collection;
    iterator->sequenceIndex = 0;
    iterator->memberIndex = 0;
}

void QELCdrTypeObjectMemberCollection_iterateKeyMembers(const QELCdrTypeObjectMemberCollection *collection,
                                                        QELCdrTypeObjectMemberIterator *iterator)
{
    QELCdrTypeObjectMemberCollection_iterateMembers(collection, iterator);
    iterator->next = nextKeyMember;
}

QELCdrTypeObjectMember *QELCdrTypeObjectMemberIterator_next(QELCdrTypeObjectMemberIterator *iterator)
{
    return iterator->next(iterator);
}
