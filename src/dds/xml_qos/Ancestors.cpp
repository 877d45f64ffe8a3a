/* Which objects may be bases, and the flattening of an element's bases into one ordered ancestor list. */

#include <string.h>

#include <atomic>

#include "dds/xml_qos/ObjectSet.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "osapi/Heap.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* The tags of one kind collapse onto one name: writer_qos and reader_qos are the short forms. */
static const char *DDS_XMLQos_normalTag(const char *tag)
{
    if (REDAString_compareIgnoreCase(tag, "datawriter_qos") == 0) {
        return "writer_qos";
    }
    if (REDAString_compareIgnoreCase(tag, "datareader_qos") == 0) {
        return "reader_qos";
    }
    return tag;
}

DDS_Boolean DDS_XMLQos_isEquivalentTag(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Tags are mostly written alike: equal bytes settle it without a folding comparison. */
    if (strcmp(left, right) == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    /* Only the long forms are renamed, and to shorter names: tags of one length are equivalent when equal. */
    if (strlen(left) == strlen(right)) {
        return REDAString_compareIgnoreCase(left, right) == 0;
    }
    return REDAString_compareIgnoreCase(DDS_XMLQos_normalTag(left), DDS_XMLQos_normalTag(right)) == 0;
}

DDS_Boolean DDS_XMLQos_isSameTag(const char *left, const char *right)
{
    return DDS_XMLQos_isEquivalentTag(left, right);
}

static const char *const DDS_XML_QOS_OBJECT_TAGS[] = {
    "qos_profile",    "reader_qos",    "writer_qos",      "datareader_qos",  "datawriter_qos",
    "topic_qos",      "publisher_qos", "subscriber_qos",  "participant_qos", "participant_factory_qos",
};

DDS_Boolean DDS_XMLObject_isQosObject(const DDS_XMLObject *object)
{
    if (object == nullptr || object->extensionClass == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *tag = QELXMLObject_getTagName(object);
    for (const char *candidate : DDS_XML_QOS_OBJECT_TAGS) {
        if (REDAString_compareIgnoreCase(tag, candidate) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLQos_isQosObjectTag(const DDS_XMLObject *object)
{
    return DDS_XMLObject_isQosObject(object);
}

static DDS_Boolean DDS_XMLQos_isEndpointTag(const char *tag)
{
    return DDS_XMLQos_isEquivalentTag(tag, "writer_qos") || DDS_XMLQos_isEquivalentTag(tag, "reader_qos");
}

DDS_Boolean DDS_XMLQos_isValidBase(DDS_XMLQos *self, const DDS_XMLObject *candidate)
{
    if (!DDS_XMLObject_isQosObject(candidate)) {
        return DDS_BOOLEAN_FALSE;
    }
    const char *candidateTag = QELXMLObject_getTagName(candidate);
    const char *ownTag = QELXMLObject_getTagName(&self->base);
    if (REDAString_compareIgnoreCase(candidateTag, "qos_profile") == 0 ||
        DDS_XMLQos_isEquivalentTag(candidateTag, ownTag)) {
        return DDS_BOOLEAN_TRUE;
    }
    return REDAString_compareIgnoreCase(candidateTag, "topic_qos") == 0 && DDS_XMLQos_isEndpointTag(ownTag);
}

DDS_Boolean DDS_XMLQos_isValidBaseType(DDS_XMLQos *self, const DDS_XMLObject *candidate)
{
    return DDS_XMLQos_isValidBase(self, candidate);
}

DDS_Boolean DDS_XMLQos_populateAncestors(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                         const char *topicName, DDS_Boolean allowTopic, int32_t inherit)
{
    return DDS_XMLQos_populateAncestorsI(self, list, tag, topicName, allowTopic, inherit, 0);
}

void DDS_XMLQosFilterLog_add(DDS_XMLQosFilterLog *self, const char *filter, DDS_Boolean matched)
{
    if (self->full) {
        return;
    }
    if (self->count == self->capacity) {
        int32_t grown = self->capacity == 0 ? 16 : self->capacity * 2;
        DDS_XMLQosFilterTest *tests = self->onHeap ? self->tests : nullptr;
        if (grown > DDS_XML_QOS_MAX_ANCESTORS ||
            QELOsapiHeap_reallocateArray(&tests, grown, DDS_XMLQosFilterTest) == nullptr) {
            self->full = DDS_BOOLEAN_TRUE;
            return;
        }
        if (!self->onHeap && self->count > 0) {
            memcpy(tests, self->tests, (size_t)self->count * sizeof(DDS_XMLQosFilterTest));
        }
        self->tests = tests;
        self->capacity = grown;
        self->onHeap = DDS_BOOLEAN_TRUE;
    }
    self->tests[self->count++] = {filter, matched};
}

/*
 * Profiles of a document mostly inherit from the one before: each element
 * of a profile walks the whole chain again. A walk from a finished profile
 * is remembered, per kind, topic-name presence and allowTopic, with the
 * filter tests that made its choices; a later walk that reaches the profile
 * takes the remembered entries when every test answers alike for its name.
 * A finished profile and all it reaches are fixed while it lives: only its
 * release ends that, and every release forgets all remembered walks.
 *
 * A walk of a chain deeper than this is not remembered: copying it at every
 * profile would cost more than it saves, and the table stays one block.
 */
#define DDS_XML_QOS_WALK_MEMO_MAX_LENGTH 32

struct DDS_XMLQosWalkMemo {
    const DDS_XMLQosProfile *profile; /* null: the slot is empty */
    uint64_t generation;
    int64_t steps; /* frames the walk pushed, its own included */
    int32_t kind;
    DDS_Boolean allowTopic;
    DDS_Boolean topicGiven;
    int32_t entryCount;
    int32_t testCount;
    /* Bit i: entry i's flag as a walk entering the profile with inherit 1 gives it (with 0, every flag is 0). */
    uint32_t flags;
    uint32_t matched; /* bit i: whether filter i took the name */
    DDS_XMLObject *entries[DDS_XML_QOS_WALK_MEMO_MAX_LENGTH];
    const char *filters[DDS_XML_QOS_WALK_MEMO_MAX_LENGTH];
};

#define DDS_XML_QOS_WALK_MEMO_SLOTS 64

/* One block for all slots, under the allocator's merging size: released at the thread's end in one cheap step. */
struct DDS_XMLQosWalkMemoTable {
    DDS_XMLQosWalkMemo *slots = nullptr; /* made at the first walk remembered */
    ~DDS_XMLQosWalkMemoTable()
    {
        QELOsapiHeap_freeArray(slots);
        slots = nullptr;
    }
};

static thread_local DDS_XMLQosWalkMemoTable DDS_XMLQos_g_walkMemos;
static std::atomic<uint64_t> DDS_XMLQos_g_walkGeneration{1};

void DDS_XMLQos_forgetWalks(void)
{
    DDS_XMLQos_g_walkGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint64_t DDS_XMLQos_walkGeneration(void)
{
    return DDS_XMLQos_g_walkGeneration.load(std::memory_order_relaxed);
}

static DDS_XMLQosWalkMemo *DDS_XMLQos_walkMemoSlot(const DDS_XMLQosProfile *profile, int32_t kind,
                                                   DDS_Boolean allowTopic, DDS_Boolean topicGiven)
{
    DDS_XMLQosWalkMemo *slots = DDS_XMLQos_g_walkMemos.slots;
    if (slots == nullptr) {
        return nullptr;
    }
    uint64_t key = ((uint64_t)(uintptr_t)profile >> 3) * 4 + (uint64_t)(allowTopic ? 2 : 0) + (topicGiven ? 1 : 0);
    key = (key + (uint64_t)kind * 0x51ED27u) * 0x9E3779B97F4A7C15ull;
    return &slots[key >> 58];
}

/*
 * One object whose bases are being walked: a profile searched for the tag,
 * or a QoS element. A profile's next bases are those of the element it
 * chose when that element has any, else its own.
 */
struct DDS_XMLQosAncestorFrame {
    DDS_XMLObject *object;
    DDS_XMLQosProfile *profile; /* null for an element */
    const char *tag;            /* a profile's: the tag searched; an element's: its own */
    int32_t kind;               /* the kind of tag, found once per walk rather than per step */
    DDS_XMLQos *chosen;         /* a profile's choice for the tag, or null */
    int32_t inherit;            /* the flag the object's entry gets */
    int32_t passed;             /* the flag passed on to its bases */
    REDAInlineListNode *next;   /* the next base to visit */
    uintptr_t key;              /* its key in the set of objects on the walk's path */
    /* Where the walk stood when the frame was pushed: what follows is the frame's own walk. */
    REDAInlineListNode *lastBefore;
    int64_t stepsBefore;
    int32_t testsBefore;
    uint64_t pathBits; /* a bit of each key on the path up to this frame: a key without its bit is not there */
};

/*
 * The key of a frame: the walk from an object depends on it and on whether
 * a profile is searched for a topic element instead of the original kind.
 */
static uintptr_t DDS_XMLQos_frameKey(const DDS_XMLObject *object, DDS_Boolean topicSearch)
{
    return (uintptr_t)object | (topicSearch ? 1u : 0u);
}

/* Paths are mostly a few bases deep: theirs live on the stack and are checked by a scan, with no heap. */
#define DDS_XML_QOS_INLINE_FRAMES 32

#define DDS_XML_QOS_INLINE_TESTS 64

struct DDS_XMLQosAncestorWalk {
    DDS_XMLQosAncestorFrame *frames; /* inlineFrames until the path grows deeper */
    int32_t depth;
    int32_t maximum;
    int64_t steps;              /* frames pushed so far: diamonds of bases repeat their shared ancestors */
    DDS_XMLQosObjectSet onPath; /* in use once the path has been deeper than the inline frames */
    const char *topicName;
    DDS_Boolean allowTopic;
    DDS_XMLObjectNodeList *list;
    /*
     * Every filter test of the walk so far, remembered walks' included. Its
     * known filter is the one that last told a remembered walk apart: the
     * remembered walks from the profiles below mostly hold it too, and the
     * profile's own choice tests it next.
     */
    DDS_XMLQosFilterLog tests;
    DDS_XMLQosAncestorFrame inlineFrames[DDS_XML_QOS_INLINE_FRAMES];
    DDS_XMLQosFilterTest inlineTests[DDS_XML_QOS_INLINE_TESTS];
};

static uint64_t DDS_XMLQos_pathBit(uintptr_t key)
{
    return 1ull << (((uint64_t)key * 0x9E3779B97F4A7C15ull) >> 58);
}

static uint64_t DDS_XMLQos_pathBits(const DDS_XMLQosAncestorWalk *walk)
{
    return walk->depth > 0 ? walk->frames[walk->depth - 1].pathBits : 0;
}

static DDS_Boolean DDS_XMLQos_isOnPath(const DDS_XMLQosAncestorWalk *walk, uintptr_t key)
{
    if ((DDS_XMLQos_pathBits(walk) & DDS_XMLQos_pathBit(key)) == 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (walk->onPath.capacity != 0) {
        return DDS_XMLQosObjectSet_find(&walk->onPath, key) != nullptr;
    }
    for (int32_t i = 0; i < walk->depth; ++i) {
        if (walk->frames[i].key == key) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* A deep path keeps its keys in the set: the frames already on it enter it first. */
static DDS_Boolean DDS_XMLQos_addToPath(DDS_XMLQosAncestorWalk *walk, uintptr_t key)
{
    if (walk->onPath.capacity == 0) {
        if (walk->depth < DDS_XML_QOS_INLINE_FRAMES) {
            return DDS_BOOLEAN_TRUE;
        }
        for (int32_t i = 0; i < walk->depth; ++i) {
            if (!DDS_XMLQosObjectSet_add(&walk->onPath, walk->frames[i].key, 0)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_XMLQosObjectSet_add(&walk->onPath, key, 0);
}

static DDS_Boolean DDS_XMLQos_growFrames(DDS_XMLQosAncestorWalk *walk)
{
    int32_t grown = walk->maximum * 2;
    if (walk->frames != walk->inlineFrames) {
        return QELOsapiHeap_reallocateArray(&walk->frames, grown, DDS_XMLQosAncestorFrame) != nullptr;
    }
    DDS_XMLQosAncestorFrame *frames = nullptr;
    if (QELOsapiHeap_allocateArray(&frames, grown, DDS_XMLQosAncestorFrame) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(frames, walk->inlineFrames, sizeof(walk->inlineFrames));
    walk->frames = frames;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_XMLQos_pushFrame(DDS_XMLQosAncestorWalk *walk, DDS_XMLQosAncestorFrame *frame)
{
    /* Only a cycle brings an object back onto its own path; the document loader refuses those. */
    if (DDS_XMLQos_isOnPath(walk, frame->key) || ++walk->steps > DDS_XML_QOS_MAX_ANCESTOR_STEPS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_INHERITANCE_TOO_DEEP_s, frame->tag);
        return DDS_BOOLEAN_FALSE;
    }
    if (walk->depth == walk->maximum) {
        if (!DDS_XMLQos_growFrames(walk)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", frame->tag);
            return DDS_BOOLEAN_FALSE;
        }
        walk->maximum *= 2;
    }
    if (!DDS_XMLQos_addToPath(walk, frame->key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", frame->tag);
        return DDS_BOOLEAN_FALSE;
    }
    frame->pathBits = DDS_XMLQos_pathBits(walk) | DDS_XMLQos_pathBit(frame->key);
    frame->lastBefore = REDAInlineList_getLast(walk->list);
    frame->stepsBefore = walk->steps - 1;
    walk->frames[walk->depth++] = *frame;
    return DDS_BOOLEAN_TRUE;
}

/*
 * The remembered walk from the profile, appended as the walk would make it;
 * false when there is none that holds here, or the walk would fail on the
 * way: the walk is then made.
 */
static DDS_Boolean DDS_XMLQos_takeRememberedWalk(DDS_XMLQosAncestorWalk *walk, DDS_XMLQosProfile *profile, int32_t kind,
                                                 int32_t inherit)
{
    if (!profile->finished || kind < 0 || (inherit != 0 && inherit != 1)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean topicGiven = walk->topicName != nullptr;
    const DDS_XMLQosWalkMemo *memo = DDS_XMLQos_walkMemoSlot(profile, kind, walk->allowTopic, topicGiven);
    if (memo == nullptr || memo->profile != profile ||
        memo->generation != DDS_XMLQos_g_walkGeneration.load(std::memory_order_relaxed) || memo->kind != kind ||
        memo->allowTopic != walk->allowTopic || memo->topicGiven != topicGiven) {
        return DDS_BOOLEAN_FALSE;
    }
    if (walk->steps + memo->steps > DDS_XML_QOS_MAX_ANCESTOR_STEPS ||
        (int64_t)REDAInlineList_getSize(walk->list) + memo->entryCount > DDS_XML_QOS_MAX_ANCESTORS ||
        DDS_XMLQos_isOnPath(walk, DDS_XMLQos_frameKey(&profile->base, kind == DDS_XML_TOPIC_QOS))) {
        return DDS_BOOLEAN_FALSE;
    }
    /* A test answers alike wherever it was remembered: one known to fail here is looked for first. */
    if (walk->tests.knownFilter != nullptr) {
        for (int32_t i = 0; i < memo->testCount; ++i) {
            if (memo->filters[i] == walk->tests.knownFilter &&
                (DDS_Boolean)((memo->matched >> i) & 1u) != walk->tests.knownMatched) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    for (int32_t i = 0; i < memo->testCount; ++i) {
        DDS_Boolean matched = (memo->matched >> i) & 1u;
        DDS_Boolean answer = DDS_XMLQos_topicFilterMatches(memo->filters[i], walk->topicName);
        if (answer != matched) {
            walk->tests.knownFilter = memo->filters[i];
            walk->tests.knownMatched = answer;
            return DDS_BOOLEAN_FALSE;
        }
    }
    /* Without memory the walk is made after all, from where it stood. */
    if (!DDS_XMLObjectNodeList_appendObjects(walk->list, memo->entries, memo->entryCount,
                                             inherit != 0 ? memo->flags : 0u)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int32_t i = 0; i < memo->testCount; ++i) {
        DDS_XMLQosFilterLog_add(&walk->tests, memo->filters[i], (memo->matched >> i) & 1u);
    }
    walk->steps += memo->steps;
    return DDS_BOOLEAN_TRUE;
}

/* Remembers the finished frame's walk, which ends the list. */
static void DDS_XMLQos_rememberWalk(DDS_XMLQosAncestorWalk *walk, const DDS_XMLQosAncestorFrame *frame)
{
    int32_t testCount = walk->tests.count - frame->testsBefore;
    if (walk->tests.full || frame->kind < 0 || frame->inherit != 1 || !frame->profile->finished ||
        testCount > DDS_XML_QOS_WALK_MEMO_MAX_LENGTH) {
        return;
    }
    REDAInlineListNode *first = frame->lastBefore != nullptr ? REDAInlineListNode_getNext(frame->lastBefore)
                                                             : REDAInlineList_getFirst(walk->list);
    DDS_XMLQosWalkMemoTable &table = DDS_XMLQos_g_walkMemos;
    if (table.slots == nullptr &&
        QELOsapiHeap_allocateArray(&table.slots, DDS_XML_QOS_WALK_MEMO_SLOTS, DDS_XMLQosWalkMemo) == nullptr) {
        return;
    }
    DDS_Boolean topicGiven = walk->topicName != nullptr;
    DDS_XMLQosWalkMemo *memo = DDS_XMLQos_walkMemoSlot(frame->profile, frame->kind, walk->allowTopic, topicGiven);
    memo->profile = nullptr;
    int32_t entryCount = 0;
    uint32_t flags = 0;
    for (REDAInlineListNode *at = first; at != nullptr; at = REDAInlineListNode_getNext(at)) {
        if (entryCount == DDS_XML_QOS_WALK_MEMO_MAX_LENGTH) {
            return;
        }
        const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
        flags |= (node->flag == 1 ? 1u : 0u) << entryCount;
        if (node->flag != 0 && node->flag != 1) {
            return;
        }
        memo->entries[entryCount++] = node->object;
    }
    /*
     * The filters that took the name come first: the few that take another
     * name of a chain's filters are those, so a walk that does not hold for
     * it is mostly told by its first test.
     */
    const DDS_XMLQosFilterTest *tests = walk->tests.tests + frame->testsBefore;
    int32_t placed = 0;
    uint32_t matched = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t t = 0; t < testCount; ++t) {
            if ((tests[t].matched != 0) == (pass == 0)) {
                matched |= (pass == 0 ? 1u : 0u) << placed;
                memo->filters[placed++] = tests[t].filter;
            }
        }
    }
    memo->entryCount = entryCount;
    memo->testCount = testCount;
    memo->flags = flags;
    memo->matched = matched;
    memo->steps = walk->steps - frame->stepsBefore;
    memo->kind = frame->kind;
    memo->allowTopic = walk->allowTopic;
    memo->topicGiven = topicGiven;
    memo->generation = DDS_XMLQos_g_walkGeneration.load(std::memory_order_relaxed);
    memo->profile = frame->profile;
}

static DDS_Boolean DDS_XMLQos_pushProfile(DDS_XMLQosAncestorWalk *walk, DDS_XMLQosProfile *profile, const char *tag,
                                          int32_t kind, int32_t inherit)
{
    if (DDS_XMLQos_takeRememberedWalk(walk, profile, kind, inherit)) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_XMLQosAncestorFrame frame;
    frame.object = &profile->base;
    frame.profile = profile;
    frame.tag = tag;
    frame.kind = kind;
    frame.testsBefore = walk->tests.count; /* the profile's own choice is part of its walk */
    frame.chosen =
        DDS_XMLQosProfile_findQosOfKindNoting(profile, kind, walk->topicName, walk->allowTopic, &walk->tests);
    frame.inherit = inherit;
    frame.passed = (inherit & 1) & (frame.chosen != nullptr ? (frame.chosen->inherit & 1) : 1);
    const DDS_XMLObjectNodeList *chosenBases = frame.chosen != nullptr ? DDS_XMLQos_baseList(frame.chosen) : nullptr;
    const DDS_XMLObjectNodeList *bases =
        (chosenBases != nullptr && REDAInlineList_getSize(chosenBases) != 0) ? chosenBases : &profile->baseList;
    frame.next = REDAInlineList_getFirst(bases);
    frame.key = DDS_XMLQos_frameKey(&profile->base, kind == DDS_XML_TOPIC_QOS);
    return DDS_XMLQos_pushFrame(walk, &frame);
}

static DDS_Boolean DDS_XMLQos_pushElement(DDS_XMLQosAncestorWalk *walk, DDS_XMLQos *element, const char *tag,
                                          int32_t kind, int32_t inherit)
{
    DDS_XMLQosAncestorFrame frame;
    frame.object = &element->base;
    frame.profile = nullptr;
    frame.tag = tag;
    frame.kind = kind;
    frame.chosen = nullptr;
    frame.testsBefore = walk->tests.count;
    frame.inherit = inherit;
    frame.passed = (element->inherit & 1) & (inherit & 1);
    frame.next = REDAInlineList_getFirst(DDS_XMLQos_baseList(element));
    frame.key = DDS_XMLQos_frameKey(&element->base, DDS_BOOLEAN_FALSE);
    return DDS_XMLQos_pushFrame(walk, &frame);
}

/* The next step from the top frame into one of its bases; a base the walk does not take is skipped. */
static DDS_Boolean DDS_XMLQos_descend(DDS_XMLQosAncestorWalk *walk, DDS_XMLObject *base)
{
    DDS_XMLQosAncestorFrame *top = &walk->frames[walk->depth - 1];
    int32_t passed = top->passed;
    if (top->profile != nullptr) {
        const char *tag = top->tag;
        DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(base);
        if (profile != nullptr) {
            return DDS_XMLQos_pushProfile(walk, profile, tag, top->kind, passed);
        }
        DDS_XMLQos *element = DDS_XMLQos_narrow(base);
        const char *baseTag = QELXMLObject_getTagName(base);
        DDS_Boolean usable =
            element != nullptr &&
            (DDS_XMLQos_isSameTag(baseTag, tag) ||
             (REDAString_compareIgnoreCase(baseTag, "topic_qos") == 0 && DDS_XMLQos_isEndpointTag(tag)));
        /* An element's kind is the kind of its tag. */
        return usable ? DDS_XMLQos_pushElement(walk, element, baseTag, element->qosKind, passed) : DDS_BOOLEAN_TRUE;
    }
    if (REDAString_compareIgnoreCase(QELXMLObject_getTagName(base), "qos_profile") == 0) {
        DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(base);
        return profile != nullptr && DDS_XMLQos_pushProfile(walk, profile, top->tag, top->kind, passed);
    }
    DDS_XMLQos *element = DDS_XMLQos_narrow(base);
    return element != nullptr &&
           DDS_XMLQos_pushElement(walk, element, QELXMLObject_getTagName(base), element->qosKind, passed);
}

/* A frame whose bases are all walked adds its own entry after theirs: the farthest ancestor comes first. */
static DDS_Boolean DDS_XMLQos_popFrame(DDS_XMLQosAncestorWalk *walk, DDS_XMLObjectNodeList *list)
{
    DDS_XMLQosAncestorFrame *top = &walk->frames[--walk->depth];
    if (walk->onPath.capacity != 0) {
        DDS_XMLQosObjectSet_remove(&walk->onPath, top->key);
    }
    DDS_XMLQos *entry = top->profile != nullptr ? top->chosen : DDS_XMLQos_narrow(top->object);
    if (entry == nullptr) {
        if (top->profile != nullptr && walk->depth <= 1) {
            DDS_XMLQos_rememberWalk(walk, top);
        }
        return DDS_BOOLEAN_TRUE;
    }
    if (REDAInlineList_getSize(list) >= DDS_XML_QOS_MAX_ANCESTORS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_INHERITANCE_TOO_DEEP_s, top->tag);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&entry->base);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "create an ancestor entry for tag=", top->tag);
        return DDS_BOOLEAN_FALSE;
    }
    node->flag = top->inherit;
    REDAInlineList_addNodeToBackEA(list, &node->node);
    /* The walk's start and its first bases: what the next profile of a chain reaches. */
    if (top->profile != nullptr && walk->depth <= 1) {
        DDS_XMLQos_rememberWalk(walk, top);
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * Depth first over the bases with a stack of its own, so that a chain of
 * profiles may be as long as the document makes it.
 */
DDS_Boolean DDS_XMLQos_walkAncestorsI(DDS_XMLObject *start, DDS_XMLObjectNodeList *list, const char *tag,
                                      const char *topicName, DDS_Boolean allowTopic, int32_t inherit)
{
    return DDS_XMLQos_walkAncestorsOfKind(start, list, tag, DDS_XMLQos_kindOfTag(tag), topicName, allowTopic, inherit);
}

DDS_Boolean DDS_XMLQos_walkAncestorsOfKind(DDS_XMLObject *start, DDS_XMLObjectNodeList *list, const char *tag,
                                           int32_t kind, const char *topicName, DDS_Boolean allowTopic, int32_t inherit)
{
    DDS_XMLQosAncestorWalk walk;
    walk.frames = walk.inlineFrames;
    walk.depth = 0;
    walk.maximum = DDS_XML_QOS_INLINE_FRAMES;
    walk.steps = 0;
    walk.onPath = DDS_XML_QOS_OBJECT_SET_INITIALIZER;
    walk.topicName = topicName;
    walk.allowTopic = allowTopic;
    walk.list = list;
    walk.tests = {walk.inlineTests,  0,       DDS_XML_QOS_INLINE_TESTS, DDS_BOOLEAN_FALSE,
                  DDS_BOOLEAN_FALSE, nullptr, DDS_BOOLEAN_FALSE};
    DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(start);
    DDS_Boolean ok = profile != nullptr ? DDS_XMLQos_pushProfile(&walk, profile, tag, kind, inherit)
                                        : DDS_XMLQos_pushElement(&walk, (DDS_XMLQos *)start, tag, kind, inherit);
    while (ok && walk.depth > 0) {
        DDS_XMLQosAncestorFrame *top = &walk.frames[walk.depth - 1];
        if (top->next == nullptr) {
            ok = DDS_XMLQos_popFrame(&walk, list);
            continue;
        }
        DDS_XMLObject *base = ((DDS_XMLObjectNode *)top->next)->object;
        top->next = REDAInlineListNode_getNext(top->next);
        ok = DDS_XMLQos_descend(&walk, base);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s, tag);
    }
    if (walk.frames != walk.inlineFrames) {
        QELOsapiHeap_freeArray(walk.frames);
    }
    DDS_XMLQosObjectSet_finalize(&walk.onPath);
    if (walk.tests.onHeap) {
        QELOsapiHeap_freeArray(walk.tests.tests);
    }
    return ok;
}

DDS_Boolean DDS_XMLQos_populateAncestorsI(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                          const char *topicName, DDS_Boolean allowTopic, int32_t inherit, int32_t)
{
    return DDS_XMLQos_walkAncestorsI(&self->base, list, tag, topicName, allowTopic, inherit);
}
