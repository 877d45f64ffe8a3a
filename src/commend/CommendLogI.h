#ifndef QEL_COMMEND_COMMENDLOGI_H
#define QEL_COMMEND_COMMENDLOGI_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in CommendLogMasks.cpp). */
extern QELLogModuleMasks COMMENDLog_g_masks;
void COMMENDLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the protocol services module (0x20b). */
#define COMMEND_SUBMODULE_MASK_FRAGMENTED_SAMPLE_TABLE 0x001u
#define COMMEND_SUBMODULE_MASK_ENDPOINT 0x002u /* endpoint records, bitmap and send helpers */
#define COMMEND_SUBMODULE_MASK_PASSIVE_FACADE 0x004u
#define COMMEND_SUBMODULE_MASK_ACTIVE_FACADE 0x008u
#define COMMEND_SUBMODULE_MASK_BE_WRITER 0x010u
#define COMMEND_SUBMODULE_MASK_BE_READER 0x020u
#define COMMEND_SUBMODULE_MASK_SR_READER 0x080u
#define COMMEND_SUBMODULE_MASK_ANON_WRITER 0x100u
#define COMMEND_SUBMODULE_MASK_ANON_READER 0x200u

/*
 * Every record of the module, once: {name, code, format}. Add new ones at the
 * end with the next free code; a test keeps the codes unique.
 */
/* Aligned by hand, so that adding a record changes only its own lines. */
// clang-format off
#define COMMEND_LOG_MESSAGES(X)                                                                          \
    X(COMMEND_LOG_TEXT_s, 0x20b0000u, "%s\n")                                                            \
    X(COMMEND_LOG_FAILURE_s, 0x20b0001u, "!%s\n")                                                        \
    X(COMMEND_LOG_PRECONDITION, 0x20b0002u, "!precondition\n")                                           \
    X(COMMEND_LOG_INIT_s, 0x20b0003u, "!init %s\n")                                                      \
    X(COMMEND_LOG_GET_s, 0x20b0004u, "!get %s\n")                                                        \
    X(COMMEND_LOG_DELETE_s, 0x20b0005u, "!delete %s\n")                                                  \
    X(COMMEND_LOG_MALLOC_lu, 0x20b0006u, "!malloc %lu bytes\n")                                          \
    X(COMMEND_LOG_SAMPLE_SIZE_ABOVE_MAX_dd, 0x20b0007u, "sampleSize (%d) is more than maxSampleSize (%d)\n") \
    X(COMMEND_LOG_INVALID_FRAGMENT_NUMBER_dd, 0x20b0008u,                                                \
      "asserted invalid fragment number input, lastFragmentNum = %d > maxfrags = %d\n")                  \
    X(COMMEND_LOG_CREATE_s, 0x20b0009u, "!create %s\n")                                                  \
    X(COMMEND_LOG_INVALID_s, 0x20b000Au, "invalid %s\n")                                                \
    X(COMMEND_LOG_START_s, 0x20b000Bu, "!start %s\n")                                                    \
    X(COMMEND_LOG_GOTO_WR_s, 0x20b000Cu, "!goto WR %s\n")                                                \
    X(COMMEND_LOG_MODIFY_s, 0x20b000Du, "!modify %s\n")                                                  \
    X(COMMEND_LOG_GOTO_KEY_s, 0x20b000Eu, "!goto key %s\n")                                              \
    X(COMMEND_LOG_WRITER_FRAGMENTATION_xxxxdd, 0x20b000Fu,                                                \
      "[Local Participant: %x %x %x | Local Endpoint %x] Local writer will fragment samples if their "    \
      "serialized size is greater than %d bytes. When fragmenting samples, local writer will send a "     \
      "maximum of %d bytes per fragment.\n")                                                              \
    X(COMMEND_LOG_NO_DESTINATIONS_xxxxxxxxs, 0x20b0010u,                                                 \
      "[Local Participant: %x %x %x | Local Endpoint %x] [Remote Participant: %x %x %x | Remote Endpoint " \
      "%x] No destinations available to %s. This could prevent communication with the remote endpoint.\n") \
    X(COMMEND_LOG_ADD_TO_MIG_s, 0x20b0011u, "!add %s to MIG\n")                                          \
    X(COMMEND_LOG_LOCK_s, 0x20b0012u, "!lock %s\n")                                                      \
    X(COMMEND_LOG_REMOVE_RECORD_s, 0x20b0013u, "!remove record %s\n")                                    \
    X(COMMEND_LOG_REMOVE_TABLE_s, 0x20b0014u, "!remove table %s\n")                                      \
    X(COMMEND_LOG_CREATE_TABLE_s, 0x20b0015u, "!create table %s\n")                                      \
    X(COMMEND_LOG_CREATE_WORKER_SPECIFIC_OBJECT, 0x20b0016u, "!create worker-specific object\n")          \
    X(COMMEND_LOG_AVAILABLE_SPACE_dd, 0x20b0017u, "available space %d < %d\n")                           \
    X(COMMEND_LOG_SKIP_ERROR_s, 0x20b0018u, "skip error: %s\n")                                          \
    X(COMMEND_LOG_ASSERT_s, 0x20b0019u, "!assert %s\n")                                                  \
    X(COMMEND_LOG_DESERIALIZATION_ERROR_s, 0x20b0100u, "deserialization error: %s\n")                  \
    X(COMMEND_LOG_NO_SPACE_STRUCTURE_d, 0x20b0101u, "no space on heap for structure of size %d bytes\n") \
    X(COMMEND_LOG_WORKER_EA_s, 0x20b0102u, "worker %s !EA\n")                                          \
    X(COMMEND_LOG_REF_COUNT_sd, 0x20b0103u, "%s ref count %d\n")                                       \
    X(COMMEND_LOG_INVARIANCE_VIOLATION, 0x20b0104u, "invariance violation\n")                          \
    X(COMMEND_LOG_STOPPED_s, 0x20b0105u, "stopped %s\n")                                               \
    X(COMMEND_LOG_TAKE_MUTEX, 0x20b0106u, "!take mutex\n")                                             \
    X(COMMEND_LOG_GIVE_MUTEX, 0x20b0107u, "!give mutex\n")                                             \
    X(COMMEND_LOG_NO_SPACE_ALIGNED_dd, 0x20b0108u,                                                     \
      "no space on heap for structure of size %d bytes aligned at %d bytes\n")                         \
    X(COMMEND_LOG_RECEIVE_THREAD_STARTING_sdd, 0x20b0109u,                                             \
      "receive thread starting up: name=%s, priority=%d, stack=%dB\n")                                 \
    X(COMMEND_LOG_CREATED_s, 0x20b010Au, "created %s\n")                                               \
    X(COMMEND_LOG_GET_INTERPRETER_CONTEXT_s, 0x20b010Bu, "!%s get interpreter context\n")              \
    X(COMMEND_LOG_PARSING_MESSAGE_s, 0x20b010Cu, "%s parsing message\n")                               \
    X(COMMEND_LOG_DISOWNING_RESOURCE_s, 0x20b010Du, "%s disowning receive resource\n")
// clang-format on

/* The best-effort writer's records, codes 0x20b0300 to 0x20b03ff. */
#define COMMEND_LOG_MESSAGES_BE_WRITER(X)                                                                             \
    X(COMMEND_LOG_NO_HEAP_SPACE_d, 0x20b0300u, "no space on heap for structure of size %d bytes\n")                   \
    X(COMMEND_LOG_GET_KEY_s, 0x20b0301u, "!getKey %s\n")                                                              \
    X(COMMEND_LOG_GET_READ_ONLY_AREA_s, 0x20b0302u, "!getReadOnlyArea %s\n")                                          \
    X(COMMEND_LOG_COPY_IN_TABLE_s, 0x20b0303u, "!copy in table %s\n")                                                 \
    X(COMMEND_LOG_GET_WORKER_SPECIFIC_OBJECT, 0x20b0304u, "!get worker-specific object\n")                            \
    X(COMMEND_LOG_ADD_s, 0x20b0305u, "!add %s\n")                                                                     \
    X(COMMEND_LOG_NON_ADDRESSABLE_LOCATOR_ss, 0x20b0306u,                                                             \
      "Discovered %s with GUID %s using a non-addressable locator.\n"                                                 \
      "This can occur if the transport is not installed and/or enabled in the local participant.\n"                   \
      "See README.md, section \"Non-addressable locators\", for additional info.\n")                                  \
    X(COMMEND_LOG_NON_ADDRESSABLE_MULTICAST_LOCATOR_ss, 0x20b0307u,                                                   \
      "Discovered %s with GUID %s using a non-addressable multicast locator.\n"                                       \
      "This can occur if multicast is not enabled in the local participant.\n"                                        \
      "See README.md, section \"Non-addressable locators\", for additional info.\n")                                  \
    X(COMMEND_LOG_LOCATOR_DELETED_ssxxxx, 0x20b0308u, "%s: locator %s deleted for reader (0x%x,0x%x,0x%x,0x%x)\n")    \
    X(COMMEND_LOG_LOCATOR_ADDED_ssxxxx, 0x20b0309u, "%s: locator %s added for reader (0x%x,0x%x,0x%x,0x%x)\n")        \
    X(COMMEND_LOG_ADDING_NEW_LOCATOR_ssxxxx, 0x20b030Au,                                                              \
      "%s: adding new locator %s to reader (0x%x,0x%x,0x%x,0x%x)\n")                                                  \
    X(COMMEND_LOG_LOCATORS_CHANGED_sxxxx, 0x20b030Bu, "%s: locators have changed for reader (0x%x,0x%x,0x%x,0x%x)\n") \
    X(COMMEND_LOG_SAMPLE_PRIORITY_d, 0x20b030Cu, "sample priority %d\n")                                              \
    X(COMMEND_LOG_NO_LONGER_HAS_SN_sxXX, 0x20b030Du, "%s: writer oid 0x%x no longer has sn (%#010X,%08X)\n")          \
    X(COMMEND_LOG_SENDS_SN_sxXX, 0x20b030Eu, "%s: writer oid 0x%x sends sn (%#010X,%08X)\n")                          \
    X(COMMEND_LOG_SENDS_SN_FRAGMENTS_sxXXdd, 0x20b030Fu,                                                              \
      "%s: writer oid 0x%x sends sn (%#010X,%08X), fragments %d-%d\n")                                                \
    X(COMMEND_LOG_SENDS_GAP_sxxxxxdudu, 0x20b0310u,                                                                   \
      "%s: writer oid 0x%x sends GAP to reader (0x%x,0x%x,0x%x,0x%x) "                                                \
      "for sn [(%#010d,%08u)-(%#010d,%08u))\n")

COMMEND_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)
COMMEND_LOG_MESSAGES_BE_WRITER(QEL_LOG_MESSAGE_DECLARE)

/*
 * The stateless services' records, in their own code range (0x20b0200 on);
 * the module's code test covers both lists.
 */
#define COMMEND_LOG_ANON_MESSAGES(X)                                                                                 \
    X(COMMEND_LOG_ANON_TEST_DROP_sduxsddxxxx, 0x20b0200u,                                                            \
      "[TEST]%s:[%d,%u] reader oid 0x%x dropped %s of sn (%#010d,%08u) from writer 0x%x.%x.%x.%x\n")                 \
    X(COMMEND_LOG_ANON_RECEIVED_FRAGMENTS_sxddXX, 0x20b0201u,                                                        \
      "%s: reader oid 0x%x received fragments %d-%d for sn (%#010X,%08X)\n")                                         \
    X(COMMEND_LOG_ANON_REMOVED_FROM_FST_sxXX, 0x20b0202u, "%s: reader oid 0x%x removed sn (%#010X,%08X) from FST\n") \
    X(COMMEND_LOG_ANON_FULLY_RECEIVED_sxXX, 0x20b0203u, "%s: reader oid 0x%x fully received sn (%#010X,%08X)\n")     \
    X(COMMEND_LOG_ANON_FRAGMENTATION_CHECK_FAILED_xxxx, 0x20b0204u,                                                  \
      "[Local Participant: %x %x %x | Local Endpoint %x] check for local writer fragmentation support failed\n")     \
    X(COMMEND_LOG_ANON_PERIODIC_HEARTBEAT, 0x20b0205u, "writing periodic heartbeat\n")                               \
    X(COMMEND_LOG_ANON_PERIODIC_KEYED_DATA_XXsd, 0x20b0206u,                                                         \
      "writing periodic keyed data: SN=0x%X%08X, key=%s, %d bytes\n")                                                \
    X(COMMEND_LOG_ANON_PERIODIC_UNKEYED_DATA_XXd, 0x20b0207u,                                                        \
      "writing periodic unkeyed data: SN=0x%X%08X, %d bytes\n")                                                      \
    X(COMMEND_LOG_ANON_NON_ADDRESSABLE_LOCATOR_ss, 0x20b0208u,                                                       \
      "Discovered %s with GUID %s using a non-addressable locator.\nThis can occur if the transport is not "         \
      "installed and/or enabled in the local participant.\nSee \"Non-addressable locators\" in README.md for "       \
      "what makes a locator reachable.\n")                                                                           \
    X(COMMEND_LOG_ANON_ADD_s, 0x20b0209u, "!add %s\n")                                                               \
    X(COMMEND_LOG_ANON_NO_SPACE_FOR_ARRAY_dd, 0x20b020Au,                                                            \
      "no space on heap for array with %d elements of size %d bytes\n")

COMMEND_LOG_ANON_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
