#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *const kMatchLocatorFilter = "pres match locator filter";

bool psTextSet(const char *text)
{
    return text != nullptr && text[0] != '\0';
}

/* One test over any channel list: count channels, class name, expression of channel i. */
template <typename Expression>
int32_t psHasMatchingFilter(PRESPsService *self, int32_t channelCount, const char *className, Expression expressionOf,
                            const PRESContentFilterProperty *filter, PRESPsServiceMatchSessionFilters *results)
{
    if (channelCount <= 0) {
        return 1;
    }
    REDAFastBufferPool *pool = self->pools[PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS];
    if (filter == nullptr || !psTextSet(filter->filterExpression)) {
        PRESPsService_returnMatchFilterResultsI(self, results);
        return 2;
    }
    const char *readerClass = filter->filterClassName != nullptr ? filter->filterClassName : "";
    if (strcmp(className != nullptr ? className : "", readerClass) != 0) {
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_SESSION_ds, 0,
                "Set filter TRUE (different filter names)");
        return 4;
    }
    if (results->buffer == nullptr) {
        results->buffer = pool != nullptr ? (uint32_t *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
        if (results->buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, kMatchLocatorFilter);
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_NO_INTERSECTION);
            return 0;
        }
        results->maximum = self->channelSeqMaxLength;
    }
    /* A list longer than the buffer holds only what the buffer covers. */
    results->length = channelCount < results->maximum ? channelCount : results->maximum;
    bool any = false;
    for (int32_t i = 0; i < results->length; ++i) {
        const char *expression = expressionOf(i);
        uint32_t word = 1u;
        if (psTextSet(expression)) {
            word =
                PRESPsService_filterExpressionsIntersect(expression, filter->filterExpression, ' ', filter) ? 1u : 0u;
            QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_SESSION_ds, (int)i,
                    word != 0 ? "Set filter TRUE (intersection)" : "Set filter FALSE (intersection)");
        } else {
            QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_SESSION_ds, (int)i,
                    "Set filter TRUE (empty expressions)");
        }
        results->buffer[i * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] = word;
        any = any || word != 0;
    }
    if (any) {
        return 3;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_NO_INTERSECTION);
    return 0;
}

} // namespace

void PRESPsService_returnMatchFilterResultsI(PRESPsService *self, PRESPsServiceMatchSessionFilters *results)
{
    if (results->buffer != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS], results->buffer);
    }
    results->buffer = nullptr;
    results->maximum = 0;
    results->length = 0;
}

int32_t PRESPsService_hasMatchingFilter(PRESPsService *self, const PRESChannelQosPolicy *channels,
                                        const PRESContentFilterProperty *filter,
                                        PRESPsServiceMatchSessionFilters *results)
{
    if (channels == nullptr) {
        return 1;
    }
    return psHasMatchingFilter(
        self, channels->length, channels->filterName,
        [channels](int32_t i) -> const char * {
            return channels->elements != nullptr ? channels->elements[i].filterExpression.value : nullptr;
        },
        filter, results);
}

int32_t PRESPsService_hasMatchingFilter(PRESPsService *self, const PRESLocatorFilterQosPolicy *channels,
                                        const PRESContentFilterProperty *filter,
                                        PRESPsServiceMatchSessionFilters *results)
{
    if (channels == nullptr) {
        return 1;
    }
    return psHasMatchingFilter(
        self, channels->count, channels->filterName,
        [channels](int32_t i) -> const char * {
            return channels->filters != nullptr ? channels->filters[i].filterExpression.buffer : nullptr;
        },
        filter, results);
}
