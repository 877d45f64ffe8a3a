#ifndef QEL_TESTS_WRITER_HISTORY_WRITERHISTORYMEMORYINVARIANTS_H
#define QEL_TESTS_WRITER_HISTORY_WRITERHISTORYMEMORYINVARIANTS_H

#include <set>
#include <string>

#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryPlugin.h"

/*
 * What the in-memory history's records must agree on whatever was done to it: the entry list in SN order with its
 * counts, the instances with their entries, the limits, the first available SN. The text names the first
 * disagreement, empty when there is none.
 */
inline std::string WriterHistoryMemory_disagreement(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle)
{
    WriterHistoryMemory *h = (WriterHistoryMemory *)handle;
    int32_t stored = 0;
    std::set<WriterHistoryMemoryInstance *> instancesOfEntries;
    int64_t previous = -1;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&h->entryList); node != nullptr; node = node->next) {
        WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
        const int64_t sn = REDASequenceNumber_toInt64(&entry->sn);
        if (sn <= previous) {
            return "entry list out of order at " + std::to_string(sn);
        }
        previous = sn;
        if (entry->kind == WRITERHISTORY_KIND_END_COHERENT_SET) {
            continue;
        }
        if (entry->removed || entry->instance == nullptr || entry->sampleCount < 1) {
            return "entry " + std::to_string(sn) + " removed, without instance or without samples";
        }
        if ((int32_t)REDAInlineList_getSize(&entry->virtualSamples) != entry->sampleCount) {
            return "entry " + std::to_string(sn) + " counts other samples than it lists";
        }
        stored += entry->sampleCount;
        instancesOfEntries.insert(entry->instance);
    }
    if (stored != h->sampleCount) {
        return "entries hold " + std::to_string(stored) + " samples, history counts " + std::to_string(h->sampleCount);
    }
    if (h->statistics != nullptr && h->statistics->sampleCount != h->sampleCount) {
        return "statistics count differs";
    }
    if (h->nonReclaimableSampleCount < 0 || h->nonReclaimableSampleCount > h->sampleCount) {
        return "non-reclaimable count " + std::to_string(h->nonReclaimableSampleCount) + " of " +
               std::to_string(h->sampleCount);
    }
    const HUVA_WriterHistory_Property &p = h->property;
    if (p.maxSamples >= 0 && h->sampleCount > p.maxSamples) {
        return "more samples than maxSamples";
    }
    if (p.maxInstances >= 0 && h->instanceCount > p.maxInstances) {
        return "more instances than maxInstances";
    }
    /* Instance iteration walks the key index, which a keyless history's single instance is not in. */
    std::set<WriterHistoryMemoryInstance *> instances;
    if (h->singleInstance != nullptr) {
        instances.insert(h->singleInstance);
    }
    if (table->begin_instance_iteration(table, handle, nullptr, nullptr) != 0) {
        return "instance iteration refused";
    }
    for (;;) {
        HUVA_WriterHistory_Instance *next = nullptr;
        if (table->next_instance(table, &next, handle) != 0 || next == nullptr) {
            break;
        }
        instances.insert((WriterHistoryMemoryInstance *)next);
    }
    table->end_instance_iteration(table, handle);
    if ((int32_t)instances.size() != h->instanceCount) {
        return "iteration visits " + std::to_string(instances.size()) + " instances, history counts " +
               std::to_string(h->instanceCount);
    }
    for (WriterHistoryMemoryInstance *instance : instancesOfEntries) {
        if (instances.count(instance) == 0) {
            return "an entry names an instance the history does not hold";
        }
    }
    int32_t unacknowledged = 0;
    for (WriterHistoryMemoryInstance *instance : instances) {
        unacknowledged += instance->nonReclaimableSampleCount;
        int32_t held = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&h->entryList); node != nullptr; node = node->next) {
            WriterHistoryMemoryEntry *entry = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
            if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET && entry->instance == instance) {
                held += entry->sampleCount;
            }
        }
        if (held != instance->sampleCount) {
            return "instance holds " + std::to_string(held) + " samples, counts " +
                   std::to_string(instance->sampleCount);
        }
        if (!p.keyless) {
            int32_t listed = 0;
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries); node != nullptr;
                 node = node->next) {
                listed += WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node)->sampleCount;
            }
            if (listed != held) {
                return "instance lists " + std::to_string(listed) + " samples, holds " + std::to_string(held);
            }
        }
        if (p.historyKind == 0 && instance->sampleCount > p.historyDepth) {
            return "instance deeper than its keep-last depth";
        }
        if (p.maxSamplesPerInstance >= 0 && instance->sampleCount > p.maxSamplesPerInstance) {
            return "instance over maxSamplesPerInstance";
        }
        if (instance->nonReclaimableSampleCount < 0 || instance->nonReclaimableSampleCount > instance->sampleCount) {
            return "instance non-reclaimable count " + std::to_string(instance->nonReclaimableSampleCount) + " of " +
                   std::to_string(instance->sampleCount);
        }
    }
    if (unacknowledged != h->nonReclaimableSampleCount) {
        return "instances count " + std::to_string(unacknowledged) + " non-reclaimable samples, history " +
               std::to_string(h->nonReclaimableSampleCount);
    }
    const int32_t all = -1;
    REDASequenceNumber firstSn = {0, 0};
    REDASequenceNumber nextSn = {0, 0};
    table->get_first_available_sn(table, &firstSn, &nextSn, handle, 1, &all);
    const int64_t first = REDASequenceNumber_toInt64(&firstSn);
    const int64_t expectedFirst =
        REDAInlineList_getFirst(&h->entryList) == nullptr
            ? REDASequenceNumber_toInt64(&h->nextSn)
            : REDASequenceNumber_toInt64(
                  &WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(REDAInlineList_getFirst(&h->entryList))
                       ->sn);
    if (first != expectedFirst) {
        return "first available " + std::to_string(first) + ", oldest entry " + std::to_string(expectedFirst);
    }
    return "";
}

#endif
