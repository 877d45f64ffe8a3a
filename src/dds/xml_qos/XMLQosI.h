#ifndef QEL_DDS_XML_QOS_XMLQOSI_H
#define QEL_DDS_XML_QOS_XMLQOSI_H

#include "dds/xml_qos/XMLQos.h"

/* What the engine does with the QoS value of one entity kind. */
struct DDS_XMLQosKindOps {
    const char *tag; /* the kind's name in messages and its main tag */
    size_t size;     /* of the kind's QoS record */
    DDS_Boolean (*initialize)(void *qos);
    /* Fills the library defaults; false only for the kinds whose fill reports failures. */
    DDS_Boolean (*getDefault)(void *qos);
    void (*finalize)(void *qos);
    DDS_Boolean (*copy)(void *out, const void *in);
    /*
     * copy, into an out as DDS_XMLQos_initializeRecord left it: the members
     * of in that hold the bytes unchanged holds (DDS_XMLQos_unchangedRecord)
     * are left as out holds them.
     */
    DDS_Boolean (*copyOver)(void *out, const void *in, const void *unchanged);
    DDS_Boolean (*equals)(const void *left, const void *right);
};

/* NULL for a kind outside 0..6. */
const DDS_XMLQosKindOps *DDS_XMLQos_kindOps(int32_t kind);

/* One policy of a kind's QoS record. */
struct DDS_XMLQosPolicyPlace {
    int32_t policyId;
    uint32_t offset;
    uint32_t size;
};

/* The place of a policy in a kind's record, or NULL when the kind has none. */
const DDS_XMLQosPolicyPlace *DDS_XMLQos_policyPlace(int32_t kind, int32_t policyId);
/* The policy of a kind's record whose bytes hold the position, or NULL. */
const DDS_XMLQosPolicyPlace *DDS_XMLQos_policyAt(int32_t kind, uint32_t position);

/* Overlays the topic-level policies of a topic QoS on a writer or reader QoS. */
void DDS_XMLQos_copyFromTopicQos(int32_t kind, void *qos, const DDS_TopicQos *topicQos);

/* The library defaults of a kind, filled once and never changed; NULL for a kind not in this build. */
const void *DDS_XMLQos_libraryDefaultQos(int32_t kind);
/* Sets a record of the kind as its initialize does, from a copy made once; false as initialize fails. */
DDS_Boolean DDS_XMLQos_initializeRecord(int32_t kind, void *record);
/* The record initializeRecord copies (it owns nothing), or NULL when the kind's initialize failed. */
const void *DDS_XMLQos_initializedRecord(int32_t kind);
/*
 * The initialized record where a copy onto an initialized record gives its
 * bytes back, else bytes no record holds: the reference of copyOver. NULL
 * when there is none (copy instead).
 */
const void *DDS_XMLQos_unchangedRecord(int32_t kind);

/* The QoS value's bytes, to be changed: a frozen element is given its record back. */
inline unsigned char *DDS_XMLQos_qosBytes(DDS_XMLQos *self)
{
    return (unsigned char *)(self->qos != nullptr ? self->qos : DDS_XMLQos_value(self));
}

/*
 * The QoS value's bytes, only to be read: a frozen element stays frozen and
 * is read through a view the thread keeps, valid until the thread asks for
 * views of two other elements or the element changes. NULL when memory ran out.
 */
const unsigned char *DDS_XMLQos_sourceBytes(DDS_XMLQos *self);
/*
 * size bytes of the QoS value at position, only to be read: a frozen
 * element's bytes are read where its frozen form or the library defaults
 * hold them whole, without a view. Valid until the element changes, or as
 * a view is when the bytes are partly of each. NULL when memory ran out.
 */
const unsigned char *DDS_XMLQos_sourceRange(DDS_XMLQos *self, uint32_t position, uint32_t size);
/* A zeroed record of the kind's size; NULL (logged) when memory ran out or for an unknown kind. */
DDS_XMLQosValue *DDS_XMLQos_allocateValue(int32_t kind);
/* Like allocateValue, for a caller that sets every byte of the kind's record at once (its initialize does). */
DDS_XMLQosValue *DDS_XMLQos_allocateValueToFill(int32_t kind);
void DDS_XMLQos_freeValue(DDS_XMLQosValue *value);
/*
 * Keeps only what differs from the library defaults, the storage the value
 * owns included, and lets the record go. Kept whole when that would not save
 * anything or memory ran out.
 */
void DDS_XMLQos_freeze(DDS_XMLQos *self);
/* Finalizes and releases the value, frozen or not. */
void DDS_XMLQos_finalizeValue(DDS_XMLQos *self);

/* The block a frozen element's property list reads, or NULL when the list is kept as the record held it. */
struct DDS_XMLQosPropertyBlock *DDS_XMLQos_frozenPropertyBlock(DDS_XMLQos *self);
/*
 * Fills a new element's record, as DDS_XMLQos_initializeRecord left it, with
 * a copy of the value of the element it inherits (source, read from
 * inherited), the property list borrowing the
 * characters of inherited's frozen block when it has one. False when the
 * copy failed; the record is then to be finalized as a copy that failed is.
 */
DDS_Boolean DDS_XMLQos_copyInherited(DDS_XMLQos *self, const void *source, DDS_XMLQos *inherited);
/*
 * The strings of the kind's record that source holds as the library's own
 * strings the defaults point at, and that a copy may leave out (a NULL
 * there gives a NULL): bits to give DDS_XMLQos_giveConstantStrings once the
 * copy, from a source left without them (DDS_XMLQos_leaveOutConstantStrings),
 * is made.
 */
uint32_t DDS_XMLQos_constantStringsReadingDefaults(int32_t kind, const void *source);
void DDS_XMLQos_leaveOutConstantStrings(int32_t kind, void *source, uint32_t bits);
/*
 * Gives each string of the bits a copy of its library string's characters
 * of the record's own: one let go by an element that froze, else a new
 * one. False (logged) when memory ran out; the strings not given are NULL.
 */
DDS_Boolean DDS_XMLQos_giveConstantStrings(int32_t kind, void *record, uint32_t bits);
/* Fills a record, as DDS_XMLQos_initializeRecord left it, with a copy of the kind's library defaults. */
DDS_Boolean DDS_XMLQos_copyDefaults(int32_t kind, void *record);
/*
 * Gives the record its own copies of the property strings it borrows, so
 * that they may be replaced or freed. False (logged) when memory ran out;
 * the list still borrows them then.
 */
DDS_Boolean DDS_XMLQos_ownProperties(DDS_XMLQos *self);
/*
 * The borrowed elements of list (the record's, or a saved copy of its
 * words) stop pointing at the block, which is let go: list is about to be
 * released, and only the strings the record owns go with it.
 */
void DDS_XMLQos_leaveBorrowedProperties(DDS_XMLQos *self, DDS_PropertySeq *list);

/*
 * What an element's value is known to be, for the replay of its ancestors:
 * a copy of another element's with its own fields written over it, then
 * the result of a replay that changed nothing, then that result frozen.
 * Anything else (a full replay, a freeze that kept the record, a record
 * made again) forgets it.
 */
enum DDS_XMLQosChainState {
    DDS_XML_QOS_CHAIN_NONE = 0,
    DDS_XML_QOS_CHAIN_COPIED = 1,
    DDS_XML_QOS_CHAIN_RESOLVED = 2,
    DDS_XML_QOS_CHAIN_FROZEN = 3
};
/*
 * Whether two records of a kind hold the same bytes outside the members
 * that own storage and the fields of the entries given; false for a kind
 * released only whole, or for too many entries.
 */
DDS_Boolean DDS_XMLQos_sameOutsideOwned(int32_t kind, const void *left, const void *right,
                                        const DDS_XMLQosModificationEntry *skipped, int32_t skippedCount);
/* Whether the bytes [position, position + size) of a kind's record reach a member that owns storage. */
DDS_Boolean DDS_XMLQos_reachesOwned(int32_t kind, uint32_t position, uint32_t size);

/*
 * Ancestor flattening. The walk keeps its own stack, so chains may be as
 * long as documents make them; an object met again on its own path (a
 * cycle, which loading refuses) fails the walk. Diamonds of bases repeat
 * their shared ancestors, so the list length and the walk are bounded.
 */
#define DDS_XML_QOS_MAX_ANCESTORS (1 << 20)
/* Objects one walk may visit, repeats included: a ladder of diamonds doubles them at every rung. */
#define DDS_XML_QOS_MAX_ANCESTOR_STEPS (4 * DDS_XML_QOS_MAX_ANCESTORS)
struct DDS_XMLQosProfile;
DDS_Boolean DDS_XMLQos_walkAncestorsI(DDS_XMLObject *start, DDS_XMLObjectNodeList *list, const char *tag,
                                      const char *topicName, DDS_Boolean allowTopic, int32_t inherit);
/* The same walk, for a caller that knows the kind of the tag (DDS_XMLQos_kindOfTag). */
DDS_Boolean DDS_XMLQos_walkAncestorsOfKind(DDS_XMLObject *start, DDS_XMLObjectNodeList *list, const char *tag,
                                           int32_t kind, const char *topicName, DDS_Boolean allowTopic,
                                           int32_t inherit);
/*
 * The filters a profile's choice tested against the topic name, with their
 * answers: a choice made again for another name is the same choice when
 * every one of them answers alike.
 */
struct DDS_XMLQosFilterTest {
    const char *filter;
    DDS_Boolean matched;
};
struct DDS_XMLQosFilterLog {
    DDS_XMLQosFilterTest *tests; /* the caller's array until it fills, then one of the heap */
    int32_t count;
    int32_t capacity;
    DDS_Boolean onHeap;
    DDS_Boolean full; /* a test could not be kept: the log no longer tells the whole choice */
    /* A filter whose answer for the name is already known, and that answer (null: none). */
    const char *knownFilter;
    DDS_Boolean knownMatched;
};
void DDS_XMLQosFilterLog_add(DDS_XMLQosFilterLog *self, const char *filter, DDS_Boolean matched);
/* DDS_XMLQosProfile_findQosOfKind, noting its filter tests in log. */
DDS_XMLQos *DDS_XMLQosProfile_findQosOfKindNoting(DDS_XMLQosProfile *self, int32_t kind, const char *topicName,
                                                  DDS_Boolean allowTopic, DDS_XMLQosFilterLog *log);
/* Walks remembered from profiles are dropped: a profile went away, and its address may come back. */
void DDS_XMLQos_forgetWalks(void);
/* Changes at every DDS_XMLQos_forgetWalks, never 0. */
uint64_t DDS_XMLQos_walkGeneration(void);
/* The walk from an element or a profile; the nesting is no longer used. */
DDS_Boolean DDS_XMLQos_populateAncestorsI(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                          const char *topicName, DDS_Boolean allowTopic, int32_t inherit,
                                          int32_t nesting);
DDS_Boolean DDS_XMLQosProfile_populateAncestorsI(DDS_XMLQosProfile *self, DDS_XMLObjectNodeList *list, const char *tag,
                                                 const char *topicName, DDS_Boolean allowTopic, int32_t inherit,
                                                 int32_t nesting);

/*
 * Whether owner taking base as a base would make a lookup come back to
 * owner; the cycle is then logged once, as method at the context's line
 * (0 without a context), naming its objects.
 */
DDS_Boolean DDS_XMLQos_closesBaseCycle(DDS_XMLObject *owner, DDS_XMLObject *base, QELXMLContext *context,
                                       const char *method);
/*
 * At the end of a finished profile: sealed when each object a lookup from it
 * may go on to is a sealed profile, so that whatever it reaches is finished.
 * A seal holds until the walk generation changes.
 */
void DDS_XMLQosProfile_seal(DDS_XMLQosProfile *self);

/*
 * A resolution's temporary element: the memory is the caller's, so that the
 * elements of one profile, resolved one after the other, share one block.
 * The allocation logs as the resolution does ("create cache of type=").
 */
DDS_XMLQos *DDS_XMLQos_allocateScratch(const char *tag);
/* Gives a scratch element back; the thread keeps one for its next resolution. */
void DDS_XMLQos_releaseScratch(DDS_XMLQos *scratch);
/* Like initializeQosOnly without the defaults, for a record that a copy fills at once. */
DDS_Boolean DDS_XMLQos_initializeQosOnlyToCopy(DDS_XMLQos *self, const char *tag, int32_t inherit);
/* The element's reading record, made when a scratch element is read without one (NULL when memory ran out). */
DDS_XMLQosReading *DDS_XMLQos_makeReading(DDS_XMLQos *self);
inline DDS_XMLQosReading *DDS_XMLQos_reading(DDS_XMLQos *self)
{
    return self->reading != nullptr ? self->reading : DDS_XMLQos_makeReading(self);
}
/* Lets go of what only the reading of the element needed, once its end tag is read. */
void DDS_XMLQos_releaseReading(DDS_XMLQos *self);
/* Exchanges the QoS values of two elements of one kind, with the factory flags that go with them. */
void DDS_XMLQos_swapQosOnly(DDS_XMLQos *left, DDS_XMLQos *right);
DDS_Boolean DDS_XMLQos_resolveWithAncestorsUsing(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, DDS_XMLQos *scratch);

/* A start tag's attribute read as a boolean word; absent leaves *value. False for another word. */
DDS_Boolean DDS_XMLQos_parseBooleanWord(const char *text, DDS_Boolean *value);

#endif
