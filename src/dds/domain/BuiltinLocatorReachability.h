#ifndef QEL_DDS_DOMAIN_BUILTINLOCATORREACHABILITY_H
#define QEL_DDS_DOMAIN_BUILTINLOCATORREACHABILITY_H

#include "dds/domain/BuiltinChannelTypes.h"
#include "reda/InlineList.h"

struct REDAFastBufferPool;

/*
 * The presentation side's form of a locator list: nodes from the publication
 * service's node pool on an inline list, whose size is the count.
 */
struct DDS_LocatorReachabilityPresNode {
    REDAInlineListNode node;
    DDS_Long kind;
    DDS_Octet address[16];
    DDS_UnsignedLong port;
};

/* A received report: the reporting participant (host-order words) and the locators it reaches. */
struct DDS_LocatorReachabilityPresSample {
    uint32_t participantGuid[4];
    REDAInlineList locatorList;
};

/* A request for the local participant (GUID in host words); a zero GUID is logged and used. */
DDS_ServiceRequest *DDS_LocatorReachabilityPlugin_create_sample(const uint32_t participantGuid[4]);
DDS_Boolean DDS_LocatorReachabilityPlugin_delete_sample(DDS_ServiceRequest *request);
/* Refills the body from the list; the id and GUID stay. */
DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_from_pres(DDS_ServiceRequest *request,
                                                                     const REDAInlineList *locatorList);
/* The list comes out in the reverse of the body's order; nodes added before a failure stay on it. */
DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_to_pres(DDS_LocatorReachabilityPresSample *sample,
                                                                   REDAFastBufferPool *nodePool,
                                                                   const DDS_ServiceRequest *request);
/* Gives every node back to the pool. */
DDS_Boolean DDS_LocatorReachabilityPlugin_return_pres_sample_loan(DDS_LocatorReachabilityPresSample *sample,
                                                                  REDAFastBufferPool *nodePool);

DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(const DDS_LocatorReachabilityData *data,
                                                                            DDS_OctetSeq *octets);
DDS_Boolean DDS_LocatorReachabilityDataHelper_locator_reachability_from_octet_seq(DDS_LocatorReachabilityData *data,
                                                                                  DDS_OctetSeq *octets);

#endif
