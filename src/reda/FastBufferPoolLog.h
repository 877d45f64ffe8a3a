#ifndef QEL_REDA_FASTBUFFERPOOLLOG_H
#define QEL_REDA_FASTBUFFERPOOLLOG_H

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

#endif
