#ifndef QEL_DDS_XML_QOS_POLICYHANDLERS_H
#define QEL_DDS_XML_QOS_POLICYHANDLERS_H

#include "dds/qos/BuiltinTopicReaderResourceLimits.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/ThreadSettings.h"
#include "dds/xml_qos/XMLQos.h"
#include "xml/Context.h"

/*
 * End handlers of the policy elements: the start tag of a policy selects
 * one, and every end tag nested in the policy element reaches it with the
 * element's trimmed text. Handlers report through the log and the context's
 * error flag and record one modification entry per field they store.
 * DDS_XMLQos_onEndDataWriterLifecyclePolicyElement is the installed form of
 * the writer data lifecycle handler, which itself takes its policy.
 */
void DDS_XMLQos_onEndDurabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDurabilityServiceElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDeadlineElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndAvailabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndLatencyBudgetElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndLivelinessElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndReliabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDestinationOrderElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndHistoryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndParticipantResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportPriorityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndLifespanElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndUserDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndOwnershipElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndOwnershipStrengthElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataWriterResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataWriterTransferModeElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDomainParticipantProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTopicProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndPublisherProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndSubscriberProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataWriterProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataReaderProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportSelectionElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportUnicastElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTypeSupportElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndPublishModeElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTopicQueryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndPropertyElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataTagElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTimeBasedFilterElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndReaderDataLifecycleElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataReaderResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportMulticastElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndEntityFactoryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndWireProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportBuiltinElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportMulticastMappingElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDiscoveryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataRepresentationElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndEventElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndReceiverPoolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDatabaseElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDiscoveryConfigElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndEntityNameElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTopicDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndPresentationElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndPartitionElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndGroupDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndAsynchronousPublisherElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndExclusiveAreaElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndBatchElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndLocatorFilterElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTransportEncapsulationElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndTypeConsistencyElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndServiceElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndLoggingElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndDataWriterLifecyclePolicyElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);

/* Fields of a writer data lifecycle policy, wherever it lies (a writer QoS or a builtin writer of discovery). */
void DDS_XMLQos_onEndWriterDataLifecycleElement(DDS_XMLQos *self, DDS_WriterDataLifecycleQosPolicy *policy,
                                                const char *tag, const char *text, QELXMLContext *context);

/* The kind mask of a thread settings record whose place is the current policy position. */
void DDS_XMLQos_onEndThreadSettingsKindMaskElement(DDS_XMLQos *self, DDS_ThreadSettings_t *settings, const char *tag,
                                                   const char *text, QELXMLContext *context);
/* "|"-separated reserved-port names into the mask; unchanged on a bad name. */
void DDS_XMLQos_onEndRtpsReservedKindMaskElement(DDS_XMLQos *self, DDS_UnsignedLong *mask, const char *tag,
                                                 const char *text, QELXMLContext *context);

/* Octet lists: "," separated tokens of the signed grammar, the low 8 bits of each. No entry is recorded. */
void DDS_XMLQos_onEndOctetSequenceElement(DDS_XMLQos *self, DDS_OctetSeq *sequence, const char *tag,
                                          const char *text, QELXMLContext *context);
void DDS_XMLQos_onEndOctetArrayElement(DDS_XMLQos *self, int32_t length, DDS_Octet *array, const char *tag,
                                       const char *text, QELXMLContext *context);

/* The builtin-topic reader limits inside discovery_config; false when the tag is not one of its own. */
DDS_Boolean DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(DDS_XMLQos *self,
                                                                    DDS_BuiltinTopicReaderResourceLimits_t *limits,
                                                                    const char *tag,
                                                                    const char *text, const char *elementName,
                                                                    QELXMLContext *context);
/* Reliable protocol settings: 1 when the tag is one of theirs (handled or reported), else 0. */
int DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(DDS_XMLQos *self, DDS_RtpsReliableReaderProtocol_t *settings,
                                                      const char *tag, const char *text, const char *elementName,
                                                      QELXMLContext *context);
int DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(DDS_XMLQos *self, DDS_RtpsReliableWriterProtocol_t *settings,
                                                      const char *tag, const char *text, const char *elementName,
                                                      QELXMLContext *context);

#endif
