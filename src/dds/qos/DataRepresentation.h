#ifndef QEL_DDS_QOS_DATAREPRESENTATION_H
#define QEL_DDS_QOS_DATAREPRESENTATION_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/TopicDescription.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/* Serialized data representations; AUTO is resolved by the type's allowed mask when used. */
#define DDS_XCDR_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)0)
#define DDS_XML_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)1)
#define DDS_XCDR2_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)2)
#define DDS_AUTO_DATA_REPRESENTATION ((DDS_DataRepresentationId_t)-1)

/* Bits of an allowed-representation mask; a topic without a type allows XCDR and XCDR2. */
#define DDS_XCDR_DATA_REPRESENTATION_MASK 0x1u
#define DDS_XML_DATA_REPRESENTATION_MASK 0x2u
#define DDS_XCDR2_DATA_REPRESENTATION_MASK 0x4u
#define DDS_DATA_REPRESENTATION_MASK_DEFAULT (DDS_XCDR_DATA_REPRESENTATION_MASK | DDS_XCDR2_DATA_REPRESENTATION_MASK)

struct DDS_DataRepresentationQosPolicy {
    DDS_DataRepresentationIdSeq value;
};

#define DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* The core list: at most four ids. */
#define PRES_DATA_REPRESENTATION_MAX 4
struct PRESDataRepresentationQosPolicy {
    DDS_Long maximum;
    DDS_Long length;
    DDS_DataRepresentationId_t value[PRES_DATA_REPRESENTATION_MAX];
};

void DDS_DataRepresentationQosPolicy_initialize(DDS_DataRepresentationQosPolicy *self);
void DDS_DataRepresentationQosPolicy_finalize(DDS_DataRepresentationQosPolicy *self);
DDS_DataRepresentationQosPolicy *DDS_DataRepresentationQosPolicy_copy(DDS_DataRepresentationQosPolicy *self,
                                                                      const DDS_DataRepresentationQosPolicy *from);
DDS_Boolean DDS_DataRepresentationQosPolicy_contains(const DDS_DataRepresentationQosPolicy *self,
                                                     DDS_DataRepresentationId_t id);
DDS_Boolean DDS_DataRepresentationQosPolicy_equals(const DDS_DataRepresentationQosPolicy *left,
                                                   const DDS_DataRepresentationQosPolicy *right);
QELBool DDS_DataRepresentationQosPolicy_setOneElement(DDS_DataRepresentationQosPolicy *self,
                                                      DDS_DataRepresentationId_t id);
QELBool DDS_DataRepresentationQosPolicy_set_xcdr_onlyI(DDS_DataRepresentationQosPolicy *self);
QELBool DDS_DataRepresentationQosPolicy_set_auto_onlyI(DDS_DataRepresentationQosPolicy *self);
DDS_DataRepresentationId_t DDS_DataRepresentationQosPolicy_get_auto_idI(DDS_UnsignedLong mask);
/* A refusal is printed when logLevel is non-zero and enabled in the DDS module's verbosity. */
DDS_Boolean DDS_DataRepresentationQosPolicy_is_representation_allowed(DDS_DataRepresentationId_t id,
                                                                      const DDS_TopicDescription *topic,
                                                                      DDS_UnsignedLong mask, uint32_t logLevel);
QELBool DDS_DataRepresentationQosPolicy_is_consistentI(const DDS_DataRepresentationQosPolicy *self,
                                                       const DDS_TopicDescription *topic, DDS_UnsignedLong mask);
int DDS_DataRepresentationQosPolicy_to_presentation_qos(const DDS_DataRepresentationQosPolicy *self,
                                                        PRESDataRepresentationQosPolicy *core, DDS_UnsignedLong mask);
int DDS_DataRepresentationQosPolicy_from_presentation_qos(DDS_DataRepresentationQosPolicy *self,
                                                          const PRESDataRepresentationQosPolicy *core);
void DDS_DataRepresentationQosPolicy_save(const DDS_DataRepresentationQosPolicy *self,
                                          const DDS_DataRepresentationQosPolicy *base, QELXMLSaveContext *context);

/* Whether and how fast a writer answers topic queries. */
struct DDS_TopicQueryDispatchQosPolicy {
    DDS_Boolean enable;
    DDS_Duration_t publication_period;
    DDS_Long samples_per_period;
};

struct PRESTopicQueryDispatchQosPolicy {
    int32_t enable;
    QELNtpTime publication_period;
    int32_t samples_per_period;
};

DDS_TopicQueryDispatchQosPolicy *DDS_TopicQueryDispatchQosPolicy_copy(DDS_TopicQueryDispatchQosPolicy *self,
                                                                      const DDS_TopicQueryDispatchQosPolicy *src);
DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const DDS_TopicQueryDispatchQosPolicy *left,
                                                   const DDS_TopicQueryDispatchQosPolicy *right);
QELBool DDS_TopicQueryDispatchQosPolicy_is_consistentI(const DDS_TopicQueryDispatchQosPolicy *self,
                                                       DDS_Boolean batchingEnabled);
int DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(const DDS_TopicQueryDispatchQosPolicy *self,
                                                               PRESTopicQueryDispatchQosPolicy *core);
void DDS_TopicQueryDispatchQosPolicy_save(const DDS_TopicQueryDispatchQosPolicy *self,
                                          const DDS_TopicQueryDispatchQosPolicy *base, QELXMLSaveContext *context);

/* ---- Presentation-layer helpers over the core list ---- */

/* Bits of the presentation layer's representation mask. */
#define PRES_DATA_REPRESENTATION_MASK_XCDR 0x1u
#define PRES_DATA_REPRESENTATION_MASK_XCDR2 0x2u

struct QELNetioLocator;

/* The ids and the length; the destination's maximum becomes 4. False, copying nothing, for a length outside 0 to 4. */
QELBool PRESDataRepresentationQosPolicy_copy(PRESDataRepresentationQosPolicy *destination,
                                             const PRESDataRepresentationQosPolicy *source);
/* Both null: 0; one null or other lengths: -1; else the order of the id bytes (-1, 0, 1). */
int PRESDataRepresentationQosPolicy_compare(const PRESDataRepresentationQosPolicy *left,
                                            const PRESDataRepresentationQosPolicy *right);
/* ORs XCDR (1) and XCDR2 (2) into *mask; a null or empty list counts as XCDR. Returns 0. */
int PRESDataRepresentationQosPolicy_toMask(const PRESDataRepresentationQosPolicy *self, uint32_t *mask);
/* "XCDR", "XML", "XCDR2" (else "unknown") joined by ", "; an empty list "empty (XCDR)". False when it does not fit. */
QELBool PRESDataRepresentationQosPolicy_toString(const PRESDataRepresentationQosPolicy *self, char *buffer,
                                                 int32_t size);
/* Warns, under the caller's name, that the writer's and the reader's lists do not match. */
void PRESLog_warnIncompatibleDataRepresentation(const char *method, const PRESDataRepresentationQosPolicy *writer,
                                                const PRESDataRepresentationQosPolicy *reader);
/*
 * Gives every locator without encapsulations the ids of the representations
 * (XCDR 1, XCDR2 7, an empty list XCDR); false when a locator cannot hold them.
 */
QELBool PRESCommon_fillLocatorDefaultEncapsulations(QELNetioLocator *locators, int32_t count,
                                                    const PRESDataRepresentationQosPolicy *representation);

#endif
