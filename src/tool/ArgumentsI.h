#ifndef QEL_TOOL_ARGUMENTSI_H
#define QEL_TOOL_ARGUMENTSI_H

#include "tool/Arguments.h"

/* One usage row: option, description and note. */
void printOptionUsage(QosToolOptionIndex index);

#endif
