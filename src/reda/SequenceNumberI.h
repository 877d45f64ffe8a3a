#ifndef QEL_REDA_SEQUENCENUMBERI_H
#define QEL_REDA_SEQUENCENUMBERI_H

#include "log/CommonMessages.h"
#include "reda/REDALog.h"
#include "reda/SequenceNumber.h"

#endif
