#ifndef QEL_DDS_QOS_POLICYROWS_H
#define QEL_DDS_QOS_POLICYROWS_H

#include "dds/qos/PolicyHelpers.h"

/*
 * The rows of the standard policies whose fields are plain values: the XML
 * QoS element handlers parse from them, and the policies' saves and
 * equality run from the same fields.
 */
extern const DDS_QosPolicyRow DDS_DURABILITY_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_DURABILITYSERVICE_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_DEADLINE_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_LATENCYBUDGET_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_LIFESPAN_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_TIMEBASEDFILTER_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_WRITERDATALIFECYCLE_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_READERDATALIFECYCLE_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_RELIABILITY_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_LIVELINESS_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_DESTINATIONORDER_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_HISTORY_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_RESOURCELIMITS_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_TRANSPORTPRIORITY_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_OWNERSHIP_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ROW;
/* These two are read from XML but written by no QoS save. */
extern const DDS_QosPolicyRow DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ROW;
extern const DDS_QosPolicyRow DDS_SERVICE_QOS_POLICY_ROW;

/* Every row above, for code (and tests) that walks them all. */
const DDS_QosPolicyRow *const *DDS_QosPolicyRows_getAll(size_t *count);

#endif
