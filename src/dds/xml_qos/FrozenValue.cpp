/*
 * QoS values of finished elements kept as their difference from the library
 * defaults. A document holds thousands of elements whose records are mostly
 * defaults: a finished element keeps only the runs of 8-byte words where its
 * record differs, and the storage those words point at stays owned by it.
 * Laying the runs over a copy of the defaults gives the record back, byte
 * for byte: a record owns storage through pointers to the heap only, never
 * into itself, and what it owns is never the defaults' own storage, so every
 * owned pointer lies in a run. Three things are shared instead of owned, so
 * that no run keeps them: strings and lists holding exactly what the
 * defaults hold read the defaults' own, and property lists read counted
 * blocks shared along chains of heirs. A record given back owns copies of
 * them again.
 */

#include <atomic>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/FrozenProperties.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

/* The frozen form: a header, the runs, then the words of all runs in order. */
struct FrozenHeader {
    uint32_t runCount;
    uint32_t wordCount : 31;
    /* The property list's words name the elements of a counted block (FrozenProperties.h), not a buffer it owns. */
    uint32_t sharedProperties : 1;
};

/* Where a run lies in the record, and where its words start among the frozen words. */
struct FrozenRun {
    uint16_t firstWord;
    uint16_t wordCount;
    uint32_t wordIndex;
};

static_assert(sizeof(DDS_XMLQosValue) / sizeof(uint64_t) <= UINT16_MAX, "a record's words are counted in 16 bits");

/* Owning members a kind's record may list to be released one by one. */
const uint32_t DDS_XML_QOS_OWNED_MEMBER_LIMIT = 32;

/* Runs this close are one run: a run's header costs one word. */
const uint32_t DDS_XML_QOS_FROZEN_JOIN_GAP = 1;

std::atomic<uint64_t> DDS_XMLQos_g_frozenIds{0};

/* Runs a view remembers, so that the next view of its kind only puts the defaults back there. */
const uint32_t DDS_XML_QOS_VIEW_RUN_COUNT = 64;

/*
 * Two views, so that a copy from one frozen element to another reads both.
 * A view is the defaults of its kind with the owner's runs laid over them:
 * it remembers those runs, and outside them holds the defaults exactly.
 */
struct ViewSlot {
    DDS_XMLQos *owner = nullptr;
    uint64_t id = 0;
    DDS_XMLQosValue *record = nullptr;
    int32_t kind = -1; /* -1: the record is to be filled whole */
    uint32_t runCount = 0;
    FrozenRun runs[DDS_XML_QOS_VIEW_RUN_COUNT];
    /* The elements of the view's property list when the element keeps it in blocks. */
    DDS_Property_t *properties = nullptr;
    uint32_t propertyRoom = 0;
};

struct ViewKeeper {
    ViewSlot slots[2];
    int32_t recent = 0;
    ~ViewKeeper()
    {
        /* Left empty: an element let go later on this thread makes its view again. */
        for (ViewSlot &slot : slots) {
            if (slot.record != nullptr) {
                QELOsapiHeap_freeStructure(slot.record);
            }
            if (slot.properties != nullptr) {
                QELOsapiHeap_freeArray(slot.properties);
            }
            slot = ViewSlot();
        }
    }
};

thread_local ViewKeeper DDS_XMLQos_g_views;

/*
 * Records let go by freezing, kept for the next elements: those of one
 * profile are read at the same time, so a few are enough. Every record has
 * the size of the largest kind, so any kept one serves any kind.
 */
const int32_t DDS_XML_QOS_SPARE_RECORD_COUNT = 8;

struct SpareRecords {
    DDS_XMLQosValue *records[DDS_XML_QOS_SPARE_RECORD_COUNT] = {};
    int32_t count = 0;
    ~SpareRecords()
    {
        while (count > 0) {
            QELOsapiHeap_freeStructure(records[--count]);
        }
    }
};

thread_local SpareRecords DDS_XMLQos_g_spares;

/* Room for the runs of any record while they are gathered: at most one run per two words. */
struct GatheredRuns {
    FrozenRun runs[sizeof(DDS_XMLQosValue) / sizeof(uint64_t) / 2 + 1];
    uint64_t words[sizeof(DDS_XMLQosValue) / sizeof(uint64_t)];
};

thread_local GatheredRuns DDS_XMLQos_g_gathered;

/* Two words at a time, in the vector registers every 64-bit target has. */
typedef uint64_t DDS_XMLQosWordPair __attribute__((vector_size(16)));

/* Whether 16 words equal theirs in the defaults: differences folded together, one test at the end. */
inline bool DDS_XMLQos_sameBlock(const uint64_t *record, const uint64_t *defaults)
{
    DDS_XMLQosWordPair differing = {0, 0};
    for (uint32_t k = 0; k < 16; k += 2) {
        DDS_XMLQosWordPair left;
        DDS_XMLQosWordPair right;
        memcpy(&left, &record[k], sizeof(left));
        memcpy(&right, &defaults[k], sizeof(right));
        differing |= left ^ right;
    }
    return (differing[0] | differing[1]) == 0;
}

/* Calls visit(firstWord, wordCount) for each run of differing words, close runs joined. */
template <typename Visit>
void DDS_XMLQos_forEachRun(const uint64_t *record, const uint64_t *defaults, uint32_t words, Visit visit)
{
    const uint32_t block = 16; /* words compared at once while the record holds the defaults */
    uint32_t at = 0;
    while (at < words) {
        uint32_t end = at + block <= words ? at + block : words;
        if (end - at == block && DDS_XMLQos_sameBlock(&record[at], &defaults[at])) {
            at = end;
            continue;
        }
        /* The block holds a difference: its words one by one, a run going on past its end. */
        while (at < end) {
            if (record[at] == defaults[at]) {
                ++at;
                continue;
            }
            uint32_t first = at;
            uint32_t last = at; /* last differing word of the run */
            for (++at; at < words && at - last <= DDS_XML_QOS_FROZEN_JOIN_GAP + 1; ++at) {
                if (record[at] != defaults[at]) {
                    last = at;
                }
            }
            at = last + 1;
            visit(first, last + 1 - first);
        }
    }
}

/* Lays the frozen runs over a copy of the defaults. */
void DDS_XMLQos_buildRecord(const DDS_XMLQos *self, void *record, const void *defaults, size_t size)
{
    memcpy(record, defaults, size);
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    const FrozenRun *runs = (const FrozenRun *)(const void *)(header + 1);
    const unsigned char *words = (const unsigned char *)(runs + header->runCount);
    unsigned char *to = (unsigned char *)record;
    for (uint32_t i = 0; i < header->runCount; ++i) {
        size_t length = (size_t)runs[i].wordCount * sizeof(uint64_t);
        memcpy(to + (size_t)runs[i].firstWord * sizeof(uint64_t), words, length);
        words += length;
    }
}

/* Lays the element's runs over a view, putting the defaults back where the last owner's runs were. */
bool DDS_XMLQos_buildView(const DDS_XMLQos *self, ViewSlot *slot)
{
    const unsigned char *defaults = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(self->qosKind);
    size_t size = DDS_XMLQos_kindQosSize(self->qosKind);
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    const FrozenRun *runs = (const FrozenRun *)(const void *)(header + 1);
    unsigned char *to = (unsigned char *)slot->record;
    if (slot->kind != self->qosKind) {
        DDS_XMLQos_buildRecord(self, slot->record, defaults, size);
    } else {
        for (uint32_t i = 0; i < slot->runCount; ++i) {
            size_t at = (size_t)slot->runs[i].firstWord * sizeof(uint64_t);
            memcpy(to + at, defaults + at, (size_t)slot->runs[i].wordCount * sizeof(uint64_t));
        }
        const unsigned char *words = (const unsigned char *)(runs + header->runCount);
        for (uint32_t i = 0; i < header->runCount; ++i) {
            size_t length = (size_t)runs[i].wordCount * sizeof(uint64_t);
            memcpy(to + (size_t)runs[i].firstWord * sizeof(uint64_t), words, length);
            words += length;
        }
    }
    if (header->runCount <= DDS_XML_QOS_VIEW_RUN_COUNT) {
        memcpy(slot->runs, runs, header->runCount * sizeof(FrozenRun));
        slot->runCount = header->runCount;
        slot->kind = self->qosKind;
    } else {
        slot->kind = -1;
    }
    if (!header->sharedProperties) {
        return true;
    }
    /* The list's word holds its block: the view reads the whole list, put together in the slot's room. */
    DDS_PropertySeq *list =
        (DDS_PropertySeq *)(void *)(to + DDS_XMLQos_policyPlace(self->qosKind, DDS_PROPERTY_QOS_POLICY_ID)->offset);
    const DDS_XMLQosPropertyBlock *block = (const DDS_XMLQosPropertyBlock *)(const void *)list->contiguous_buffer;
    if (slot->propertyRoom < block->count) {
        DDS_Property_t *room = nullptr;
        if (QELOsapiHeap_allocateArray(&room, block->count, DDS_Property_t) == nullptr) {
            slot->kind = -1;
            return false;
        }
        if (slot->properties != nullptr) {
            QELOsapiHeap_freeArray(slot->properties);
        }
        slot->properties = room;
        slot->propertyRoom = block->count;
    }
    DDS_XMLQosPropertyBlock_fill(block, slot->properties);
    list->contiguous_buffer = slot->properties;
    return true;
}

/* Forgets the views of the element's current frozen state; changed ones are filled whole next time. */
void DDS_XMLQos_dropViews(const DDS_XMLQos *self, bool changed)
{
    for (ViewSlot &slot : DDS_XMLQos_g_views.slots) {
        if (slot.owner == self) {
            slot.owner = nullptr;
            slot.id = 0;
            if (changed) {
                slot.kind = -1;
            }
        }
    }
}

/*
 * Short ranges partly kept and partly the defaults are put together here,
 * two at a time, as views are.
 */
struct AssembledRange {
    uint64_t words[32];
};

struct AssembledRanges {
    AssembledRange ranges[2];
    int32_t next = 0;
};

thread_local AssembledRanges DDS_XMLQos_g_assembled;

/*
 * Puts the words firstWord..lastWord of the element's record at to: the
 * defaults, with the runs from `from` on laid over.
 */
void DDS_XMLQos_assembleRangeAt(uint64_t *to, const DDS_XMLQos *self, const FrozenRun *runs, uint32_t from,
                                uint32_t firstWord, uint32_t lastWord)
{
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(self->qosKind);
    const uint64_t *words = (const uint64_t *)(const void *)(runs + header->runCount);
    memcpy(to, defaults + firstWord, (size_t)(lastWord + 1 - firstWord) * sizeof(uint64_t));
    for (uint32_t i = from; i < header->runCount && runs[i].firstWord <= lastWord; ++i) {
        uint32_t begin = runs[i].firstWord > firstWord ? runs[i].firstWord : firstWord;
        uint32_t end = (uint32_t)runs[i].firstWord + runs[i].wordCount; /* exclusive */
        if (end > lastWord + 1) {
            end = lastWord + 1;
        }
        if (begin < end) {
            memcpy(to + (begin - firstWord), words + runs[i].wordIndex + (begin - runs[i].firstWord),
                   (size_t)(end - begin) * sizeof(uint64_t));
        }
    }
}

/* The words firstWord..lastWord of the element's record, in one of the thread's two short ranges. */
const unsigned char *DDS_XMLQos_assembleRange(const DDS_XMLQos *self, const FrozenRun *runs, uint32_t from,
                                              uint32_t firstWord, uint32_t lastWord)
{
    AssembledRanges &assembled = DDS_XMLQos_g_assembled;
    uint64_t *to = assembled.ranges[assembled.next].words;
    assembled.next = 1 - assembled.next;
    DDS_XMLQos_assembleRangeAt(to, self, runs, from, firstWord, lastWord);
    return (const unsigned char *)to;
}

/* An owning member of a kind's record, by the record's words it lies in. */
struct OwnedWords {
    uint32_t firstWord;
    uint32_t lastWord;
    uint32_t offsetInWords; /* of the member from its first word's start */
    DDS_EntityQosMemberFunction finalize;
};

/* Each kind's owning members in record order; none for a kind released only whole. */
struct OwnedWordTables {
    static const uint32_t WORD_COUNT = sizeof(DDS_XMLQosValue) / sizeof(uint64_t);
    OwnedWords members[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_OWNED_MEMBER_LIMIT];
    uint32_t count[DDS_XML_QOS_KIND_COUNT] = {};
    /* One bit per word of a kind's record that some owning member reaches: asked of every recorded field. */
    uint64_t ownedBits[DDS_XML_QOS_KIND_COUNT][WORD_COUNT / 64 + 1] = {};
    /* The words the owning members reach, as runs joined where members touch: what a comparison leaves out. */
    struct Span {
        uint32_t start; /* bytes, from the record's start */
        uint32_t end;
    };
    Span spans[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_OWNED_MEMBER_LIMIT];
    uint32_t spanCount[DDS_XML_QOS_KIND_COUNT] = {};

    OwnedWordTables()
    {
        typedef const DDS_EntityQosOwnedMember *(*Members)(size_t *);
        static const Members byKind[DDS_XML_QOS_KIND_COUNT] = {
            DDS_DomainParticipantQos_get_owned_membersI,
            DDS_TopicQos_get_owned_membersI,
            DDS_PublisherQos_get_owned_membersI,
            DDS_SubscriberQos_get_owned_membersI,
            DDS_DataWriterQos_get_owned_membersI,
            DDS_DataReaderQos_get_owned_membersI,
            nullptr,
        };
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            size_t total = 0;
            const DDS_EntityQosOwnedMember *owned = byKind[kind] != nullptr ? byKind[kind](&total) : nullptr;
            if (owned == nullptr || total > DDS_XML_QOS_OWNED_MEMBER_LIMIT) {
                continue; /* released whole, through a view */
            }
            uint32_t n = 0;
            for (size_t i = 0; i < total; ++i) {
                if (owned[i].size == 0) {
                    continue;
                }
                OwnedWords member;
                member.firstWord = (uint32_t)(owned[i].offset / sizeof(uint64_t));
                member.lastWord = (uint32_t)((owned[i].offset + owned[i].size - 1) / sizeof(uint64_t));
                member.offsetInWords = (uint32_t)(owned[i].offset % sizeof(uint64_t));
                member.finalize = owned[i].finalize;
                uint32_t at = n++;
                for (; at > 0 && members[kind][at - 1].firstWord > member.firstWord; --at) {
                    members[kind][at] = members[kind][at - 1];
                }
                members[kind][at] = member;
                for (uint32_t w = member.firstWord; w <= member.lastWord && w < WORD_COUNT; ++w) {
                    ownedBits[kind][w / 64] |= (uint64_t)1 << (w % 64);
                }
            }
            count[kind] = n;
            for (uint32_t i = 0; i < n; ++i) {
                Span span = {members[kind][i].firstWord * (uint32_t)sizeof(uint64_t),
                             (members[kind][i].lastWord + 1) * (uint32_t)sizeof(uint64_t)};
                uint32_t &made = spanCount[kind];
                if (made > 0 && span.start <= spans[kind][made - 1].end) {
                    if (span.end > spans[kind][made - 1].end) {
                        spans[kind][made - 1].end = span.end;
                    }
                } else {
                    spans[kind][made++] = span;
                }
            }
        }
    }
};

/*
 * Releases what the frozen form owns, member by member: only the owning
 * members some run reaches are put together (the defaults with the runs
 * laid over) and released; the others hold the defaults' bytes and own
 * nothing of the element. False when the kind is released only whole.
 */
/*
 * A member put together for its release may hold lists reading the
 * defaults' storage: they are emptied first, so that only what the element
 * owns is released.
 */
void DDS_XMLQos_leaveDefaultLists(int32_t kind, const OwnedWords &member, uint64_t *room, const unsigned char *defaults)
{
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    uint32_t first = member.firstWord * (uint32_t)sizeof(uint64_t);
    uint32_t end = (member.lastWord + 1) * (uint32_t)sizeof(uint64_t);
    for (uint32_t i = 0; i < count; ++i) {
        if (lists[i].offset < first || lists[i].offset + lists[i].size > end) {
            continue;
        }
        unsigned char *list = (unsigned char *)room + (lists[i].offset - first);
        const void *storage = DDS_XMLQosDefaultList_storage(defaults + lists[i].offset);
        if (storage != nullptr && DDS_XMLQosDefaultList_storage(list) == storage) {
            DDS_Sequence_initializeI(list);
        }
    }
}

const OwnedWordTables &DDS_XMLQos_ownedWordTables()
{
    static const OwnedWordTables tables;
    return tables;
}

bool DDS_XMLQos_releaseFrozenMembers(const DDS_XMLQos *self, uint32_t skippedOffset)
{
    const OwnedWordTables &tables = DDS_XMLQos_ownedWordTables();
    const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(self->qosKind);
    if (self->qosKind < 0 || self->qosKind >= DDS_XML_QOS_KIND_COUNT || tables.count[self->qosKind] == 0 ||
        defaults == nullptr) {
        return false;
    }
    const OwnedWords *members = tables.members[self->qosKind];
    uint32_t count = tables.count[self->qosKind];
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    const FrozenRun *runs = (const FrozenRun *)(const void *)(header + 1);
    /* Freezing is over when an element is released: its room puts the members together. */
    uint64_t *room = DDS_XMLQos_g_gathered.words;
    /* Members and runs both lie in record order: one walk over both. */
    uint32_t run = 0;
    for (uint32_t m = 0; m < count; ++m) {
        const OwnedWords &member = members[m];
        while (run < header->runCount && (uint32_t)runs[run].firstWord + runs[run].wordCount <= member.firstWord) {
            ++run;
        }
        if (run >= header->runCount) {
            break;
        }
        if (runs[run].firstWord > member.lastWord) {
            continue;
        }
        if (member.firstWord * sizeof(uint64_t) + member.offsetInWords == skippedOffset) {
            continue; /* released by its own count */
        }
        DDS_XMLQos_assembleRangeAt(room, self, runs, run, member.firstWord, member.lastWord);
        DDS_XMLQos_leaveDefaultLists(self->qosKind, member, room, (const unsigned char *)defaults);
        member.finalize((unsigned char *)room + member.offsetInWords);
    }
    return true;
}

/* Where a kind's record holds its property list, or NULL. */
const DDS_XMLQosPolicyPlace *DDS_XMLQos_propertyPlace(int32_t kind)
{
    return DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
}

/* An element's property list while it is put in a block at freeze, and what the record held before. */
struct SharedProperties {
    DDS_PropertySeq *list = nullptr;
    DDS_PropertySeq saved;
    DDS_XMLQosPropertyBlock *block = nullptr;
};

/*
 * Points the record's property list at a block holding its elements, shared
 * with the element it inherits from when the list begins with that
 * element's. Only the elements move: every other field of the list (its
 * maximum among them, which copies take) stays as it was. Elements past the
 * length are not read by anyone and are not kept. Nothing changes when the
 * list cannot be held that way.
 */
void DDS_XMLQos_shareProperties(DDS_XMLQos *self, SharedProperties *shared)
{
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_propertyPlace(self->qosKind);
    /* The release walks the owning members one by one, leaving this one to its block. */
    if (place == nullptr || DDS_XMLQos_ownedWordTables().count[self->qosKind] == 0) {
        return;
    }
    DDS_PropertySeq *list = (DDS_PropertySeq *)(void *)((unsigned char *)self->qos + place->offset);
    if (list->magic != DDS_SEQUENCE_MAGIC_NUMBER || !list->owned || list->length == 0 || list->length > list->maximum) {
        return;
    }
    /* A list that borrows a block's strings begins with that block's list. */
    DDS_XMLQosPropertyBlock *prefix = self->borrowedProperties;
    if (prefix == nullptr) {
        DDS_Boolean error = DDS_BOOLEAN_FALSE;
        DDS_XMLQos *inherited = DDS_XMLQos_getInheritedQos(self, &error);
        prefix = inherited != nullptr && inherited != self && inherited->qosKind == self->qosKind
                     ? DDS_XMLQos_frozenPropertyBlock(inherited)
                     : nullptr;
    }
    DDS_XMLQosPropertyBlock *block = DDS_XMLQosPropertyBlock_make(list, prefix);
    if (block == nullptr) {
        return;
    }
    shared->list = list;
    shared->saved = *list;
    shared->block = block;
    /* Until the record is let go, the word of the elements holds the block; views put the list together. */
    list->contiguous_buffer = (DDS_Property_t *)(void *)block;
}

/* The freeze did not happen: the record holds its own list again. */
void DDS_XMLQos_unshareProperties(SharedProperties *shared)
{
    if (shared->block != nullptr) {
        *shared->list = shared->saved;
        DDS_XMLQosPropertyBlock_release(shared->block);
        shared->block = nullptr;
    }
}

/* Words of a kind's record where its defaults point at a string of the library's own. */
const uint32_t DDS_XML_QOS_CONSTANT_STRING_LIMIT = 32;

struct ConstantStringWords {
    uint16_t words[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_CONSTANT_STRING_LIMIT];
    uint32_t count[DDS_XML_QOS_KIND_COUNT] = {};

    ConstantStringWords()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(kind);
            size_t size = DDS_XMLQos_kindQosSize(kind);
            if (defaults == nullptr || size % sizeof(uint64_t) != 0) {
                continue;
            }
            for (uint32_t w = 0; w < size / sizeof(uint64_t) && count[kind] < DDS_XML_QOS_CONSTANT_STRING_LIMIT; ++w) {
                char *held = nullptr;
                memcpy((void *)&held, &defaults[w], sizeof(held));
                if (held != nullptr && DDS_XMLQos_isLibraryConstantString(held)) {
                    words[kind][count[kind]++] = (uint16_t)w;
                }
            }
        }
    }
};

const ConstantStringWords &DDS_XMLQos_constantStringWords()
{
    static const ConstantStringWords table;
    return table;
}

/* Strings kept per word of the table. */
const int32_t DDS_XML_QOS_KEPT_STRING_COUNT = 4;

/*
 * Strings holding a library string's characters, let go by elements that
 * froze: the next elements, which mostly start from the same, take them
 * instead of copying the library's string again.
 */
struct KeptStrings {
    char *strings[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_CONSTANT_STRING_LIMIT][DDS_XML_QOS_KEPT_STRING_COUNT];
    int32_t count[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_CONSTANT_STRING_LIMIT] = {};
    ~KeptStrings()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            for (uint32_t row = 0; row < DDS_XML_QOS_CONSTANT_STRING_LIMIT; ++row) {
                while (count[kind][row] > 0) {
                    DDS_String_free(strings[kind][row][--count[kind][row]]);
                }
            }
        }
    }
};

thread_local KeptStrings DDS_XMLQos_g_keptStrings;

void DDS_XMLQos_letGoConstantString(int32_t kind, uint32_t row, char *string)
{
    KeptStrings &kept = DDS_XMLQos_g_keptStrings;
    if (kept.count[kind][row] < DDS_XML_QOS_KEPT_STRING_COUNT) {
        kept.strings[kind][row][kept.count[kind][row]++] = string;
        return;
    }
    DDS_String_free(string);
}

/*
 * Per kind, what a copy of a record reading the defaults may give instead
 * of copying: the lists that its copy makes hold exactly the defaults, and
 * the rows of the table whose strings it may leave out (a NULL in the
 * source, which the copy gives as NULL) and have given afterwards. Found
 * once, against one whole copy of the defaults.
 */
struct CopyShortcuts {
    uint32_t lists[DDS_XML_QOS_KIND_COUNT] = {};
    uint32_t rows[DDS_XML_QOS_KIND_COUNT] = {};
    CopyShortcuts()
    {
        const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
        const OwnedWordTables &owned = DDS_XMLQos_ownedWordTables();
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(kind);
            const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(kind);
            uint32_t listCount = 0;
            (void)DDS_XMLQos_defaultLists(kind, &listCount);
            bool strings = table.count[kind] != 0 && owned.count[kind] != 0;
            if ((listCount == 0 && !strings) || defaults == nullptr || ops->size > sizeof(DDS_XMLQosValue)) {
                continue;
            }
            DDS_XMLQosValue *whole = DDS_XMLQos_allocateValue(kind);
            DDS_XMLQosValue *left = DDS_XMLQos_allocateValue(kind);
            DDS_XMLQosValue *trimmed = DDS_XMLQos_allocateValue(kind);
            if (whole != nullptr && left != nullptr && trimmed != nullptr && DDS_XMLQos_initializeRecord(kind, whole)) {
                if (ops->copy(whole, defaults)) {
                    lists[kind] = DDS_XMLQosDefaultList_copiedAsDefaults(kind, whole);
                    rows[kind] = strings ? DDS_XMLQos_findRowsLeftOut(kind, ops, defaults, whole, left, trimmed) : 0;
                }
                ops->finalize(whole);
            }
            DDS_XMLQos_freeValue(trimmed);
            DDS_XMLQos_freeValue(left);
            DDS_XMLQos_freeValue(whole);
        }
    }

    static uint32_t DDS_XMLQos_findRowsLeftOut(int32_t kind, const DDS_XMLQosKindOps *ops, const uint64_t *defaults,
                                               const DDS_XMLQosValue *whole, DDS_XMLQosValue *left,
                                               DDS_XMLQosValue *trimmed)
    {
        const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
        uint32_t rows = table.count[kind] == 32 ? UINT32_MAX : (1u << table.count[kind]) - 1;
        /* A string whose copy gives something else for NULL is not left out: tried again without it. */
        for (int attempt = 0; attempt < 2 && rows != 0; ++attempt) {
            uint32_t nullRows = 0;
            if (DDS_XMLQos_leavesOut(kind, ops, defaults, rows, whole, left, trimmed, &nullRows)) {
                return rows;
            }
            if (nullRows == rows) {
                return 0;
            }
            rows = nullRows;
        }
        return 0;
    }

    /* Whether the copy of the defaults without the strings of rows, those given, is the whole copy. */
    static bool DDS_XMLQos_leavesOut(int32_t kind, const DDS_XMLQosKindOps *ops, const uint64_t *defaults,
                                     uint32_t rows, const DDS_XMLQosValue *whole, DDS_XMLQosValue *left,
                                     DDS_XMLQosValue *trimmed, uint32_t *nullRows)
    {
        const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
        uint64_t *leftWords = (uint64_t *)(void *)left;
        memcpy((void *)trimmed, defaults, ops->size);
        DDS_XMLQos_leaveOutConstantStrings(kind, trimmed, rows);
        if (!DDS_XMLQos_initializeRecord(kind, left)) {
            return false;
        }
        bool same = ops->copy(left, trimmed);
        for (uint32_t i = 0; same && i < table.count[kind]; ++i) {
            uint32_t w = table.words[kind][i];
            if ((rows & (1u << i)) != 0 && leftWords[w] == 0) {
                *nullRows |= 1u << i;
            }
        }
        same = same && *nullRows == rows && DDS_XMLQos_giveConstantStrings(kind, left, rows) &&
               ops->equals(whole, left) && DDS_XMLQos_sameOutsideOwned(kind, whole, left, nullptr, 0);
        ops->finalize(left);
        return same;
    }
};

const CopyShortcuts &DDS_XMLQos_copyShortcuts()
{
    static const CopyShortcuts shortcuts;
    return shortcuts;
}

/* Lists of a kind's defaults that hold storage: at most this many per kind. */
const uint32_t DDS_XML_QOS_DEFAULT_LIST_LIMIT = 4;

/*
 * What freezing changed in the record before it knows that the element
 * freezes: released once it does, put back when it does not, so that a
 * record kept whole owns all its storage as before.
 */
struct FreezeChanges {
    uint16_t stringWords[DDS_XML_QOS_CONSTANT_STRING_LIMIT];
    uint8_t stringRows[DDS_XML_QOS_CONSTANT_STRING_LIMIT]; /* of the words in ConstantStringWords */
    char *strings[DDS_XML_QOS_CONSTANT_STRING_LIMIT];
    uint32_t stringCount = 0;
    const DDS_XMLQosDefaultList *lists[DDS_XML_QOS_DEFAULT_LIST_LIMIT];
    uint64_t savedLists[DDS_XML_QOS_DEFAULT_LIST_LIMIT][sizeof(DDS_StringSeq) / sizeof(uint64_t)];
    uint32_t listCount = 0;
    SharedProperties shared;
};

static_assert(sizeof(DDS_StringSeq) % sizeof(uint64_t) == 0, "list records are whole words");

/*
 * A string the element holds with exactly the characters of the library's
 * own string its defaults point at there goes back to that string: a
 * reader sees only the characters, and the member's release leaves the
 * library's strings alone (the defaults themselves are released through
 * it). The word then holds the defaults' bytes and no run keeps it.
 */
void DDS_XMLQos_returnConstantStrings(DDS_XMLQos *self, uint64_t *record, const uint64_t *defaults,
                                      FreezeChanges *changes)
{
    const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
    if (self->qosKind < 0 || self->qosKind >= DDS_XML_QOS_KIND_COUNT) {
        return;
    }
    for (uint32_t i = 0; i < table.count[self->qosKind]; ++i) {
        uint32_t w = table.words[self->qosKind][i];
        if (record[w] == defaults[w]) {
            continue;
        }
        char *held = nullptr;
        char *constant = nullptr;
        memcpy((void *)&held, &record[w], sizeof(held));
        memcpy((void *)&constant, &defaults[w], sizeof(constant));
        if (held == nullptr || DDS_XMLQos_isLibraryConstantString(held) || strcmp(held, constant) != 0) {
            continue;
        }
        changes->stringWords[changes->stringCount] = (uint16_t)w;
        changes->stringRows[changes->stringCount] = (uint8_t)i;
        changes->strings[changes->stringCount] = held;
        changes->stringCount += 1;
        record[w] = defaults[w];
    }
}

/*
 * A list holding exactly what the defaults' list holds points at the
 * defaults' storage instead of its own copy of it: the words are the
 * defaults' again and no run keeps them. Views read the defaults' storage;
 * a record made again takes a copy (DDS_XMLQos_takeDefaultLists), and the
 * release of the frozen form leaves it alone (DDS_XMLQos_leaveDefaultLists).
 */
void DDS_XMLQos_returnDefaultLists(DDS_XMLQos *self, unsigned char *record, const unsigned char *defaults,
                                   FreezeChanges *changes)
{
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(self->qosKind, &count);
    /* The release walks the owning members one by one, leaving the defaults' storage out. */
    if (DDS_XMLQos_ownedWordTables().count[self->qosKind] == 0) {
        return;
    }
    for (uint32_t i = 0; i < count && changes->listCount < DDS_XML_QOS_DEFAULT_LIST_LIMIT; ++i) {
        const DDS_XMLQosDefaultList &list = lists[i];
        if (list.size > sizeof(changes->savedLists[0]) ||
            !list.sameAsDefaults(record + list.offset, defaults + list.offset)) {
            continue;
        }
        changes->lists[changes->listCount] = &list;
        memcpy(changes->savedLists[changes->listCount], record + list.offset, list.size);
        changes->listCount += 1;
        memcpy(record + list.offset, defaults + list.offset, list.size);
    }
}

/* The element froze: what the record owned and the frozen form does not keep goes. */
void DDS_XMLQos_commitChanges(int32_t kind, FreezeChanges *changes)
{
    for (uint32_t i = 0; i < changes->stringCount; ++i) {
        /* Holding the library's characters, the string may serve the next element that starts from them. */
        DDS_XMLQos_letGoConstantString(kind, changes->stringRows[i], changes->strings[i]);
    }
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    for (uint32_t i = 0; i < changes->listCount; ++i) {
        /* Holding exactly the defaults, the list may serve the next element that starts from them. */
        DDS_XMLQosDefaultList_letGo(kind, (uint32_t)(changes->lists[i] - lists), changes->savedLists[i]);
    }
    if (changes->shared.block != nullptr) {
        /* The block holds copies of the elements: the record's own go. */
        (void)DDS_PropertySeq_finalize(&changes->shared.saved);
    }
}

/* The element stays as it was: the record gets back all it owned. */
void DDS_XMLQos_rollBackChanges(FreezeChanges *changes, unsigned char *record)
{
    for (uint32_t i = 0; i < changes->stringCount; ++i) {
        memcpy(record + changes->stringWords[i] * sizeof(uint64_t), (const void *)&changes->strings[i], sizeof(char *));
    }
    for (uint32_t i = 0; i < changes->listCount; ++i) {
        memcpy(record + changes->lists[i]->offset, changes->savedLists[i], changes->lists[i]->size);
    }
    DDS_XMLQos_unshareProperties(&changes->shared);
}

/* Own copies of the defaults' lists a frozen element read; the bits of those taken. False when memory ran out. */
bool DDS_XMLQos_takeDefaultLists(int32_t kind, unsigned char *record, const unsigned char *defaults, uint32_t *taken)
{
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    *taken = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const void *storage = DDS_XMLQosDefaultList_storage(defaults + lists[i].offset);
        if (storage == nullptr || DDS_XMLQosDefaultList_storage(record + lists[i].offset) != storage) {
            continue;
        }
        if (!lists[i].takeCopy(record + lists[i].offset, defaults + lists[i].offset)) {
            return false;
        }
        *taken |= 1u << i;
    }
    return true;
}

/* Lets the copies taken go again, the lists reading the defaults' storage as before. */
void DDS_XMLQos_dropDefaultListCopies(int32_t kind, unsigned char *record, const unsigned char *defaults,
                                      uint32_t taken)
{
    uint32_t count = 0;
    const DDS_XMLQosDefaultList *lists = DDS_XMLQos_defaultLists(kind, &count);
    for (uint32_t i = 0; i < count; ++i) {
        if ((taken & (1u << i)) != 0) {
            lists[i].finalize(record + lists[i].offset);
            memcpy(record + lists[i].offset, defaults + lists[i].offset, lists[i].size);
        }
    }
}

/*
 * A record given back owns its strings as every live record does: a
 * handler or a copy may free what the field holds without asking whether it
 * is the library's. False when memory ran out; the copies made are freed.
 */
bool DDS_XMLQos_takeConstantStrings(int32_t kind, uint64_t *record, const uint64_t *defaults)
{
    const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
    uint16_t made[DDS_XML_QOS_CONSTANT_STRING_LIMIT];
    uint32_t madeCount = 0;
    for (uint32_t i = 0; i < table.count[kind]; ++i) {
        uint32_t w = table.words[kind][i];
        if (record[w] != defaults[w]) {
            continue;
        }
        char *constant = nullptr;
        memcpy((void *)&constant, &defaults[w], sizeof(constant));
        char *copy = DDS_String_dup(constant);
        if (copy == nullptr) {
            /* Only the copies made here: the frozen form still owns every other string. */
            for (uint32_t j = 0; j < madeCount; ++j) {
                char *held = nullptr;
                memcpy((void *)&held, &record[made[j]], sizeof(held));
                DDS_String_free(held);
                record[made[j]] = defaults[made[j]];
            }
            return false;
        }
        memcpy(&record[w], (const void *)&copy, sizeof(copy));
        made[madeCount++] = (uint16_t)w;
    }
    return true;
}

} /* namespace */

uint32_t DDS_XMLQos_defaultListsCopiedAsDefaults(int32_t kind)
{
    return kind >= 0 && kind < DDS_XML_QOS_KIND_COUNT ? DDS_XMLQos_copyShortcuts().lists[kind] : 0;
}

uint32_t DDS_XMLQos_constantStringsReadingDefaults(int32_t kind, const void *source)
{
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT) {
        return 0;
    }
    const uint32_t leftOut = DDS_XMLQos_copyShortcuts().rows[kind];
    if (leftOut == 0) {
        return 0;
    }
    const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
    const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(kind);
    const uint64_t *words = (const uint64_t *)source;
    uint32_t rows = 0;
    for (uint32_t i = 0; i < table.count[kind]; ++i) {
        uint32_t w = table.words[kind][i];
        if (words[w] == defaults[w]) {
            rows |= 1u << i;
        }
    }
    return rows & leftOut;
}

void DDS_XMLQos_leaveOutConstantStrings(int32_t kind, void *source, uint32_t rows)
{
    const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
    uint64_t *words = (uint64_t *)source;
    for (uint32_t i = 0; i < table.count[kind]; ++i) {
        if ((rows & (1u << i)) != 0) {
            words[table.words[kind][i]] = 0;
        }
    }
}

DDS_Boolean DDS_XMLQos_giveConstantStrings(int32_t kind, void *record, uint32_t rows)
{
    const ConstantStringWords &table = DDS_XMLQos_constantStringWords();
    const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(kind);
    uint64_t *words = (uint64_t *)record;
    KeptStrings &kept = DDS_XMLQos_g_keptStrings;
    for (uint32_t i = 0; i < table.count[kind]; ++i) {
        if ((rows & (1u << i)) == 0) {
            continue;
        }
        uint32_t w = table.words[kind][i];
        char *given = nullptr;
        if (kept.count[kind][i] > 0) {
            given = kept.strings[kind][i][--kept.count[kind][i]];
        } else {
            char *constant = nullptr;
            memcpy((void *)&constant, &defaults[w], sizeof(constant));
            given = DDS_String_dup(constant);
            if (given == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(constant));
                return DDS_BOOLEAN_FALSE;
            }
        }
        memcpy(&words[w], (const void *)&given, sizeof(given));
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLQosPropertyBlock *DDS_XMLQos_frozenPropertyBlock(DDS_XMLQos *self)
{
    if (self->frozen == nullptr || !((const FrozenHeader *)(const void *)self->frozen)->sharedProperties) {
        return nullptr;
    }
    /* The word of the list's elements holds the block: read as it was frozen, not through a view. */
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_propertyPlace(self->qosKind);
    uint32_t word = (place->offset + (uint32_t)offsetof(DDS_PropertySeq, contiguous_buffer)) / sizeof(uint64_t);
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    uint64_t held = 0;
    DDS_XMLQos_assembleRangeAt(&held, self, (const FrozenRun *)(const void *)(header + 1), 0, word, word);
    DDS_XMLQosPropertyBlock *block = nullptr;
    memcpy((void *)&block, &held, sizeof(block));
    return block;
}

DDS_Boolean DDS_XMLQos_sameOutsideOwned(int32_t kind, const void *left, const void *right,
                                        const DDS_XMLQosModificationEntry *skipped, int32_t skippedCount)
{
    const OwnedWordTables &tables = DDS_XMLQos_ownedWordTables();
    size_t size = DDS_XMLQos_kindQosSize(kind);
    const uint32_t limit = 64;
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT || tables.count[kind] == 0 || skippedCount < 0 ||
        (uint32_t)skippedCount > limit) {
        return DDS_BOOLEAN_FALSE;
    }
    /* The skipped fields ordered by start; the owning members already are. */
    struct Range {
        uint32_t start;
        uint32_t end;
    };
    Range fields[limit];
    uint32_t fieldCount = 0;
    for (int32_t i = 0; i < skippedCount; ++i) {
        uint32_t at = fieldCount++;
        for (; at > 0 && fields[at - 1].start > skipped[i].position; --at) {
            fields[at] = fields[at - 1];
        }
        fields[at] = {skipped[i].position, skipped[i].position + skipped[i].size};
    }
    const OwnedWordTables::Span *members = tables.spans[kind];
    uint32_t memberCount = tables.spanCount[kind];
    const unsigned char *a = (const unsigned char *)left;
    const unsigned char *b = (const unsigned char *)right;
    uint32_t at = 0;
    uint32_t m = 0;
    uint32_t f = 0;
    /* The two ordered lists walked together: the bytes between one range left out and the next are compared. */
    for (;;) {
        bool member = m < memberCount && (f >= fieldCount || members[m].start <= fields[f].start);
        bool more = member || f < fieldCount;
        Range next = {(uint32_t)size, (uint32_t)size};
        if (member) {
            next = {members[m].start, members[m].end};
            ++m;
        } else if (more) {
            next = fields[f++];
        }
        uint32_t end = next.start < size ? next.start : (uint32_t)size;
        if (end > at && memcmp(a + at, b + at, end - at) != 0) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!more) {
            return DDS_BOOLEAN_TRUE;
        }
        if (next.end > at) {
            at = next.end;
        }
    }
}

DDS_Boolean DDS_XMLQos_reachesOwned(int32_t kind, uint32_t position, uint32_t size)
{
    const OwnedWordTables &tables = DDS_XMLQos_ownedWordTables();
    if (kind < 0 || kind >= DDS_XML_QOS_KIND_COUNT || tables.count[kind] == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    uint32_t firstWord = position / (uint32_t)sizeof(uint64_t);
    uint32_t lastWord = (position + (size != 0 ? size - 1 : 0)) / (uint32_t)sizeof(uint64_t);
    if (lastWord >= OwnedWordTables::WORD_COUNT) {
        return DDS_BOOLEAN_TRUE;
    }
    for (uint32_t w = firstWord; w <= lastWord; ++w) {
        if ((tables.ownedBits[kind][w / 64] >> (w % 64)) & 1) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_XMLQosValue *DDS_XMLQos_allocateValue(int32_t kind)
{
    DDS_XMLQosValue *value = DDS_XMLQos_allocateValueToFill(kind);
    if (value != nullptr) {
        memset(value, 0, DDS_XMLQos_kindQosSize(kind));
    }
    return value;
}

DDS_XMLQosValue *DDS_XMLQos_allocateValueToFill(int32_t kind)
{
    size_t size = DDS_XMLQos_kindQosSize(kind);
    if (size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "unknown self->qosKind");
        return nullptr;
    }
    SpareRecords &spares = DDS_XMLQos_g_spares;
    if (spares.count > 0) {
        return spares.records[--spares.count];
    }
    DDS_XMLQosValue *value = nullptr;
    if (QELOsapiHeap_allocateStructure(&value, union DDS_XMLQosValue) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLQosValue));
        return nullptr;
    }
    return value;
}

void DDS_XMLQos_freeValue(DDS_XMLQosValue *value)
{
    if (value == nullptr) {
        return;
    }
    SpareRecords &spares = DDS_XMLQos_g_spares;
    if (spares.count < DDS_XML_QOS_SPARE_RECORD_COUNT) {
        spares.records[spares.count++] = value;
        return;
    }
    QELOsapiHeap_freeStructure(value);
}

void DDS_XMLQos_freeze(DDS_XMLQos *self)
{
    if (self->qos == nullptr || self->frozen != nullptr) {
        return;
    }
    /* Known only of the state frozen here; a record kept whole may change. */
    uint8_t chainState =
        self->chainState == DDS_XML_QOS_CHAIN_RESOLVED ? DDS_XML_QOS_CHAIN_FROZEN : DDS_XML_QOS_CHAIN_NONE;
    self->chainState = DDS_XML_QOS_CHAIN_NONE;
    size_t size = DDS_XMLQos_kindQosSize(self->qosKind);
    const void *defaults = DDS_XMLQos_libraryDefaultQos(self->qosKind);
    if (defaults == nullptr || size == 0 || size % sizeof(uint64_t) != 0) {
        return;
    }
    uint64_t *record = (uint64_t *)(void *)self->qos;
    const uint64_t *base = (const uint64_t *)defaults;
    FreezeChanges changes;
    DDS_XMLQos_returnConstantStrings(self, record, base, &changes);
    DDS_XMLQos_returnDefaultLists(self, (unsigned char *)record, (const unsigned char *)base, &changes);
    DDS_XMLQos_shareProperties(self, &changes.shared);
    /* A frozen form that keeps the list as the record held it owns its strings. */
    if (self->borrowedProperties != nullptr && changes.shared.block == nullptr && !DDS_XMLQos_ownProperties(self)) {
        DDS_XMLQos_rollBackChanges(&changes, (unsigned char *)record);
        return;
    }
    uint32_t words = (uint32_t)(size / sizeof(uint64_t));
    /* Runs are gathered once into the thread's room, then copied out at their size. */
    FrozenRun *gathered = DDS_XMLQos_g_gathered.runs;
    uint64_t *gatheredWords = DDS_XMLQos_g_gathered.words;
    uint32_t runCount = 0;
    uint32_t wordCount = 0;
    DDS_XMLQos_forEachRun(record, base, words, [&](uint32_t first, uint32_t count) {
        gathered[runCount].firstWord = (uint16_t)first;
        gathered[runCount].wordCount = (uint16_t)count;
        gathered[runCount].wordIndex = wordCount;
        runCount += 1;
        memcpy(&gatheredWords[wordCount], &record[first], (size_t)count * sizeof(uint64_t));
        wordCount += count;
    });
    size_t frozenSize = sizeof(FrozenHeader) + runCount * sizeof(FrozenRun) + (size_t)wordCount * sizeof(uint64_t);
    if (frozenSize >= size) {
        DDS_XMLQos_rollBackChanges(&changes, (unsigned char *)record);
        return;
    }
    unsigned char *frozen = nullptr;
    if (QELOsapiHeap_reallocateTyped(&frozen, QELOsapiHeap_clampSize(frozenSize), -1, QEL_FALSE, QEL_FALSE,
                                     "QELOsapiHeap_allocateBufferNotAligned", QEL_OSAPI_HEAP_TAG_BUFFER,
                                     "unsigned char") == nullptr) {
        DDS_XMLQos_rollBackChanges(&changes, (unsigned char *)record);
        return; /* the record stays as it is */
    }
    FrozenHeader *header = (FrozenHeader *)(void *)frozen;
    header->runCount = runCount;
    header->wordCount = wordCount;
    header->sharedProperties = changes.shared.block != nullptr ? 1 : 0;
    if (self->borrowedProperties != nullptr) {
        /* The new block shares the borrowed one as its prefix: only the record's own strings go. */
        DDS_XMLQos_leaveBorrowedProperties(self, &changes.shared.saved);
    }
    DDS_XMLQos_commitChanges(self->qosKind, &changes);
    FrozenRun *runs = (FrozenRun *)(void *)(header + 1);
    memcpy(runs, gathered, runCount * sizeof(FrozenRun));
    memcpy(runs + runCount, gatheredWords, (size_t)wordCount * sizeof(uint64_t));
    /* The storage the record owns now belongs to the frozen form: the record goes without finalizing. */
    DDS_XMLQos_freeValue(self->qos);
    self->qos = nullptr;
    self->frozen = frozen;
    self->frozenId = DDS_XMLQos_g_frozenIds.fetch_add(1, std::memory_order_relaxed) + 1;
    self->chainState = chainState;
}

DDS_XMLQosValue *DDS_XMLQos_value(DDS_XMLQos *self)
{
    if (self == nullptr || self->qos != nullptr || self->frozen == nullptr) {
        /* Whoever asks for the record may change or free any of its strings. */
        if (self != nullptr && self->borrowedProperties != nullptr && !DDS_XMLQos_ownProperties(self)) {
            return nullptr;
        }
        return self != nullptr ? self->qos : nullptr;
    }
    DDS_XMLQosValue *value = DDS_XMLQos_allocateValue(self->qosKind);
    if (value == nullptr) {
        return nullptr;
    }
    const uint64_t *defaults = (const uint64_t *)DDS_XMLQos_libraryDefaultQos(self->qosKind);
    DDS_XMLQos_buildRecord(self, value, defaults, DDS_XMLQos_kindQosSize(self->qosKind));
    unsigned char *bytes = (unsigned char *)(void *)value;
    uint32_t taken = 0;
    if (!DDS_XMLQos_takeDefaultLists(self->qosKind, bytes, (const unsigned char *)defaults, &taken)) {
        DDS_XMLQos_dropDefaultListCopies(self->qosKind, bytes, (const unsigned char *)defaults, taken);
        DDS_XMLQos_freeValue(value);
        return nullptr;
    }
    /* The record owns its property list again: a copy of the block's, with the maximum it had. */
    DDS_XMLQosPropertyBlock *block = DDS_XMLQos_frozenPropertyBlock(self);
    DDS_PropertySeq *list = nullptr;
    if (block != nullptr) {
        list = (DDS_PropertySeq *)(void *)((unsigned char *)value + DDS_XMLQos_propertyPlace(self->qosKind)->offset);
        DDS_PropertySeq copy;
        (void)DDS_PropertySeq_initialize(&copy);
        DDS_Property_t *whole = nullptr;
        if (QELOsapiHeap_allocateArray(&whole, block->count, DDS_Property_t) != nullptr) {
            DDS_XMLQosPropertyBlock_fill(block, whole);
            DDS_PropertySeq flat = *list;
            flat.contiguous_buffer = whole;
            if (DDS_PropertySeq_copy(&copy, &flat) == nullptr) {
                (void)DDS_PropertySeq_finalize(&copy);
            }
            QELOsapiHeap_freeArray(whole);
        }
        if (whole == nullptr || copy.contiguous_buffer == nullptr || copy.maximum != list->maximum) {
            (void)DDS_PropertySeq_finalize(&copy);
            DDS_XMLQos_dropDefaultListCopies(self->qosKind, bytes, (const unsigned char *)defaults, taken);
            DDS_XMLQos_freeValue(value);
            return nullptr;
        }
        list->contiguous_buffer = copy.contiguous_buffer;
    }
    if (!DDS_XMLQos_takeConstantStrings(self->qosKind, (uint64_t *)(void *)value, defaults)) {
        if (list != nullptr) {
            DDS_PropertySeq copy = *list;
            (void)DDS_PropertySeq_finalize(&copy);
        }
        DDS_XMLQos_dropDefaultListCopies(self->qosKind, bytes, (const unsigned char *)defaults, taken);
        /* The record's other storage is still the frozen form's: it goes without finalizing. */
        DDS_XMLQos_freeValue(value);
        return nullptr;
    }
    DDS_XMLQos_dropViews(self, false);
    QELOsapiHeap_freeBufferNotAligned(self->frozen);
    DDS_XMLQosPropertyBlock_release(block);
    self->frozen = nullptr;
    self->frozenId = 0;
    self->qos = value;
    self->chainState = DDS_XML_QOS_CHAIN_NONE; /* whoever asked for the record may change it */
    return value;
}

const unsigned char *DDS_XMLQos_sourceBytes(DDS_XMLQos *self)
{
    if (self->qos != nullptr || self->frozen == nullptr) {
        return (const unsigned char *)self->qos;
    }
    ViewKeeper &views = DDS_XMLQos_g_views;
    for (int32_t i = 0; i < 2; ++i) {
        if (views.slots[i].owner == self && views.slots[i].id == self->frozenId) {
            views.recent = i;
            return (const unsigned char *)views.slots[i].record;
        }
    }
    int32_t i = 1 - views.recent;
    ViewSlot &slot = views.slots[i];
    if (slot.record == nullptr && QELOsapiHeap_allocateStructure(&slot.record, union DDS_XMLQosValue) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLQosValue));
        return nullptr;
    }
    if (!DDS_XMLQos_buildView(self, &slot)) {
        slot.owner = nullptr;
        slot.id = 0;
        return nullptr;
    }
    slot.owner = self;
    slot.id = self->frozenId;
    views.recent = i;
    return (const unsigned char *)slot.record;
}

namespace {

/* The defaults of each kind, read at nearly every read of a frozen element's bytes: looked up once. */
struct DefaultRecords {
    const unsigned char *bytes[DDS_XML_QOS_KIND_COUNT];
    DefaultRecords()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            bytes[kind] = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(kind);
        }
    }
};

inline const unsigned char *DDS_XMLQos_defaultBytes(int32_t kind)
{
    static const DefaultRecords records;
    return kind >= 0 && kind < DDS_XML_QOS_KIND_COUNT ? records.bytes[kind] : nullptr;
}

/* A range partly kept and partly the defaults: put together when short, else read through a view. */
__attribute__((noinline)) const unsigned char *DDS_XMLQos_sourceMixedRange(DDS_XMLQos *self, const FrozenRun *runs,
                                                                           uint32_t from, uint32_t position,
                                                                           uint32_t firstWord, uint32_t lastWord)
{
    if (lastWord - firstWord < sizeof(AssembledRange::words) / sizeof(uint64_t)) {
        return DDS_XMLQos_assembleRange(self, runs, from, firstWord, lastWord) +
               (position - firstWord * sizeof(uint64_t));
    }
    const unsigned char *view = DDS_XMLQos_sourceBytes(self);
    return view != nullptr ? view + position : nullptr;
}

} /* namespace */

namespace {

/* Where each kind's property list names its elements (UINT32_MAX: the kind has no list): asked at every read. */
struct PropertyElementWords {
    uint32_t offsets[DDS_XML_QOS_KIND_COUNT];
    PropertyElementWords()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
            offsets[kind] =
                place != nullptr ? place->offset + (uint32_t)offsetof(DDS_PropertySeq, contiguous_buffer) : UINT32_MAX;
        }
    }
};

/* Whether the bytes reach the word of a kind's property list that names its elements. */
inline bool DDS_XMLQos_readsPropertyElements(int32_t kind, uint32_t position, uint32_t size)
{
    static const PropertyElementWords words;
    uint32_t word = words.offsets[kind];
    return word != UINT32_MAX && position < word + sizeof(DDS_Property_t *) && word < position + (size != 0 ? size : 1);
}

} /* namespace */

const unsigned char *DDS_XMLQos_sourceRange(DDS_XMLQos *self, uint32_t position, uint32_t size)
{
    if (self->qos != nullptr || self->frozen == nullptr) {
        return self->qos != nullptr ? (const unsigned char *)self->qos + position : nullptr;
    }
    const FrozenHeader *header = (const FrozenHeader *)(const void *)self->frozen;
    const FrozenRun *runs = (const FrozenRun *)(const void *)(header + 1);
    if (header->sharedProperties && DDS_XMLQos_readsPropertyElements(self->qosKind, position, size)) {
        /* The frozen words name the list's block; the view holds the list put together. */
        const unsigned char *view = DDS_XMLQos_sourceBytes(self);
        return view != nullptr ? view + position : nullptr;
    }
    uint32_t firstWord = position / (uint32_t)sizeof(uint64_t);
    uint32_t lastWord = (position + (size != 0 ? size - 1 : 0)) / (uint32_t)sizeof(uint64_t);
    /* The last run starting at or before the range's first word. */
    uint32_t low = 0;
    uint32_t high = header->runCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (runs[middle].firstWord <= firstWord) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low > 0) {
        const FrozenRun &run = runs[low - 1];
        uint32_t runEnd = (uint32_t)run.firstWord + run.wordCount;
        if (lastWord < runEnd) {
            const unsigned char *words = (const unsigned char *)(runs + header->runCount);
            return words + (size_t)run.wordIndex * sizeof(uint64_t) + (position - run.firstWord * sizeof(uint64_t));
        }
        if (firstWord < runEnd) {
            return DDS_XMLQos_sourceMixedRange(self, runs, low - 1, position, firstWord, lastWord);
        }
    }
    if (low >= header->runCount || lastWord < runs[low].firstWord) {
        return DDS_XMLQos_defaultBytes(self->qosKind) + position;
    }
    return DDS_XMLQos_sourceMixedRange(self, runs, low > 0 ? low - 1 : 0, position, firstWord, lastWord);
}

void DDS_XMLQos_finalizeValue(DDS_XMLQos *self)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    if (ops == nullptr || ops->size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "unknown self->qosKind");
        return;
    }
    if (self->frozen != nullptr) {
        DDS_XMLQosPropertyBlock *block = DDS_XMLQos_frozenPropertyBlock(self);
        uint32_t skipped = block != nullptr ? DDS_XMLQos_propertyPlace(self->qosKind)->offset : UINT32_MAX;
        if (!DDS_XMLQos_releaseFrozenMembers(self, skipped)) {
            /* Finalizing a view releases what the frozen form owns, without making the record again. */
            DDS_XMLQosValue *view = (DDS_XMLQosValue *)(void *)DDS_XMLQos_sourceBytes(self);
            if (view != nullptr) {
                ops->finalize(view);
            }
        }
        DDS_XMLQos_dropViews(self, true);
        QELOsapiHeap_freeBufferNotAligned(self->frozen);
        DDS_XMLQosPropertyBlock_release(block);
        self->frozen = nullptr;
        self->frozenId = 0;
        return;
    }
    if (self->qos != nullptr) {
        if (self->borrowedProperties != nullptr) {
            DDS_XMLQos_leaveBorrowedProperties(
                self, (DDS_PropertySeq *)(void *)((unsigned char *)self->qos +
                                                  DDS_XMLQos_propertyPlace(self->qosKind)->offset));
        }
        ops->finalize(self->qos);
        DDS_XMLQos_freeValue(self->qos);
        self->qos = nullptr;
    }
}
