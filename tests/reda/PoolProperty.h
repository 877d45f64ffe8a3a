#ifndef QEL_TESTS_REDA_POOLPROPERTY_H
#define QEL_TESTS_REDA_POOLPROPERTY_H

#include "reda/FastBufferPool.h"

inline REDAFastBufferPoolProperty makePoolProperty(int32_t initial, int32_t maximal, int32_t increment,
                                                   QELBool multiThreaded = QEL_FALSE, QELBool zero = QEL_FALSE)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initial;
    property.growth.maximal = maximal;
    property.growth.increment = increment;
    property.multiThreadedAccess = multiThreaded;
    property.zeroBufferContent = zero;
    return property;
}

#endif
