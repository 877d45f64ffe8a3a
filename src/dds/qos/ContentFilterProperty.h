#ifndef QEL_DDS_QOS_CONTENTFILTERPROPERTY_H
#define QEL_DDS_QOS_CONTENTFILTERPROPERTY_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/* The content filter of a discovered subscription, as builtin-topic samples show it. */
struct DDS_ContentFilterProperty_t {
    char *content_filter_topic_name;
    char *related_topic_name;
    char *filter_class_name;
    char *filter_expression;
    DDS_StringSeq expression_parameters; /* elements point into a caller's or the loaned buffer */
};
typedef DDS_ContentFilterProperty_t DDS_ContentFilterProperty;

#define DDS_CONTENT_FILTER_PROPERTY_INITIALIZER {nullptr, nullptr, nullptr, nullptr, DDS_SEQUENCE_INITIALIZER}

/* The core form carried in discovery data: the parts packed in one buffer. */
struct PRESContentFilterProperty {
    DDS_Long capacity;
    DDS_Long totalLength;
    char *buffer;
    char *contentFilterTopicName;
    char *relatedTopicName;
    char *filterClassName;
    char *filterExpression;
    char *parameters; /* parameterCount consecutive NUL-terminated strings */
    DDS_Long parameterCount;
};

/*
 * Into strings the caller allocated, each with room for stringBufferSize
 * characters including the terminator, and a parameter buffer of
 * parameterBufferSize bytes; a part that does not fit is refused.
 */
DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy(DDS_ContentFilterProperty *self,
                                                                        const PRESContentFilterProperty *src,
                                                                        char *parameterBuffer,
                                                                        DDS_Long parameterBufferSize,
                                                                        DDS_Long stringBufferSize);
/* Into the one buffer of length bytes that content_filter_topic_name points at. */
DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(DDS_ContentFilterProperty *self,
                                                                                const PRESContentFilterProperty *src,
                                                                                DDS_Long length);
/* Releases the parameter list's element array only: its strings belong to the caller's buffers. */
void DDS_ContentFilterProperty_finalize(DDS_ContentFilterProperty *self);

#endif
