#ifndef QEL_PRES_READERQUEUE_COHERENTSETWALKI_H
#define QEL_PRES_READERQUEUE_COHERENTSETWALKI_H

#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"

/*
 * A coherent set is complete once an entry of another set, or of none, follows it, or once an entry that ends it
 * (endsCoherentSet: its writer's end of the set came in a batch with it) is walked. Walks a remote writer's waiting
 * entries in order while takes accepts them (entryOf gives a node's entry, which has a coherentSetSn; (-1, 0xFFFFFFFF)
 * is no set) and raises lastComplete to each set found complete. The sets of the first and last entries walked come
 * back when asked for.
 */
template <typename EntryOf, typename Takes>
void PRESReaderQueue_trackCompleteCoherentSets(const REDASkiplist *entries, EntryOf entryOf, Takes takes,
                                               REDASequenceNumber *lastComplete, REDASequenceNumber *firstSet,
                                               REDASequenceNumber *lastSet)
{
    const auto isSet = [](const REDASequenceNumber &sn) { return !(sn.high == -1 && sn.low == 0xFFFFFFFFu); };
    REDASequenceNumber current = {-1, 0xFFFFFFFFu};
    bool first = true;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(entries); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const auto *entry = entryOf(node);
        if (!takes(entry)) {
            break;
        }
        if (first && firstSet != nullptr) {
            *firstSet = entry->coherentSetSn;
        }
        first = false;
        if (REDASequenceNumber_compare(&entry->coherentSetSn, &current) != 0) {
            if (isSet(current) && (!isSet(*lastComplete) || REDASequenceNumber_compare(lastComplete, &current) < 0)) {
                *lastComplete = current;
            }
            current = entry->coherentSetSn;
        }
        if (lastSet != nullptr) {
            *lastSet = entry->coherentSetSn;
        }
        if (entry->endsCoherentSet && isSet(current) &&
            (!isSet(*lastComplete) || REDASequenceNumber_compare(lastComplete, &current) < 0)) {
            *lastComplete = current;
        }
    }
}

/*
 * The highest number in [from, below) that no waiting entry holds, into highest; false when every one is held. A
 * loss declared below "below" lost exactly those numbers (the ones below "from" were settled before), and a lost number
 * belongs to no set numbered above it: sets are numbered by their first sample.
 */
template <typename EntryOf, typename SnOf>
bool PRESReaderQueue_highestMissing(const REDASkiplist *entries, EntryOf entryOf, SnOf snOf,
                                    const REDASequenceNumber &from, const REDASequenceNumber &below,
                                    REDASequenceNumber *highest)
{
    bool found = false;
    REDASequenceNumber expected = from;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(entries); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const REDASequenceNumber sn = snOf(entryOf(node));
        if (REDASequenceNumber_compare(&sn, &below) >= 0) {
            break;
        }
        if (REDASequenceNumber_compare(&sn, &expected) < 0) {
            continue;
        }
        if (REDASequenceNumber_compare(&sn, &expected) > 0) {
            *highest = sn;
            REDASequenceNumber_minusminus(highest);
            found = true;
        }
        expected = sn;
        REDASequenceNumber_plusplus(&expected);
    }
    if (REDASequenceNumber_compare(&expected, &below) < 0) {
        *highest = below;
        REDASequenceNumber_minusminus(highest);
        found = true;
    }
    return found;
}

/*
 * The most samples one writer's open coherent set can ever hold waiting: its own limit, and the queue's when that is
 * smaller, for waiting samples take the queue's room as much as committed ones. -1 when neither is bounded.
 */
inline int32_t PRESReaderQueue_coherentSetRoom(int32_t maxSamplesPerRemoteWriter, int32_t maxSamples)
{
    if (maxSamples >= 0 && (maxSamplesPerRemoteWriter < 0 || maxSamples < maxSamplesPerRemoteWriter)) {
        return maxSamples;
    }
    return maxSamplesPerRemoteWriter;
}

/*
 * The first number a writer's sets may have once the given set is known lost: the next one, carried as an increment
 * does, so that a set at the last number there is wraps instead of overflowing.
 */
inline REDASequenceNumber PRESReaderQueue_numberAfterCoherentSet(const REDASequenceNumber &set)
{
    REDASequenceNumber next = set;
    REDASequenceNumber_plusplus(&next);
    return next;
}

/*
 * Whether a reliable writer's next first relevant number lies past the one after the first relevant number: first + 1
 * < next, without the sum, which overflows at the last number (a peer's numbers may reach it; nothing lies past it).
 * Once first is below next, their distance fits an unsigned 64-bit number.
 */
inline bool PRESReaderQueue_isGapBefore(const REDASequenceNumber *first, const REDASequenceNumber *next)
{
    return REDASequenceNumber_compare(first, next) < 0 &&
           (uint64_t)REDASequenceNumber_toInt64(next) - (uint64_t)REDASequenceNumber_toInt64(first) > 1u;
}

#endif
