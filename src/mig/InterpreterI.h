#ifndef QEL_MIG_INTERPRETERI_H
#define QEL_MIG_INTERPRETERI_H

#include "mig/Interpreter.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"

#define MIG_INTERPRETER_LISTENER_TABLE_NAME "listener"
#define MIG_INTERPRETER_DECODE_BUFFER_SIZE 65535

/* The listener table's read-only area. Zero-filled: listener and data are compared bytewise. */
struct MIGInterpreterListenerRO {
    MIGInterpreterListener *listener;
    unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
    /* The registration's number, not compared: a message whose parse began before it was counted skips this one. */
    uint64_t registration;
    /* The worker that registered it, not compared: its own parse calls it for the rest of the message. */
    const REDAWorker *registrant;
};

struct MIGInterpreter {
    int32_t state;
    MIGInterpreterStoppedListener stoppedListener;
    REDADatabase *database;
    REDAExclusiveArea *exclusiveArea;
    MIGRtpsGuidPrefix ownGuidPrefix;
    MIGInterpreterStatistics statistics;
    /* Listeners registered so far: written under the table's lock, read by every parse. */
    uint64_t registrationCount;
    REDAWeakReference listenerTable;
    REDACursorPerWorker *registrationCursors;
    REDACursorPerWorker *parseCursors;
    REDAObjectPerWorker *contextSlot;
    QELClock *clock;
    MIGInterpreterProperty property;
    REDAOrderedDataType keyType;
    REDAOrderedDataType readOnlyType;
};

#endif
