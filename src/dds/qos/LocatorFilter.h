#ifndef QEL_DDS_QOS_LOCATORFILTER_H
#define QEL_DDS_QOS_LOCATORFILTER_H

#include "dds/infrastructure/Sequence.h"
#include "dds/qos/Locator.h"

/* The locators a channel sends to and the filter expression that selects its samples. */
struct DDS_LocatorFilter_t {
    DDS_LocatorSeq locators;
    char *filter_expression;
};

DDS_SEQUENCE_DECLARE(DDS_LocatorFilterSeq, DDS_LocatorFilter_t);

DDS_Boolean DDS_LocatorFilter_t_initialize(DDS_LocatorFilter_t *self);
/* Reuses the destination's expression storage when it is long enough; 0 on failure. */
DDS_Boolean DDS_LocatorFilter_t_copy(DDS_LocatorFilter_t *destination, const DDS_LocatorFilter_t *source);

/* One entry of the presentation layer's locator-filter list. */
struct PRESLocatorFilter {
    PRESLocatorQosPolicy locators;
    DDS_Long filterExpressionLength; /* octets of filterExpression */
    const char *filterExpression;
};

/* The presentation layer's locator-filter list. */
struct PRESSequenceLocatorFilterPolicy {
    DDS_Long maximum;
    DDS_Long length;
    PRESLocatorFilter *buffer;
};

/*
 * Fills the sequence from the presentation list. A loaned sequence keeps the
 * filter expressions in its own buffer, behind the elements in use.
 */
DDS_ReturnCode_t DDS_LocatorFilterSeq_from_presentation_sequence(DDS_LocatorFilterSeq *self,
                                                                 const PRESSequenceLocatorFilterPolicy *src);

/* A filter expression in the string area of the locator-filter policy that holds it. */
struct PRESLocatorFilterExpression {
    DDS_Long maximum;
    DDS_Long length;
    char *buffer;
};

/* One filter of the presentation layer's locator-filter policy. */
struct PRESLocatorFilterQosPolicyEntry {
    PRESLocatorQosPolicy locators;
    PRESLocatorFilterExpression filterExpression;
    DDS_Long word; /* copied as it is */
};

#define PRES_LOCATOR_FILTER_NAME_MAX 256

/* The presentation layer's locator-filter policy: its filters and their expressions' string area. */
struct PRESLocatorFilterQosPolicy {
    DDS_Long maximum;
    DDS_Long count;
    PRESLocatorFilterQosPolicyEntry *filters;
    char filterName[PRES_LOCATOR_FILTER_NAME_MAX];
    DDS_Long stringCapacity;
    DDS_Long stringUsed;
    char *stringArea;
};

struct PRESDataRepresentationQosPolicy;

/*
 * Replaces the destination's filters by the source's: the name, and per
 * filter its locators (given default encapsulations when representation is
 * not null), its expression copied into the destination's string area and its
 * word. Without source filters only the count becomes 0. The source may come
 * from a remote peer: without slots or string room for all of it nothing is
 * written and the copy fails.
 */
QELBool PRESLocatorFilterQosPolicy_copy(PRESLocatorFilterQosPolicy *destination,
                                        const PRESLocatorFilterQosPolicy *source,
                                        const PRESDataRepresentationQosPolicy *representation);

#endif
