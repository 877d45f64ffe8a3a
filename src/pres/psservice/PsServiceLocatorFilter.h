#ifndef QEL_PRES_PSSERVICE_PSSERVICELOCATORFILTER_H
#define QEL_PRES_PSSERVICE_PSSERVICELOCATORFILTER_H

#include <stdint.h>

#include "dds/qos/LocatorFilter.h"
#include "osapi/Types.h"
#include "reda/FastBufferPool.h"

/*
 * A writer's locator filters in one buffer of the service's filter pool: a 256-character name area, then the
 * filters, then their expressions. The buffer is known by its filters; null when the pool is empty.
 */
void *PRESLocatorFilterQosPolicy_initializeFromPool(PRESLocatorFilterQosPolicy *self, REDAFastBufferPool *pool,
                                                    int32_t maximumFilters);
/* Gives the buffer back and clears the whole policy. */
void PRESLocatorFilterQosPolicy_returnBuffer(PRESLocatorFilterQosPolicy *self, REDAFastBufferPool *pool);
/* The items of a sequence locator filter policy in one pool buffer; length 0. */
QELBool PRESSequenceLocatorFilterPolicy_initializeFromPool(PRESSequenceLocatorFilterPolicy *self,
                                                           REDAFastBufferPool *pool, int32_t maximum);
void PRESSequenceLocatorFilterPolicy_returnBuffer(PRESSequenceLocatorFilterPolicy *self, REDAFastBufferPool *pool);

#endif
