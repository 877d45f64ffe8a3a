#ifndef QEL_TOOL_DRIVER_H
#define QEL_TOOL_DRIVER_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "tool/Arguments.h"

/* Exit statuses of the program. */
#define QOS_TOOL_EXIT_SUCCESS 0 /* output written, or help shown */
#define QOS_TOOL_EXIT_FAILURE 1 /* any failure after the command line was accepted */
#define QOS_TOOL_EXIT_USAGE 2   /* the command line was refused */

/*
 * Where the QoS comes from: the participant factory and its QoS provider in
 * the program, a fake in tests. Every operation prints its own failure
 * message; self is the backend's own state.
 */
struct QosToolBackend {
    void *self;
    /* Obtains the factory; runs before the command line is parsed, also for -help. */
    void (*start)(void *self);
    /* Loads every profile source, adding urls (null without -qosFile) to them. */
    DDS_Boolean (*loadProfiles)(void *self, const DDS_StringSeq *urls);
    /* Fills an absent library or profile name from the default profile, when there is one. */
    DDS_Boolean (*selectDefaultProfile)(void *self, QosToolArguments *arguments);
    /* The QoS of the requested kind as XML text: a DDS string for the caller, or null. */
    char *(*writeQosText)(void *self, const QosToolArguments *arguments);
    /* Releases what start and the other operations kept. */
    void (*finish)(void *self);
    /* Whether path names a file the loaded profiles were read from (optional: null knows of none). */
    DDS_Boolean (*loadsFile)(void *self, const char *path);
};

/*
 * One request: parse, fetch, select, print. Returns the exit status. With a
 * null backend a valid request ends after the arguments and file list are shown.
 */
int QosTool_run(int argc, char **argv, const QosToolBackend *backend);

/* The backend over the participant factory and its QoS provider. */
const QosToolBackend *QosTool_getFactoryBackend(void);

#endif
