#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATAFRONTI_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATAFRONTI_H

#include <stdint.h>

/*
 * The process-wide implementation selector: 1 the second generation, 0 the
 * first. Nothing in the system writes it; tests of the first generation may.
 */
extern uint8_t DDS_DynamicData_g_implementationSelector;

#endif
