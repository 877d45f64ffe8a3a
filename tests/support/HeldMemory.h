#ifndef QEL_TESTS_SUPPORT_HELDMEMORY_H
#define QEL_TESTS_SUPPORT_HELDMEMORY_H

/*
 * What a process holds while it runs, for tests that look for growth over rounds of churn: the live heap, and the
 * record count of every table of a database by table name.
 */
#include <malloc.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "event/ActiveGenerator.h"
#include "osapi/Semaphore.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/Worker.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_HELD_MEMORY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_HELD_MEMORY_SANITIZED 1
#endif

#ifdef QEL_HELD_MEMORY_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

/*
 * Whether HeldMemory_heapBytes counts exactly what the program allocated and has not freed: only a sanitizer's
 * allocator does. The C library's count of chunks in use also counts what its per-thread caches hold, which drifts
 * by a kilobyte or two a round in a busy process: tests compare the heap only where it is counted.
 */
#ifdef QEL_HELD_MEMORY_SANITIZED
const bool kHeldMemoryHeapCounted = true;
#else
const bool kHeldMemoryHeapCounted = false;
#endif

/*
 * Bytes the program holds on the heap now. Under a sanitizer its allocator owns malloc and counts what is allocated
 * and not yet freed (what it keeps in quarantine is not counted); otherwise the C library's in-use chunks, those it
 * mapped apart included.
 */
inline long HeldMemory_heapBytes()
{
#ifdef QEL_HELD_MEMORY_SANITIZED
    return (long)__sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return (long)info.uordblks + (long)info.hblkhd;
#endif
}

/* Records per table name (tables of one name summed): every table the database holds, its table of tables aside. */
typedef std::map<std::string, long> HeldMemoryTableCounts;

/* The counts of the database's tables as the worker's cursor on its table of tables walks them. */
inline HeldMemoryTableCounts HeldMemory_tableCounts(REDADatabase *database, REDAWorker *worker)
{
    HeldMemoryTableCounts counts;
    REDACursor *tables = (REDACursor *)REDAWorker_assertObject(worker, database->tableOfTablesCursors);
    if (tables == nullptr || !REDACursor_start(tables, nullptr)) {
        return counts;
    }
    /* A table stays in memory while a started cursor can still reach its record. */
    for (QELBool more = REDACursor_gotoTop(tables) && REDACursor_gotoNext(tables); more;
         more = REDACursor_gotoNext(tables)) {
        const REDATable *table = *(REDATable *const *)REDACursor_getKey(tables);
        counts[table->name] += __atomic_load_n(&table->records->nodeCount, __ATOMIC_RELAXED);
    }
    REDACursor_finish(tables);
    return counts;
}

/*
 * The events an event thread holds, waiting and being fired: what a participant keeps scheduled for its endpoints and
 * peers; -1 when they cannot be counted. Counted among a round's tables as kHeldMemoryEventsName, the rounds' growth
 * check takes them as it takes a table.
 */
const char *const kHeldMemoryEventsName = "(events)";
inline long HeldMemory_eventCount(QELEventGenerator *generator)
{
    QELEventActiveGenerator *active = (QELEventActiveGenerator *)generator;
    if (active == nullptr || QELOsapiSemaphore_take(active->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        return -1;
    }
    const long count = REDAInlineList_getSize(&active->waitingList) + REDAInlineList_getSize(&active->firingList);
    QELOsapiSemaphore_give(active->mutex);
    return count;
}

/* The tables whose counts differ between the two, "name before -> now" each ("" when none does). */
inline std::string HeldMemory_tableChanges(const HeldMemoryTableCounts &before, const HeldMemoryTableCounts &now)
{
    std::string changes;
    HeldMemoryTableCounts names = before;
    names.insert(now.begin(), now.end());
    for (const auto &each : names) {
        const auto was = before.find(each.first);
        const auto is = now.find(each.first);
        const long from = was == before.end() ? 0 : was->second;
        const long to = is == now.end() ? 0 : is->second;
        if (from != to) {
            changes += each.first + " " + std::to_string(from) + " -> " + std::to_string(to) + "; ";
        }
    }
    return changes;
}

/* What the process held at the end of one round of churn. */
struct HeldMemoryRound {
    long heap;
    HeldMemoryTableCounts tables;
};

/* The least heap of the rounds [from, to). */
inline long HeldMemory_leastHeap(const std::vector<HeldMemoryRound> &rounds, size_t from, size_t to)
{
    long least = rounds[from].heap;
    for (size_t i = from; i < to; ++i) {
        least = std::min(least, rounds[i].heap);
    }
    return least;
}

/* Each table's least count over the rounds [from, to); a table missing from a round counts 0 there. */
inline HeldMemoryTableCounts HeldMemory_leastTables(const std::vector<HeldMemoryRound> &rounds, size_t from, size_t to)
{
    HeldMemoryTableCounts least = rounds[from].tables;
    for (size_t i = from; i < to; ++i) {
        for (const auto &each : rounds[i].tables) {
            least.emplace(each.first, 0);
        }
        for (auto &each : least) {
            const auto found = rounds[i].tables.find(each.first);
            each.second = std::min(each.second, found == rounds[i].tables.end() ? 0l : found->second);
        }
    }
    return least;
}

/* The heap at the end of each round, separated by spaces. */
inline std::string HeldMemory_heapTrace(const std::vector<HeldMemoryRound> &rounds)
{
    std::string trace;
    for (const HeldMemoryRound &round : rounds) {
        trace += (trace.empty() ? "" : " ") + std::to_string(round.heap);
    }
    return trace;
}

/*
 * How much more the rounds hold as they go on, over the last three spans of `span` rounds each: the tables whose
 * least count grew from the first span to the second and again to the third ("" when none did), and the least of the
 * two growths of the least heap. A record kept per round raises the least of every later span, while a pool that grew
 * once, or a buffer that happened to be out at one round's end, raises it at one step at most. `slack` names the
 * counts that must grow by more than so many at each step to count as grown.
 */
inline void HeldMemory_growth(const std::vector<HeldMemoryRound> &rounds, size_t span, std::string *grownTables,
                              long *heapGrowth, const std::map<std::string, long> &slack = {})
{
    const size_t n = rounds.size();
    if (span == 0 || n < 3 * span) {
        *grownTables = "fewer than three spans of rounds measured\n";
        *heapGrowth = 0;
        return;
    }
    HeldMemoryTableCounts least[3];
    long heap[3];
    for (size_t i = 0; i < 3; ++i) {
        const size_t from = n - (3 - i) * span;
        least[i] = HeldMemory_leastTables(rounds, from, from + span);
        heap[i] = HeldMemory_leastHeap(rounds, from, from + span);
    }
    grownTables->clear();
    for (const auto &last : least[2]) {
        const auto middle = least[1].find(last.first);
        const auto before = least[0].find(last.first);
        const long was = middle == least[1].end() ? 0 : middle->second;
        const long first = before == least[0].end() ? 0 : before->second;
        const auto allowed = slack.find(last.first);
        const long steps = allowed == slack.end() ? 0 : allowed->second;
        if (last.second > was + steps && was > first + steps) {
            *grownTables += last.first + " " + std::to_string(first) + " -> " + std::to_string(was) + " -> " +
                            std::to_string(last.second) + "\n";
        }
    }
    *heapGrowth = std::min(heap[1] - heap[0], heap[2] - heap[1]);
}

/*
 * Appends what the process holds now to rounds (reserved beforehand): the heap first, then the tables of the
 * database as the worker sees them, with the counts `more` adds to them. *ownBytes (0 before the first round) gathers
 * what the rounds' own records take, which the heap leaves out.
 */
inline void HeldMemory_measure(std::vector<HeldMemoryRound> *rounds, long *ownBytes, REDADatabase *database,
                               REDAWorker *worker, const std::function<void(HeldMemoryTableCounts &)> &more = {})
{
    const long heap = HeldMemory_heapBytes() - *ownBytes;
    rounds->push_back({heap, HeldMemory_tableCounts(database, worker)});
    if (more) {
        more(rounds->back().tables);
    }
    *ownBytes += HeldMemory_heapBytes() - heap - *ownBytes;
}

#endif
