#ifndef QEL_DDS_XML_QOS_XMLQOS_H
#define QEL_DDS_XML_QOS_XMLQOS_H

#include <stddef.h>
#include <stdint.h>

#include "dds/infrastructure/Types.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml/Object.h"
#include "dds/xml_qos/XMLQosValue.h"
#include "reda/InlineList.h"
#include "xml/Context.h"

/* The entity kind of a QoS element, decided by its tag. */
enum DDS_XMLQosKind : int8_t {
    DDS_XML_PARTICIPANT_QOS = 0,
    DDS_XML_TOPIC_QOS = 1,
    DDS_XML_PUBLISHER_QOS = 2,
    DDS_XML_SUBSCRIBER_QOS = 3,
    DDS_XML_DATAWRITER_QOS = 4,
    DDS_XML_DATAREADER_QOS = 5,
    DDS_XML_PARTICIPANT_FACTORY_QOS = 6
};
#define DDS_XML_QOS_KIND_COUNT 7

/* Deepest start tag inside a QoS element, counting the policy element as 1. */
#define DDS_XML_QOS_MAX_DEPTH 10
#define DDS_XML_QOS_BUFFER_LENGTH 2048
/* Room inside the element for a name or value; most fit, longer ones go to the heap. */
#define DDS_XML_QOS_PAIR_INLINE_LENGTH 128
#define DDS_XML_QOS_POLICY_SLOT_COUNT 63

/* How a recorded field is carried from one element's QoS into another's. */
enum DDS_XMLQosCopyKind : uint8_t {
    DDS_XML_QOS_COPY_FIELD = 0,
    DDS_XML_QOS_COPY_STRING = 1,
    DDS_XML_QOS_COPY_PROPERTY_SEQ = 2,
    DDS_XML_QOS_COPY_STRING_SEQ = 3,
    DDS_XML_QOS_COPY_OCTET_SEQ = 4,
    DDS_XML_QOS_COPY_LONG_SEQ = 5,
    DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ = 6,
    DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ = 7,
    DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ = 8,
    DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ = 9,
    DDS_XML_QOS_COPY_CHANNEL_SETTINGS_SEQ = 10,
    DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ = 11,
    DDS_XML_QOS_COPY_TAG_SEQ = 12,
    DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ = 13,
    DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ = 14
};
#define DDS_XML_QOS_COPY_KIND_COUNT 15

/*
 * One field that a QoS element's document set. Positions are byte offsets
 * into the element's QoS value, kept at full width: an entry whose bytes
 * would not lie inside the value is never made.
 */
struct DDS_XMLQosModificationEntry {
    uint32_t position;
    uint32_t size;
    uint8_t copyKind; /* DDS_XMLQosCopyKind */
};

/*
 * The entries of one element in the order they were recorded, all in one
 * block: elements are many and most record a few fields, so a block per
 * entry cost more than the entries.
 */
struct DDS_XMLQosModificationEntryList {
    DDS_XMLQosModificationEntry *entries; /* NULL until the first entry */
    int32_t count;
    int32_t capacity;
};

struct DDS_XMLQos;

/*
 * What only the reading of an element needs, held from its start tag to its
 * end tag: a QoS element is never continued after its end, so the element
 * kept in the tree does not carry it.
 */
struct DDS_XMLQosReading {
    /* Names shorter than DDS_XML_QOS_BUFFER_LENGTH; both texts live here, or on the heap when longer. */
    char nameBuffer[DDS_XML_QOS_PAIR_INLINE_LENGTH];
    char valueBuffer[DDS_XML_QOS_PAIR_INLINE_LENGTH];
    DDS_Octet policySeen[DDS_XML_QOS_POLICY_SLOT_COUNT];
    int32_t policyLine[DDS_XML_QOS_POLICY_SLOT_COUNT];
    /* Scratch state of the list, property and data-tag handlers. */
    char *nameText;  /* nameBuffer, or a heap string for longer names */
    char *valueText; /* valueBuffer, or a heap string for longer values */
    /* The names of the property list being read, by position (NULL until a pair is read). */
    struct DDS_XMLQosNameIndex *propertyNameIndex;
    int32_t listIndex;
};

/* End handler of a policy element: every end tag nested in the policy reaches it. */
typedef void (*DDS_XMLQosOnEndHandler)(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);

/*
 * One <participant_qos>, <topic_qos>, ... element, holding its fully resolved
 * QoS. Documents hold tens of thousands of these for the whole run: members
 * are ordered by size, and flags are bytes, so that no padding is kept.
 */
struct DDS_XMLQos {
    QELXMLObject base;
    char *topicFilter;
    DDS_XMLQosOnEndHandler onEndHandler;

    /* What the handlers keep while the element is read (DDS_XMLQos_reading), else NULL. */
    DDS_XMLQosReading *reading;

    /* Properties the builtin transport elements set; NULL until the first (DDS_XMLQos_stronglyTypedProperties). */
    DDS_PropertyQosPolicy *stronglyTypedProperties;
    /* The bases named by <base_name><element> (DDS_XMLQos_baseList); NULL while there are none. */
    DDS_XMLObjectNodeList *baseList;
    /*
     * The QoS value, a record of the kind's size on the heap while the element
     * is read or used (NULL otherwise). A finished element keeps only what
     * differs from the library defaults (frozen, NULL when the value is
     * held): DDS_XMLQos_value gives the record back whenever it is needed.
     */
    DDS_XMLQosValue *qos;
    unsigned char *frozen;
    uint64_t frozenId; /* names one frozen state, so that a view of it is never taken for a later one */
    /*
     * Set once the element's property list was seen to begin with every name
     * of another element's list, each with a value: valid while both stay in
     * the frozen states named here (ownId 0: not yet frozen, not valid).
     */
    struct DDS_XMLQosPropertyLead {
        const DDS_XMLQos *of;
        uint64_t ofId;
        uint64_t ownId;
    } propertyLead;
    /*
     * While the record is read and resolved, its property list may begin with
     * the whole list of this block (the frozen list of the element it copied),
     * those elements reading the block's characters instead of copies of
     * them; a count on the block is held. NULL when the record owns every
     * string of its list. Only appending leaves the borrowed elements as they
     * are: anything else that writes the list owns them first
     * (DDS_XMLQos_ownProperties).
     */
    struct DDS_XMLQosPropertyBlock *borrowedProperties;
    DDS_XMLQosModificationEntryList modificationEntries;
    /*
     * The element whose whole value this one's started as, in the frozen
     * state named (0: none), and how far back the replay of its ancestors is
     * known to change nothing (DDS_XMLQos_resolveWithAncestorsUsing).
     */
    const DDS_XMLQos *copiedFrom;
    uint64_t copiedFromId;
    uint32_t chainLength; /* nodes of the list the element was resolved with, while chainState says so */

    int32_t depth;
    int32_t policyId;
    uint32_t policyOffset; /* position of the current policy inside qos */
    DDS_XMLQosKind qosKind;
    uint8_t inherit;                                 /* from the inherit attribute, 1 when absent */
    int16_t elementCodes[DDS_XML_QOS_MAX_DEPTH + 1]; /* by depth; 0 and 1 unused */
    DDS_Boolean appendMode;
    DDS_Boolean nameGiven; /* name/value state of property and data_tags: TRUE when no name is pending */
    DDS_Boolean propagate; /* pending propagate flag of a property */
    /* Made by a profile lookup for exactly one topic name: found only by that lookup again. */
    DDS_Boolean lookupCache;
    DDS_Octet isDefaultQos;
    uint8_t nilFlags; /* bit 0: name, bit 1: role_name given with xsi:nil */
    uint8_t inBaseName;
    uint8_t entityFactorySet;
    uint8_t loggingSet;
    uint8_t multicastReceiveAddressesSet;
    uint8_t initialPeersSet;
    uint8_t chainState; /* DDS_XMLQosChainState */
};

/* The element's bases named by <base_name><element>: an empty list while there are none. */
const DDS_XMLObjectNodeList *DDS_XMLQos_baseList(const DDS_XMLQos *self);
/* The same list to add to, made at the first call; NULL (logged) when memory ran out. */
DDS_XMLObjectNodeList *DDS_XMLQos_baseListToFill(DDS_XMLQos *self);

/* Bytes of an element: its value lives in a record of its own. */
size_t DDS_XMLQos_allocationSize(int32_t kind);

/* The element's strongly typed properties, made at the first call; NULL when memory ran out. */
DDS_PropertyQosPolicy *DDS_XMLQos_stronglyTypedProperties(DDS_XMLQos *self);

/* The element's QoS value, made again from what the element kept when it was frozen; NULL when memory ran out. */
DDS_XMLQosValue *DDS_XMLQos_value(DDS_XMLQos *self);

/* Element class handlers. */
DDS_XMLObject *DDS_XMLQos_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                              QELXMLContext *context);
DDS_Boolean DDS_XMLQos_initialize(DDS_XMLQos *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char *name, const char *baseName, const char *topicFilter,
                                  DDS_Boolean isDefaultQos, DDS_Boolean isDefaultParticipantFactoryProfile);
void DDS_XMLQos_finalize(DDS_XMLQos *self);
void DDS_XMLQos_delete(DDS_XMLObject *self);
void DDS_XMLQos_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attributes, QELXMLContext *context);
void DDS_XMLQos_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text, QELXMLContext *context);

/* Save handler: the element with only the policies that differ from what it inherits. */
void DDS_XMLQos_save(DDS_XMLObject *self, QELXMLSaveContext *context);

const char *DDS_XMLQos_get_topic_filter(DDS_XMLQos *self);
/* The one element a new element copies its QoS from, or NULL for the library defaults. */
DDS_XMLQos *DDS_XMLQos_getInheritedQos(DDS_XMLQos *self, DDS_Boolean *error);

/* Whether the object is a QoS element (not a profile). Asked at nearly every step of a lookup: inline. */
inline DDS_Boolean DDS_XMLObject_isQosElement(const DDS_XMLObject *object)
{
    return object != nullptr && object->extensionClass != nullptr &&
           object->extensionClass->newObject == DDS_XMLQos_new;
}
/* The QoS element, or NULL when the object is another kind of object. */
inline DDS_XMLQos *DDS_XMLQos_narrow(DDS_XMLObject *object)
{
    return DDS_XMLObject_isQosElement(object) ? (DDS_XMLQos *)object : nullptr;
}
/* The kind of a QoS tag, or -1 for another tag. */
int32_t DDS_XMLQos_kindOfTag(const char *tag);
const char *DDS_XMLQos_kindName(int32_t kind);
/* Size of the QoS record of a kind (0 for an unknown kind). */
size_t DDS_XMLQos_kindQosSize(int32_t kind);

/* Typed results: NULL with a bad-parameter message for NULL or another kind. */
struct DDS_DomainParticipantQos;
struct DDS_TopicQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;
struct DDS_DomainParticipantFactoryQos;
DDS_DomainParticipantQos *DDS_XMLParticipantQos_get_dds_qos(DDS_XMLObject *self);
DDS_TopicQos *DDS_XMLTopicQos_get_dds_qos(DDS_XMLObject *self);
DDS_PublisherQos *DDS_XMLPublisherQos_get_dds_qos(DDS_XMLObject *self);
DDS_SubscriberQos *DDS_XMLSubscriberQos_get_dds_qos(DDS_XMLObject *self);
DDS_DataWriterQos *DDS_XMLDataWriterQos_get_dds_qos(DDS_XMLObject *self);
DDS_DataReaderQos *DDS_XMLDataReaderQos_get_dds_qos(DDS_XMLObject *self);
/* flags (optional): {entityFactorySet, loggingSet}. */
DDS_DomainParticipantFactoryQos *DDS_XMLParticipantFactoryQos_get_dds_qos(DDS_XMLObject *self, int32_t *flags);

/* Modification entries. */
DDS_XMLQosModificationEntry *DDS_XMLQosModificationEntry_new(uint32_t position, uint32_t size, uint8_t copyKind);
/* position is relative to the current policy (policyOffset); false when nothing was recorded. */
DDS_Boolean DDS_XMLQos_createModificationEntry(uint8_t copyKind, DDS_XMLQos *self, uint32_t size, uint32_t position);
/* Records the field at an address inside the element's QoS value. */
DDS_Boolean DDS_XMLQos_recordField(DDS_XMLQos *self, const void *field, uint32_t size, uint8_t copyKind);
void DDS_XMLQosModificationEntryList_finalize(DDS_XMLQos *self);
/* Gives back the room reserved for entries that were never recorded, once the element is read. */
void DDS_XMLQosModificationEntryList_trim(DDS_XMLQos *self);
inline int32_t DDS_XMLQos_modificationEntryCount(const DDS_XMLQos *self)
{
    return self->modificationEntries.count;
}
/* The entry at an index below the count; valid until the element records another. */
inline const DDS_XMLQosModificationEntry *DDS_XMLQos_modificationEntryAt(const DDS_XMLQos *self, int32_t index)
{
    return &self->modificationEntries.entries[index];
}

/* The QoS value alone, for scratch elements outside the tree. */
DDS_Boolean DDS_XMLQos_initializeQosOnly(DDS_XMLQos *self, const char *tag, int32_t inherit);
void DDS_XMLQos_finalizeQosOnly(DDS_XMLQos *self);
void DDS_XMLQos_copyQosOnly(DDS_XMLQos *target, DDS_XMLQos *source);

/* Tags and bases. */
DDS_Boolean DDS_XMLQos_isEquivalentTag(const char *left, const char *right);
DDS_Boolean DDS_XMLQos_isSameTag(const char *left, const char *right);
DDS_Boolean DDS_XMLObject_isQosObject(const DDS_XMLObject *object);
DDS_Boolean DDS_XMLQos_isQosObjectTag(const DDS_XMLObject *object);
DDS_Boolean DDS_XMLQos_isValidBase(DDS_XMLQos *self, const DDS_XMLObject *candidate);
DDS_Boolean DDS_XMLQos_isValidBaseType(DDS_XMLQos *self, const DDS_XMLObject *candidate);

/* Inheritance through several bases. */
struct DDS_XMLQosCopyRequest {
    uint32_t sourcePosition;
    uint32_t targetPosition;
    uint32_t size;
};
DDS_Boolean DDS_XMLQos_populateAncestors(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const char *tag,
                                         const char *topicName, DDS_Boolean allowTopic, int32_t inherit);
DDS_Boolean DDS_XMLQos_applyModificationChanges(DDS_XMLQos *target, DDS_XMLObjectNodeList *list);
DDS_Boolean DDS_XMLQos_mapTopicModification(const DDS_XMLQosModificationEntry *entry, DDS_XMLQosCopyRequest *request,
                                            int32_t targetKind);
/* Whether the limited-bandwidth endpoint discovery plug-in named in the properties is fully configured. */
DDS_Boolean DDS_XMLQos_is_tzop_configured(DDS_PropertyQosPolicy *properties);

/* Replays the list over the element through a scratch copy; false (logged) on failure. */
DDS_Boolean DDS_XMLQos_resolveWithAncestors(DDS_XMLQos *self, DDS_XMLObjectNodeList *list);

#endif
