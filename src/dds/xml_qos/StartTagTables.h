#ifndef QEL_DDS_XML_QOS_STARTTAGTABLES_H
#define QEL_DDS_XML_QOS_STARTTAGTABLES_H

#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/FieldCodes.h"
#include "dds/xml_qos/XMLQos.h"

/* What a policy's start does to the list mode of its element. */
enum DDS_XMLQosListMode {
    DDS_XML_QOS_LIST_KEEP = 0,
    DDS_XML_QOS_LIST_RESET = 1,  /* the next list value replaces the inherited list */
    DDS_XML_QOS_LIST_INHERIT = 2 /* the inherit attribute decides */
};

#define DDS_XML_QOS_KIND_BIT(KIND) (1u << (KIND))

struct DDS_XMLQosPolicyRow {
    const char *name;
    uint32_t kinds; /* DDS_XML_QOS_KIND_BIT of each kind that has the policy */
    int32_t policyId;
    DDS_XMLQosOnEndHandler handler; /* NULL: the unit holding the policy's handler is not linked in */
    int32_t listMode;               /* DDS_XMLQosListMode */
};

enum DDS_XMLQosFieldMode {
    DDS_XML_QOS_FIELD_PLAIN = 0,
    DDS_XML_QOS_FIELD_RESET = 1,
    DDS_XML_QOS_FIELD_APPEND = 2,
    DDS_XML_QOS_FIELD_UNSUPPORTED = 3 /* warned about, still coded */
};

struct DDS_XMLQosFieldCodeRow {
    int32_t code;
    const char *name;
    int32_t mode; /* DDS_XMLQosFieldMode */
};

const DDS_XMLQosPolicyRow *DDS_XMLQos_policyRows(size_t *count);
/* The first row of a policy element for the element's kind; *known tells whether the name is a policy at all. */
const DDS_XMLQosPolicyRow *DDS_XMLQos_findPolicyRow(const char *tag, int32_t kind, DDS_Boolean *known);
/* Case-insensitive; NULL for a name without a code. */
const DDS_XMLQosFieldCodeRow *DDS_XMLQos_findFieldCode(const char *name);
/* Whether the end of this name closes the current policy (the six list-like policies see their own end). */
DDS_Boolean DDS_XMLQos_isPolicyClosingTag(const char *name);

/* The names the handlers test a tag against, as bits of DDS_XMLQosTagFacts::words. */
#define DDS_XML_QOS_TAG_IS_BASE_NAME 0x1u
#define DDS_XML_QOS_TAG_IS_ELEMENT 0x2u
#define DDS_XML_QOS_TAG_IS_NAME 0x4u
#define DDS_XML_QOS_TAG_IS_ROLE_NAME 0x8u
#define DDS_XML_QOS_TAG_IS_ASYNCHRONOUS_PUBLISHER 0x10u

/* Room for every tag the QoS profile DTD declares (the longest has 58 characters): long tags repeat as often. */
#define DDS_XML_QOS_TAG_FACTS_NAME_SIZE 64

/* What the tables above tell of one tag: each start and end tag asks, and a tag met before is not looked up again. */
struct DDS_XMLQosTagFacts {
    char name[DDS_XML_QOS_TAG_FACTS_NAME_SIZE]; /* the tag as written; "" in an unused memo slot */
    int8_t policyRows[DDS_XML_QOS_KIND_COUNT];  /* by kind, DDS_XMLQos_findPolicyRow's row; -1: none */
    uint8_t policyKnown;                        /* its *known */
    uint8_t closing;                            /* DDS_XMLQos_isPolicyClosingTag */
    uint8_t words;                              /* DDS_XML_QOS_TAG_IS_*, compared as DDS_XMLQos_tagIs does */
    int16_t fieldCode;                          /* row of DDS_XMLQos_findFieldCode; -1: none */
};

/*
 * The facts of a tag. hash picks the memo slot: the context's tagHash
 * finds a tag met before, any other value only costs a new lookup. Tags
 * the memo cannot keep (long ones, or with letters other than lower-case
 * ASCII, whose comparison ignoring case depends on the locale) are worked
 * out into scratch, which is then returned.
 */
const DDS_XMLQosTagFacts *DDS_XMLQos_tagFacts(const char *tag, uint32_t hash, DDS_XMLQosTagFacts *scratch);
/* The policy row of a kind among the facts; *known as DDS_XMLQos_findPolicyRow tells it. */
const DDS_XMLQosPolicyRow *DDS_XMLQosTagFacts_policyRow(const DDS_XMLQosTagFacts *self, int32_t kind,
                                                        DDS_Boolean *known);
const DDS_XMLQosFieldCodeRow *DDS_XMLQosTagFacts_fieldCode(const DDS_XMLQosTagFacts *self);

#endif
