#ifndef QEL_LOG_COMMONMESSAGES_H
#define QEL_LOG_COMMONMESSAGES_H

#include "log/Log.h"

/*
 * Records shared by every module (module 0x200). They print under the masks
 * of the module whose site uses them. The suffix names the arguments.
 */
static const QELLogMessage QEL_LOG_NULL_OBJECT = {0x2000000u, "NULL object\n"};
static const QELLogMessage QEL_LOG_ADD_FAILURE_s = {0x2000001u, "!add %s\n"};
static const QELLogMessage QEL_LOG_ALREADY_CREATED_s = {0x2000002u, "%s already created\n"};
static const QELLogMessage QEL_LOG_ALREADY_DESTROYED_s = {0x2000003u, "%s already destroyed\n"};
static const QELLogMessage QEL_LOG_ALREADY_INITIALIZED_s = {0x2000004u, "%s already initialized\n"};
static const QELLogMessage QEL_LOG_ANY_s = {0x2000005u, "%s\n"};
static const QELLogMessage QEL_LOG_ANY_ss = {0x2000006u, "%s%s\n"};
static const QELLogMessage QEL_LOG_ANY_FAILURE_s = {0x2000007u, "!%s\n"};
static const QELLogMessage QEL_LOG_ANY_FAILURE_ss = {0x2000008u, "!%s%s\n"};
static const QELLogMessage QEL_LOG_ASSERT_FAILURE_s = {0x2000009u, "!assert %s\n"};
static const QELLogMessage QEL_LOG_CHECK_EXPECTED_sdd = {0x200000au, "%s: expected %d, got %d\n"};
static const QELLogMessage QEL_LOG_CHECK_EXPECTED_sss = {0x200000bu, "%s: expected \"%s\", got \"%s\"\n"};
static const QELLogMessage QEL_LOG_CREATED_s = {0x200000cu, "created %s\n"};
static const QELLogMessage QEL_LOG_CREATION_FAILURE_s = {0x200000du, "!create %s\n"};
static const QELLogMessage QEL_LOG_ENABLE_FAILURE_s = {0x200000eu, "!enable %s\n"};
static const QELLogMessage QEL_LOG_DELETED_s = {0x200000fu, "deleted %s\n"};
static const QELLogMessage QEL_LOG_DELETION_REQUESTED_s = {0x2000010u, "%s deletion requested\n"};
static const QELLogMessage QEL_LOG_DESTRUCTION_FAILURE_s = {0x2000011u, "!delete %s\n"};
static const QELLogMessage QEL_LOG_EXCEED_HEAP_SIZE_ll = {0x2000012u, "!malloc size exceeds heap (%lu > %lu)\n"};
static const QELLogMessage QEL_LOG_FINALIZED_s = {0x2000013u, "finalized %s\n"};
static const QELLogMessage QEL_LOG_GET_FAILURE_s = {0x2000014u, "!get %s\n"};
static const QELLogMessage QEL_LOG_GET_FAILURE_ss = {0x2000015u, "!get %s%s\n"};
static const QELLogMessage QEL_LOG_GETRLIMIT_FAILURE = {0x2000016u, "!getrlimit\n"};
static const QELLogMessage QEL_LOG_INIT_FAILURE_s = {0x2000017u, "!init %s\n"};
static const QELLogMessage QEL_LOG_INSUFFICIENT_SPACE_dd = {0x2000018u, "available space %d < %d\n"};
static const QELLogMessage QEL_LOG_INSUFFICIENT_SPACE_uu = {0x2000019u, "available space %u < %u\n"};
static const QELLogMessage QEL_LOG_INVALID_s = {0x200001au, "invalid %s\n"};
static const QELLogMessage QEL_LOG_INVARIANCE_VIOLATION = {0x200001bu, "invariance violation\n"};
static const QELLogMessage QEL_LOG_LISTENER_MASK_NONE_WARNING = {
    0x200001cu, "Warning: setting a listener with STATUS_MASK_NONE will disable all callbacks\n"};
static const QELLogMessage QEL_LOG_MALLOC_FAILURE_l = {0x200001du, "!malloc %lu bytes\n"};
static const QELLogMessage QEL_LOG_MUTEX_GIVE_FAILURE = {0x200001eu, "!give mutex\n"};
static const QELLogMessage QEL_LOG_MUTEX_TAKE_FAILURE = {0x200001fu, "!take mutex\n"};
static const QELLogMessage QEL_LOG_OS_FAILURE_sXs = {0x2000020u, "OS %s() failure, error %#X: %s\n"};
static const QELLogMessage QEL_LOG_PRECONDITION = {0x2000021u, "!precondition\n"};
static const QELLogMessage QEL_LOG_PRECONDITION_s = {0x2000022u, "!precondition: %s\n"};
static const QELLogMessage QEL_LOG_REF_COUNT_sd = {0x2000023u, "%s ref count %d\n"};
static const QELLogMessage QEL_LOG_REMOVE_FAILURE_s = {0x2000024u, "!remove %s\n"};
static const QELLogMessage QEL_LOG_SEMAPHORE_GIVE_FAILURE = {0x2000025u, "!give semaphore\n"};
static const QELLogMessage QEL_LOG_SEMAPHORE_TAKE_FAILURE = {0x2000026u, "!take semaphore\n"};
static const QELLogMessage QEL_LOG_SINGLETON_VIOLATION_s = {0x2000027u, "multiple singleton %s\n"};
static const QELLogMessage QEL_LOG_SKIPPED_s = {0x2000028u, "skipped %s\n"};
static const QELLogMessage QEL_LOG_SLEEP_FAILURE_s = {0x2000029u, "!sleep %s sec\n"};
static const QELLogMessage QEL_LOG_STOPPED_s = {0x200002au, "stopped %s\n"};
static const QELLogMessage QEL_LOG_FATAL_EXCEPTION = {0x200002bu, "fatal exception\n"};
static const QELLogMessage QEL_LOG_UNEXPECTED_EXCEPTION = {0x200002cu, "unexpected exception\n"};
static const QELLogMessage QEL_LOG_ERRNO_d = {0x200002du, "errno = %d\n"};
static const QELLogMessage QEL_LOG_AT_xX = {0x200002eu, "at {%08x,%08X}\n"};
static const QELLogMessage QEL_LOG_UNRECOGNIZED_FORMAT_ss = {0x200002fu,
                                                            "%s format is unrecognized, string value = \"%s\"\n"};
static const QELLogMessage QEL_LOG_ENTERING_CONTEXT_s = {0x2000030u, "Entering context: %s\n"};
static const QELLogMessage QEL_LOG_LEAVING_CONTEXT_s = {0x2000031u, "Leaving context: %s\n"};
static const QELLogMessage QEL_LOG_UNEXPECTED_PROPERTY_ssss = {
    0x2000032u, "Unexpected property: %s%s. Closest valid property: %s%s\n"};
static const QELLogMessage QEL_LOG_PARSE_FAILURE_s = {0x2000033u, "!parse '%s'\n"};
static const QELLogMessage QEL_LOG_PARSE_FAILURE_ss = {0x2000034u, "!parse '%s': %s\n"};
static const QELLogMessage QEL_LOG_PARSE_ARGUMENT_MISSING_s = {0x2000035u, "!parse '%s': argument missing\n"};
static const QELLogMessage QEL_LOG_VALUE_OUT_OF_RANGE_s = {0x2000036u, "value for '%s' out of range\n"};
static const QELLogMessage QEL_LOG_VALUE_OUT_OF_RANGE_ss = {0x2000037u, "value for '%s' out of range: %s\n"};
static const QELLogMessage QEL_LOG_NUMERIC_CONVERSION_FAILURE_s = {0x2000038u,
                                                                  "!parse '%s': failed numeric conversion\n"};
static const QELLogMessage QEL_LOG_NUMERIC_CONVERSION_FAILURE_ss = {
    0x2000039u, "!parse '%s': failed numeric conversion from '%s'\n"};
static const QELLogMessage QEL_LOG_GOT_ss = {0x200003au, "%s: got %s\n"};

#endif
