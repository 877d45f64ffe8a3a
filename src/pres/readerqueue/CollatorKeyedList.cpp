#include <stddef.h>
#include <string.h>

#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"

namespace {

uint32_t PRESCstReaderCollator_boundedLength(const PRESCstReaderCollatorStoredKeyHash *keyHash)
{
    return keyHash->length > 16 ? 16 : keyHash->length;
}

} // namespace

/* Both lists hold a pointer to the key hash inside the keyed entry, so a bare key hash finds an entry. */
int PRESCstReaderCollator_compareKeyHash(const void *keyedEntry, const void *keyHash)
{
    const PRESCstReaderCollatorStoredKeyHash *left =
        static_cast<const PRESCstReaderCollatorStoredKeyHash *>(keyedEntry);
    const PRESCstReaderCollatorStoredKeyHash *right = static_cast<const PRESCstReaderCollatorStoredKeyHash *>(keyHash);
    if (left->length != right->length) {
        return left->length < right->length ? -1 : 1;
    }
    int result = memcmp(left->value, right->value, PRESCstReaderCollator_boundedLength(left));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int PRESCstReaderCollator_compareSecondaryKeyHash(const void *keyedEntry, const void *keyHash)
{
    return PRESCstReaderCollator_compareKeyHash(keyedEntry, keyHash);
}

int32_t PRESCstReaderCollator_hashKeyHash(const void *keyHash, int32_t bucketCount)
{
    const PRESCstReaderCollatorStoredKeyHash *key = static_cast<const PRESCstReaderCollatorStoredKeyHash *>(keyHash);
    uint32_t h = 0;
    for (uint32_t i = 0; i < PRESCstReaderCollator_boundedLength(key); ++i) {
        h = h * 65599u + key->value[i];
    }
    return bucketCount <= 0 ? 0 : (int32_t)(h % (uint32_t)bucketCount);
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_keyedEntryOfNode(const REDASkiplistNode *node, QELBool secondary)
{
    if (node == nullptr) {
        return nullptr;
    }
    size_t offset = secondary ? offsetof(PRESCstReaderCollatorKeyedEntry, secondaryKeyHash)
                              : offsetof(PRESCstReaderCollatorKeyedEntry, keyHash);
    return reinterpret_cast<PRESCstReaderCollatorKeyedEntry *>(static_cast<char *>(node->userData) - offset);
}

void PRESCstReaderCollator_storeKeyHash(PRESCstReaderCollatorStoredKeyHash *stored,
                                        const PRESCstReaderCollatorKeyHash *keyHash)
{
    memset(stored, 0, sizeof(*stored));
    stored->length = keyHash->length;
    memcpy(stored->value, keyHash->value, keyHash->length > 16 ? 16 : keyHash->length);
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollator_findKeyedEntry(const PRESCstReaderCollator *self,
                                                                      const PRESCstReaderCollatorKeyHash *keyHash)
{
    PRESCstReaderCollatorStoredKeyHash key;
    PRESCstReaderCollator_storeKeyHash(&key, keyHash);
    QELBool secondary =
        self->secondaryInstanceList != nullptr && (keyHash->kind == PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR ||
                                                   keyHash->kind == PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR_MD5);
    const REDAHashedSkiplist *list = secondary ? self->secondaryInstanceList : self->instanceList;
    return PRESCstReaderCollator_keyedEntryOfNode(REDAHashedSkiplist_findNode(list, &key), secondary);
}

QELBool PRESCstReaderCollator_getNextInstanceKeyHash(const PRESCstReaderCollator *self,
                                                     PRESCstReaderCollatorKeyHash *next,
                                                     const PRESCstReaderCollatorKeyHash *keyHash)
{
    memset(next, 0, sizeof(*next));
    next->length = 16;
    const REDAHashedSkiplist *list = self->instanceList;
    PRESCstReaderCollatorStoredKeyHash key;
    PRESCstReaderCollator_storeKeyHash(&key, keyHash);
    int32_t bucket = REDAHashedSkiplist_getBucketIndex(list, &key);
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(list->buckets[bucket], &key);
    for (;;) {
        while (node == nullptr) {
            if (++bucket >= list->bucketCount) {
                return QEL_FALSE;
            }
            node = REDASkiplist_getFirstNode(list->buckets[bucket]);
        }
        PRESCstReaderCollatorKeyedEntry *entry = PRESCstReaderCollator_keyedEntryOfNode(node, QEL_FALSE);
        if (PRESCstReaderCollator_compareKeyHash(&entry->keyHash, &key) != 0 && entry->instanceEntry != nullptr &&
            entry->instanceEntry->entryCount > 0) {
            memcpy(next->value, entry->keyHash.value, sizeof(next->value));
            next->length = entry->keyHash.length;
            return QEL_TRUE;
        }
        node = REDASkiplistNode_getNext(node);
    }
}

int PRESCstReaderCollator_compareGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right)
{
    const uint32_t a[4] = {left->prefix.hostId, left->prefix.appId, left->prefix.instanceId, left->objectId};
    const uint32_t b[4] = {right->prefix.hostId, right->prefix.appId, right->prefix.instanceId, right->objectId};
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void PRESCstReaderCollator_copyPrimaryKeyHash(const PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *keyHash,
                                              const PRESCstReaderCollatorKeyedEntry *keyedEntry)
{
    memcpy(keyHash->value, keyedEntry->keyHash.value, sizeof(keyHash->value));
    keyHash->length = keyedEntry->keyHash.length;
    keyHash->kind = keyHash->length == 0
                        ? PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE
                        : PRESCstReaderCollator_keyHashKind(self, (self->property.dataRepresentationMask &
                                                                   PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0);
}
