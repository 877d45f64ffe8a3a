#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceLocatorFilter.h"

void *PRESLocatorFilterQosPolicy_initializeFromPool(PRESLocatorFilterQosPolicy *self, REDAFastBufferPool *pool,
                                                    int32_t maximumFilters)
{
    char *buffer = (char *)REDAFastBufferPool_getBuffer(pool, -1);
    if (buffer == nullptr) {
        return nullptr;
    }
    const int32_t names = PRES_PS_SERVICE_LOCATOR_FILTER_NAME_AREA;
    const int32_t filters = maximumFilters * (int32_t)sizeof(PRESLocatorFilterQosPolicyEntry);
    memset(buffer, 0, (size_t)(names + filters));
    self->filters = (PRESLocatorFilterQosPolicyEntry *)(buffer + names);
    self->maximum = maximumFilters;
    self->count = 0;
    self->filterName[0] = '\0';
    /* The expressions take what the buffer has behind the filters. */
    self->stringArea = buffer + names + filters;
    self->stringCapacity = REDAFastBufferPool_getBufferSize(pool) - names - filters;
    self->stringUsed = 0;
    return buffer;
}

void PRESLocatorFilterQosPolicy_returnBuffer(PRESLocatorFilterQosPolicy *self, REDAFastBufferPool *pool)
{
    if (self->filters != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, (char *)self->filters - PRES_PS_SERVICE_LOCATOR_FILTER_NAME_AREA);
    }
    memset((void *)self, 0, sizeof(*self));
}

QELBool PRESSequenceLocatorFilterPolicy_initializeFromPool(PRESSequenceLocatorFilterPolicy *self,
                                                           REDAFastBufferPool *pool, int32_t maximum)
{
    self->buffer = (PRESLocatorFilter *)REDAFastBufferPool_getBuffer(pool, -1);
    if (self->buffer == nullptr) {
        return QEL_FALSE;
    }
    self->maximum = maximum;
    self->length = 0;
    return QEL_TRUE;
}

void PRESSequenceLocatorFilterPolicy_returnBuffer(PRESSequenceLocatorFilterPolicy *self, REDAFastBufferPool *pool)
{
    if (self->buffer != nullptr && pool != nullptr) {
        REDAFastBufferPool_returnBuffer(pool, self->buffer);
    }
    self->maximum = 0;
    self->length = 0;
    self->buffer = nullptr;
}

static_assert(sizeof(PRESLocatorFilterQosPolicyEntry) <= PRES_PS_SERVICE_LOCATOR_FILTER_SIZE,
              "a filter fits the room the filter pool gives it");
