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

#endif
