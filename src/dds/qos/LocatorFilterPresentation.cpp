#include <string.h>

#include "dds/qos/DataRepresentation.h"
#include "dds/qos/LocatorFilter.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

QELBool PRESLocatorFilterQosPolicy_copy(PRESLocatorFilterQosPolicy *destination,
                                        const PRESLocatorFilterQosPolicy *source,
                                        const PRESDataRepresentationQosPolicy *representation)
{
    if (source->count <= 0) {
        destination->count = 0;
        return QEL_TRUE;
    }
    if (source->count > destination->maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_EXCEED_MAXIMUM_COUNT_sd, "locator filters", destination->maximum);
        return QEL_FALSE;
    }
    int64_t expressionBytes = 0;
    for (DDS_Long i = 0; i < source->count; ++i) {
        const PRESLocatorFilterExpression &expression = source->filters[i].filterExpression;
        if (expression.length < 0 || (expression.length > 0 && expression.buffer == nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_INVALID_s, "filter expression");
            return QEL_FALSE;
        }
        expressionBytes += expression.length;
    }
    if (expressionBytes > (int64_t)destination->stringCapacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_AVAILABLE_SPACE_uu, (unsigned)destination->stringCapacity,
                (unsigned)expressionBytes);
        return QEL_FALSE;
    }
    memcpy(destination->filterName, source->filterName, PRES_LOCATOR_FILTER_NAME_MAX);
    destination->filterName[PRES_LOCATOR_FILTER_NAME_MAX - 1] = '\0';
    destination->count = 0;
    destination->stringUsed = 0;
    for (DDS_Long i = 0; i < source->count; ++i) {
        const PRESLocatorFilterQosPolicyEntry &from = source->filters[i];
        PRESLocatorFilterQosPolicyEntry &to = destination->filters[i];
        PRESLocatorQosPolicy_copy(&to.locators, &from.locators);
        if (representation != nullptr) {
            const DDS_Long held =
                to.locators.count < 0
                    ? 0
                    : (to.locators.count < PRES_LOCATOR_LIST_MAX ? to.locators.count : PRES_LOCATOR_LIST_MAX);
            if (!PRESCommon_fillLocatorDefaultEncapsulations(to.locators.locator, held, representation)) {
                return QEL_FALSE;
            }
        }
        char *expression = destination->stringArea + destination->stringUsed;
        if (from.filterExpression.length > 0) {
            memcpy(expression, from.filterExpression.buffer, (size_t)from.filterExpression.length);
        }
        to.filterExpression.buffer = expression;
        to.filterExpression.maximum = from.filterExpression.length;
        to.filterExpression.length = from.filterExpression.length;
        destination->stringUsed += from.filterExpression.length;
        to.word = from.word;
        ++destination->count;
    }
    return QEL_TRUE;
}
