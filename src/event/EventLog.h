#ifndef QEL_EVENT_EVENTLOG_H
#define QEL_EVENT_EVENTLOG_H

#include "log/CommonMessages.h"
#include "log/Log.h"
#include "osapi/Heap.h"
#include "osapi/NtpTime.h"

#include <stdio.h>

/* This module's mask pair (defined and registered in EventLogMasks.cpp). */
extern QELLogModuleMasks QELEventLog_g_masks;
void QELEventLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the event module (0x206). */
#define QEL_EVENT_SUBMODULE_MASK_SMART_TIMER 0x02u
#define QEL_EVENT_SUBMODULE_MASK_GENERATOR 0x04u
#define QEL_EVENT_SUBMODULE_MASK_PASSIVE_GENERATOR 0x08u
#define QEL_EVENT_SUBMODULE_MASK_ACTIVE_GENERATOR 0x10u
#define QEL_EVENT_SUBMODULE_MASK_ACTIVE_DATABASE 0x20u
#define QEL_EVENT_SUBMODULE_MASK_JOB_DISPATCHER 0x40u

/* Records of the event module. Add new ones at the end with the next free code. */
static const QELLogMessage QEL_EVENT_LOG_GET_TIME_FAILURE = {0x2060000u, "!getTime\n"};
static const QELLogMessage QEL_EVENT_LOG_WORKER_EA_FAILURE_s = {0x2060001u, "worker %s !EA\n"};
static const QELLogMessage QEL_EVENT_LOG_SHUTTING_DOWN_s = {0x2060002u, "%s shutting down\n"};
static const QELLogMessage QEL_EVENT_LOG_SLEEPING_ss = {0x2060003u, "%s sleeping %s\n"};
static const QELLogMessage QEL_EVENT_LOG_EVENT_THREAD_STARTING_sdd = {
    0x2060004u, "event thread starting up: name=%s, priority=%d, stack=%dB\n"};
static const QELLogMessage QEL_EVENT_LOG_GATHERING_s = {0x2060005u, "%s gathering events\n"};
static const QELLogMessage QEL_EVENT_LOG_FIRING_s = {0x2060006u, "%s firing events\n"};
static const QELLogMessage QEL_EVENT_LOG_RESCHEDULING_s = {0x2060007u, "%s rescheduling events\n"};
static const QELLogMessage QEL_EVENT_LOG_DATABASE_THREAD_STARTING_sdd = {
    0x2060008u, "database gc thread starting up: name=%s, priority=%d, stack=%dB\n"};
static const QELLogMessage QEL_EVENT_LOG_COLLECTING_GARBAGE_s = {0x2060009u, "%s collecting garbage\n"};
static const QELLogMessage QEL_EVENT_LOG_DISPATCHER_THREAD_STARTING_sdd = {
    0x206000Au, "job dispatcher thread starting up: name=%s, priority=%d, stack=%dB\n"};
static const QELLogMessage QEL_EVENT_LOG_AGENTS_AT_PRIORITY_dd = {0x206000Bu, " %d agents at priority %d\n"};
static const QELLogMessage QEL_EVENT_LOG_AGENT_PRIORITY_pd = {0x206000Cu, "agent:%p priority set to %d\n"};
static const QELLogMessage QEL_EVENT_LOG_JOB_SCHEDULED_ppd = {0x206000Du, "agent:%p job:%p scheduled at priority %d\n"};
static const QELLogMessage QEL_EVENT_LOG_JOB_REPRIORITIZED_ppd = {0x206000Eu,
                                                                  "agent:%p job:%p reprioritize priority %d\n"};

/* Durations in messages: "{%08x,%08X}" of seconds and fraction. */
#define QEL_EVENT_DURATION_TEXT_SIZE 24

inline const char *QELEvent_formatDuration(char *text, const QELNtpTime *duration)
{
    snprintf(text, QEL_EVENT_DURATION_TEXT_SIZE, "{%08x,%08X}", (unsigned int)duration->sec,
             (unsigned int)duration->frac);
    return text;
}

/* State words read by one thread and written by another. */
inline int32_t QELEvent_load(const int32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_SEQ_CST);
}

inline void QELEvent_store(int32_t *word, int32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_SEQ_CST);
}

#endif
