#ifndef QEL_DDS_QOS_PROPERTY_H
#define QEL_DDS_QOS_PROPERTY_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "pres/common/PropertyQosPolicy.h"

/*
 * Free-form name/value lists of the QoS: properties (name, value, propagate)
 * and data tags (name, value), and the core list both convert to.
 */

/* Laid out like PRESProperty (two text pointers, then the flag) so a list can alias a core array. */
struct DDS_Property_t {
    char *name;
    char *value;
    DDS_Boolean propagate;
};

struct DDS_Tag_t {
    char *name;
    char *value;
};

DDS_SEQUENCE_DECLARE(DDS_PropertySeq, DDS_Property_t);
DDS_SEQUENCE_DECLARE(DDS_TagSeq, DDS_Tag_t);

/* The core triple a property list can alias without copying. */
struct DDS_PropertySeqBuffer {
    DDS_Long maximum;
    DDS_Long length;
    PRESProperty *elements;
};

struct REDAFastBufferPool;

/* Elements. */
void DDS_Property_t_finalize(DDS_Property_t *self);
void DDS_Tag_t_finalize(DDS_Tag_t *self);
DDS_Property_t *DDS_PropertySeq_copy_element(DDS_Property_t *self, const DDS_Property_t *from);
DDS_Tag_t *DDS_TagSeq_copy_element(DDS_Tag_t *self, const DDS_Tag_t *from);
DDS_Property_t *DDS_PropertySeq_copy_element_without_prefixI(DDS_Property_t *self, const DDS_Property_t *from,
                                                            const char *prefix, DDS_Boolean ignoreCase);

/* Lookup by exact name, add (refuses an existing name), assert (replaces its value), remove. */
DDS_Property_t *DDS_PropertySeq_lookup_element(DDS_PropertySeq *self, const char *name);
DDS_Tag_t *DDS_TagSeq_lookup_element(DDS_TagSeq *self, const char *name);
DDS_ReturnCode_t DDS_PropertySeq_add_element(DDS_PropertySeq *self, DDS_Property_t **element, const char *name,
                                             const char *value);
DDS_ReturnCode_t DDS_TagSeq_add_element(DDS_TagSeq *self, DDS_Tag_t **element, const char *name,
                                        const char *value);
DDS_ReturnCode_t DDS_PropertySeq_assert_element(DDS_PropertySeq *self, DDS_Property_t **element,
                                                const char *name, const char *value);
DDS_ReturnCode_t DDS_TagSeq_assert_element(DDS_TagSeq *self, DDS_Tag_t **element, const char *name,
                                           const char *value);
DDS_ReturnCode_t DDS_PropertySeq_remove_element(DDS_PropertySeq *self, const char *name);

DDS_Boolean DDS_PropertySeq_equals(const DDS_PropertySeq *left, const DDS_PropertySeq *right);
DDS_Boolean DDS_TagSeq_equals(const DDS_TagSeq *left, const DDS_TagSeq *right);

/*
 * To the core list: the core elements borrow the list's strings, valid while
 * the list is unchanged; the caller frees the element array with
 * DDS_PropertySeq_free_presentation_sequenceI.
 */
DDS_ReturnCode_t DDS_PropertySeq_to_presentation_sequence(DDS_PropertySeq *self, PRESPropertyQosPolicy *dst);
DDS_ReturnCode_t DDS_TagSeq_to_presentation_sequence(DDS_TagSeq *self, PRESPropertyQosPolicy *dst);
void DDS_PropertySeq_free_presentation_sequenceI(PRESPropertyQosPolicy *dst);
DDS_ReturnCode_t DDS_PropertySeq_from_presentation_sequence(DDS_PropertySeq *self, const PRESPropertyQosPolicy *src);
DDS_ReturnCode_t DDS_TagSeq_from_presentation_sequence(DDS_TagSeq *self, const PRESPropertyQosPolicy *src);
DDS_Boolean DDS_PropertySeq_from_presentation_sequence_loan_from_pool(DDS_PropertySeq *self,
                                                                      const PRESPropertyQosPolicy *src,
                                                                      REDAFastBufferPool *pool, DDS_Long maximum);
DDS_Boolean DDS_TagSeq_from_presentation_sequence_loan_from_pool(DDS_TagSeq *self, const PRESPropertyQosPolicy *src,
                                                                 REDAFastBufferPool *pool, DDS_Long maximum);
void DDS_PropertySeq_finalize_loan_from_pool(DDS_PropertySeq *self, REDAFastBufferPool *pool);
void DDS_TagSeq_finalize_loan_from_pool(DDS_TagSeq *self, REDAFastBufferPool *pool);

/* A core list with its own element array and string area in one block. */
DDS_ReturnCode_t DDS_PropertySeq_setup_presentation_qosI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                         DDS_Long stringAreaSize);
DDS_ReturnCode_t DDS_PropertySeq_finalize_presentation_qosI(PRESPropertyQosPolicy *dst);
/* The list borrows the core array: it must be neither finalized nor resized afterwards. */
void DDS_PropertySeq_initialize_from_bufferI(DDS_PropertySeq *self, const DDS_PropertySeqBuffer *buffer);

/* Writes outer and inner tags on one line, one element per complete entry; nothing for an empty list. */
void DDS_Property_t_save(const DDS_PropertySeq *self, QELXMLSaveContext *context, const char *outerTag,
                         const char *innerTag);
void DDS_Tag_t_save(const DDS_TagSeq *self, QELXMLSaveContext *context, const char *outerTag,
                    const char *innerTag);

/* The data-tag policy of writers and readers. */
struct DDS_DataTagQosPolicy {
    DDS_TagSeq tags;
};
typedef DDS_DataTagQosPolicy DDS_DataTags;

#define DDS_DATA_TAG_QOS_POLICY_DEFAULT {DDS_SEQUENCE_INITIALIZER}

/* Entity kinds that pick the participant limit names of the data-tag check. */
#define DDS_DATA_TAGS_ENTITY_KIND_READER 5
#define DDS_DATA_TAGS_ENTITY_KIND_WRITER 6

void DDS_DataTags_initialize(DDS_DataTags *self);
void DDS_DataTags_finalize(DDS_DataTags *self);
DDS_DataTags *DDS_DataTags_copy(DDS_DataTags *out, const DDS_DataTags *in);
DDS_ReturnCode_t DDS_DataTags_setup_presentation_qosI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                      DDS_Long stringAreaSize);
DDS_ReturnCode_t DDS_DataTags_to_presentation_qos_policy(DDS_DataTags *self, PRESPropertyQosPolicy *dst);
DDS_ReturnCode_t DDS_DataTags_from_presentation_qos_policy(DDS_DataTags *self, const PRESPropertyQosPolicy *src);
DDS_ReturnCode_t DDS_DataTags_finalize_presentation_qosI(PRESPropertyQosPolicy *dst);
DDS_Boolean DDS_DataTagQosPolicy_is_consistent(const DDS_DataTags *self, DDS_Long entityKind, DDS_Long listMaximum,
                                               DDS_Long stringMaximum);
DDS_Boolean DDS_DataTags_equals(const DDS_DataTags *left, const DDS_DataTags *right);
void DDS_DataTags_save(const DDS_DataTags *self, const DDS_DataTags *base, QELXMLSaveContext *context);
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_add_tag(DDS_DataTags *self, const char *name, const char *value);
DDS_ReturnCode_t DDS_DataTagQosPolicyHelper_assert_tag(DDS_DataTags *self, const char *name, const char *value);

#endif
