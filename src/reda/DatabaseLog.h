#ifndef QEL_REDA_DATABASELOG_H
#define QEL_REDA_DATABASELOG_H

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

#endif
