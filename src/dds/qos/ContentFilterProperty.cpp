#include <string.h>

#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* Bytes the core's parameters take: parameterCount consecutive NUL-terminated strings. */
static size_t PRESContentFilterProperty_parameterBlockLengthI(const PRESContentFilterProperty *src)
{
    size_t length = 0;
    if (src->parameters == nullptr) {
        return 0;
    }
    for (DDS_Long i = 0; i < src->parameterCount; ++i) {
        length += strlen(src->parameters + length) + 1;
    }
    return length;
}

/*
 * Forgets every parameter slot, valid or kept behind the length: they point
 * into a caller's buffer, so the list must never free or copy them.
 */
static void DDS_ContentFilterProperty_dropParametersI(DDS_StringSeq *parameters)
{
    DDS_Long maximum = DDS_StringSeq_get_maximum(parameters);
    if (maximum <= 0 || !DDS_StringSeq_set_length(parameters, maximum)) {
        return;
    }
    for (DDS_Long i = 0; i < maximum; ++i) {
        *DDS_StringSeq_get_reference(parameters, i) = nullptr;
    }
    DDS_StringSeq_set_length(parameters, 0);
}

/* Points the parameter list's elements at consecutive strings of a block it does not own. */
static DDS_ReturnCode_t DDS_ContentFilterProperty_pointParametersI(DDS_ContentFilterProperty *self,
                                                                   char *block, DDS_Long count)
{
    DDS_StringSeq *parameters = &self->expression_parameters;
    DDS_ContentFilterProperty_dropParametersI(parameters);
    if (!DDS_StringSeq_set_length(parameters, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "ERROR setting expresion parameters length");
        return DDS_RETCODE_ERROR;
    }
    size_t offset = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        char *text = block + offset;
        *DDS_StringSeq_get_reference(parameters, i) = text;
        offset += strlen(text) + 1;
    }
    return DDS_RETCODE_OK;
}

struct DDS_ContentFilterPart {
    const char *missing;
    size_t targetOffset;
    size_t sourceOffset;
};

/* The four string parts, in the order they are checked, copied and packed. */
static const DDS_ContentFilterPart DDS_CONTENT_FILTER_PARTS[] = {
    {"NULL content filter topic name", offsetof(DDS_ContentFilterProperty, content_filter_topic_name),
     offsetof(PRESContentFilterProperty, contentFilterTopicName)},
    {"NULL related topic name", offsetof(DDS_ContentFilterProperty, related_topic_name),
     offsetof(PRESContentFilterProperty, relatedTopicName)},
    {"NULL filter class name", offsetof(DDS_ContentFilterProperty, filter_class_name),
     offsetof(PRESContentFilterProperty, filterClassName)},
    {"NULL filter expression", offsetof(DDS_ContentFilterProperty, filter_expression),
     offsetof(PRESContentFilterProperty, filterExpression)},
};

static char **DDS_ContentFilterPart_target(DDS_ContentFilterProperty *self, const DDS_ContentFilterPart &part)
{
    return (char **)((char *)self + part.targetOffset);
}

static const char *DDS_ContentFilterPart_source(const PRESContentFilterProperty *src, const DDS_ContentFilterPart &part)
{
    const char *text = *(char *const *)((const char *)src + part.sourceOffset);
    return text != nullptr ? text : "";
}

DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy(DDS_ContentFilterProperty *self,
                                                                        const PRESContentFilterProperty *src,
                                                                        char *parameterBuffer,
                                                                        DDS_Long parameterBufferSize,
                                                                        DDS_Long stringBufferSize)
{
    for (const DDS_ContentFilterPart &part : DDS_CONTENT_FILTER_PARTS) {
        char *target = *DDS_ContentFilterPart_target(self, part);
        if (target == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, part.missing);
            return DDS_RETCODE_ERROR;
        }
        const char *text = DDS_ContentFilterPart_source(src, part);
        size_t length = strlen(text);
        if (stringBufferSize < 0 || length + 1 > (size_t)stringBufferSize) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "content filter property");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        memcpy(target, text, length + 1);
    }
    DDS_Long count = src->parameterCount > 0 ? src->parameterCount : 0;
    if (count > 0 && src->parameters == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src->parameters");
        return DDS_RETCODE_ERROR;
    }
    if (count > 0) {
        size_t blockLength = PRESContentFilterProperty_parameterBlockLengthI(src);
        if (parameterBuffer == nullptr || parameterBufferSize < 0 || blockLength > (size_t)parameterBufferSize) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "content filter property");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        memcpy(parameterBuffer, src->parameters, blockLength);
    }
    return DDS_ContentFilterProperty_pointParametersI(self, parameterBuffer, count);
}

DDS_ReturnCode_t DDS_ContentFilterProperty_from_presentation_qos_policy_w_loansI(DDS_ContentFilterProperty *self,
                                                                                const PRESContentFilterProperty *src,
                                                                                DDS_Long length)
{
    char *buffer = self->content_filter_topic_name;
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "NULL content filter topic name");
        return DDS_RETCODE_ERROR;
    }
    size_t room = length > 0 ? (size_t)length : 0;
    size_t used = 0;
    for (const DDS_ContentFilterPart &part : DDS_CONTENT_FILTER_PARTS) {
        const char *text = DDS_ContentFilterPart_source(src, part);
        size_t size = strlen(text) + 1;
        if (size > room - used) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "content filter property");
            return DDS_RETCODE_ERROR;
        }
        memmove(buffer + used, text, size);
        *DDS_ContentFilterPart_target(self, part) = buffer + used;
        used += size;
    }
    DDS_Long count = src->parameterCount > 0 ? src->parameterCount : 0;
    if (count > 0 && src->parameters == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src->parameters");
        return DDS_RETCODE_ERROR;
    }
    char *parameters = buffer + used;
    if (count > 0) {
        size_t blockLength = PRESContentFilterProperty_parameterBlockLengthI(src);
        if (blockLength > room - used) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "content filter property");
            return DDS_RETCODE_ERROR;
        }
        memmove(parameters, src->parameters, blockLength);
    }
    return DDS_ContentFilterProperty_pointParametersI(self, parameters, count);
}

void DDS_ContentFilterProperty_finalize(DDS_ContentFilterProperty *self)
{
    DDS_ContentFilterProperty_dropParametersI(&self->expression_parameters);
    DDS_StringSeq_finalize(&self->expression_parameters);
}
