#ifndef QEL_DDS_QOS_ENTITYQOSCOMMON_H
#define QEL_DDS_QOS_ENTITYQOSCOMMON_H

#include <stddef.h>

#include <utility>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/SaveContext.h"
#include "log/CommonMessages.h"
#include "log/Log.h"
#include "osapi/Types.h"

/*
 * Machinery shared by the entity QoS records: each record describes its
 * members once, as rows naming a member by offset with the operations that
 * prepare and release, copy, compare and save it, and the loops below walk
 * those rows.
 */

/*
 * A conversion step that can fail: a code other than DDS_RETCODE_OK ends the
 * calling conversion, after RECORD with LABEL is logged under METHOD.
 */
#define DDS_ENTITY_QOS_STEP(METHOD, SUBMODULE, RECORD, LABEL, CALL)                                       \
    do {                                                                                                  \
        const DDS_ReturnCode_t stepResult = (DDS_ReturnCode_t)(CALL);                                     \
        if (stepResult != DDS_RETCODE_OK) {                                                               \
            QELLog_logWithName(DDSLog_g_masks, (SUBMODULE), QEL_LOG_LEVEL_ERROR, (METHOD), RECORD, LABEL); \
            return stepResult;                                                                            \
        }                                                                                                 \
    } while (0)

/* The longest entity name the core records hold, without its terminator. */
#define DDS_ENTITY_QOS_CORE_NAME_LENGTH 255

/* Deep copy of one member: false when it could not be copied. */
typedef DDS_Boolean (*DDS_EntityQosCopyFunction)(void *out, const void *in);
typedef DDS_Boolean (*DDS_EntityQosEqualsFunction)(const void *left, const void *right);
typedef void (*DDS_EntityQosSaveFunction)(const void *self, const void *base, QELXMLSaveContext *context);

/*
 * One step of a copy: a plain block of size bytes when copy is null, else a
 * deep copy of the size bytes of a member, labelled label; a deep copy
 * without a label keeps what it could and its failure does not fail the
 * record's copy.
 */
struct DDS_EntityQosCopyStep {
    const char *label;
    size_t offset;
    size_t size;
    DDS_EntityQosCopyFunction copy;
};

/* One saved member, in the order its element is written; a member without save is only compared. */
struct DDS_EntityQosSavedMember {
    size_t offset;
    DDS_EntityQosEqualsFunction equals;
    DDS_EntityQosSaveFunction save;
};

/*
 * The whole copy of an entity QoS: a null out or in is a bad parameter
 * (logged naming it under methodName), a record copied onto itself is left
 * alone; else the steps run in order, and the first failing deep copy logs
 * "ERROR: Failed to copy %s\n" with its label under methodName and gives
 * DDS_RETCODE_ERROR, leaving the later members as they were.
 */
DDS_ReturnCode_t DDS_EntityQos_copy_stepsI(const char *methodName, DDS_UnsignedLong submodule, void *out,
                                           const void *in, const DDS_EntityQosCopyStep *steps, size_t count);
/*
 * The same copy into an out that holds the bytes of unchanged, a record as
 * its initialize leaves it (owning nothing): a member in holding exactly
 * unchanged's bytes is left as out holds it, its deep copy would give those
 * bytes again. Records inherited whole are mostly such members.
 */
DDS_ReturnCode_t DDS_EntityQos_copy_steps_overI(const char *methodName, DDS_UnsignedLong submodule, void *out,
                                                const void *in, const void *unchanged,
                                                const DDS_EntityQosCopyStep *steps, size_t count);

/* Every member equal; a null record equals only another null one. */
DDS_Boolean DDS_EntityQos_equals_membersI(const void *left, const void *right, const DDS_EntityQosSavedMember *members,
                                          size_t count);

/*
 * Saves each saved member that differs from base's (all without a base);
 * nothing once the context has failed, and it stops as soon as it fails.
 */
void DDS_EntityQos_save_membersI(const void *self, const void *base, const DDS_EntityQosSavedMember *members,
                                 size_t count, QELXMLSaveContext *context);

/* Adapters from the policies' typed operations to the row signatures. */
template <typename T, DDS_Boolean (*EQUALS)(const T *, const T *)>
DDS_Boolean DDS_EntityQos_equalsAdapter(const void *left, const void *right)
{
    return EQUALS(static_cast<const T *>(left), static_cast<const T *>(right));
}

template <typename T, void (*SAVE)(const T *, const T *, QELXMLSaveContext *)>
void DDS_EntityQos_saveAdapter(const void *self, const void *base, QELXMLSaveContext *context)
{
    SAVE(static_cast<const T *>(self), static_cast<const T *>(base), context);
}

/*
 * Copies the wanted QoS into staged (initialized by the caller) and swaps it
 * with the stored one only when the copy is whole, then finalizes staged: a
 * copy that fails part way leaves its target neither the old QoS nor the new,
 * and later copies from it fail. The copy's code.
 */
template <typename Qos>
DDS_ReturnCode_t DDS_EntityQos_replaceI(Qos *stored, Qos *staged, const Qos *wanted,
                                        DDS_ReturnCode_t (*copy)(Qos *, const Qos *),
                                        DDS_ReturnCode_t (*finalize)(Qos *))
{
    const DDS_ReturnCode_t result = copy(staged, wanted);
    if (result == DDS_RETCODE_OK) {
        std::swap(*stored, *staged);
    }
    finalize(staged);
    return result;
}

template <typename T, T *(*COPY)(T *, const T *)>
DDS_Boolean DDS_EntityQos_copyAdapter(void *out, const void *in)
{
    return COPY(static_cast<T *>(out), static_cast<const T *>(in)) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

#define DDS_ENTITY_QOS_SAVED(QOS, MEMBER, T, EQUALS, SAVE) \
    {offsetof(QOS, MEMBER), &DDS_EntityQos_equalsAdapter<T, EQUALS>, &DDS_EntityQos_saveAdapter<T, SAVE>}
#define DDS_ENTITY_QOS_COMPARED(QOS, MEMBER, T, EQUALS) \
    {offsetof(QOS, MEMBER), &DDS_EntityQos_equalsAdapter<T, EQUALS>, nullptr}
/* Members FIRST through LAST (record order) copied as one block. */
#define DDS_ENTITY_QOS_PLAIN(QOS, FIRST, LAST)                                                        \
    {nullptr, offsetof(QOS, FIRST), offsetof(QOS, LAST) + sizeof(((QOS *)nullptr)->LAST) - offsetof(QOS, FIRST), \
     nullptr}
#define DDS_ENTITY_QOS_DEEP(QOS, MEMBER, T, COPY, LABEL)                                                      \
    {                                                                                                         \
        (LABEL), offsetof(QOS, MEMBER), sizeof(((QOS *)nullptr)->MEMBER), &DDS_EntityQos_copyAdapter<T, COPY> \
    }

/*
 * A member that owns memory: initialize prepares it after the record was set
 * from its static initializer (through the part at valueOffset within the
 * member; null when the initializer is enough), finalize releases it. A
 * member's size bytes are all its finalize reads.
 */
typedef void (*DDS_EntityQosMemberFunction)(void *member);
struct DDS_EntityQosOwnedMember {
    size_t offset;
    size_t size;
    size_t valueOffset;
    DDS_EntityQosMemberFunction initialize;
    DDS_EntityQosMemberFunction finalize;
};

/*
 * The record set from initializer (size bytes), then each owned member
 * initialized in row order; a null self is a bad parameter logged naming
 * "self" under methodName.
 */
DDS_ReturnCode_t DDS_EntityQos_initialize_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                                   const void *initializer, size_t size,
                                                   const DDS_EntityQosOwnedMember *members, size_t count);
/* Each owned member finalized in row order; a null self as for the initialization. */
DDS_ReturnCode_t DDS_EntityQos_finalize_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                                 const DDS_EntityQosOwnedMember *members, size_t count);

/* Back to the static initializer: the owned members released, then the record set from initializer. */
DDS_ReturnCode_t DDS_EntityQos_reset_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                              const void *initializer, size_t size,
                                              const DDS_EntityQosOwnedMember *members, size_t count);

/* The member type a policy operation takes, for the adapter below. */
template <typename F>
struct DDS_EntityQosMemberOf;
template <typename R, typename T>
struct DDS_EntityQosMemberOf<R (*)(T *)> {
    typedef T type;
};

/* Calls a policy's own initialize or finalize (whatever it returns) on an untyped member. */
template <auto FUNCTION>
void DDS_EntityQos_memberAdapter(void *member)
{
    (void)FUNCTION(static_cast<typename DDS_EntityQosMemberOf<decltype(FUNCTION)>::type *>(member));
}

#define DDS_ENTITY_QOS_MEMBER_SIZE(QOS, MEMBER) sizeof(((QOS *)nullptr)->MEMBER)
#define DDS_ENTITY_QOS_OWNED(QOS, MEMBER, INITIALIZE, FINALIZE)                                                       \
    {                                                                                                                 \
        offsetof(QOS, MEMBER), DDS_ENTITY_QOS_MEMBER_SIZE(QOS, MEMBER), 0u, &DDS_EntityQos_memberAdapter<INITIALIZE>, \
            &DDS_EntityQos_memberAdapter<FINALIZE>                                                                    \
    }
/* A member whose part VALUE (its sequence) is what needs initializing. */
#define DDS_ENTITY_QOS_OWNED_VALUE(QOS, MEMBER, VALUE, INITIALIZE, FINALIZE)                               \
    {                                                                                                      \
        offsetof(QOS, MEMBER), DDS_ENTITY_QOS_MEMBER_SIZE(QOS, MEMBER),                                    \
            offsetof(QOS, MEMBER.VALUE) - offsetof(QOS, MEMBER), &DDS_EntityQos_memberAdapter<INITIALIZE>, \
            &DDS_EntityQos_memberAdapter<FINALIZE>                                                         \
    }
/* A member the static initializer already leaves ready. */
#define DDS_ENTITY_QOS_FINALIZED(QOS, MEMBER, FINALIZE)                              \
    {                                                                                \
        offsetof(QOS, MEMBER), DDS_ENTITY_QOS_MEMBER_SIZE(QOS, MEMBER), 0u, nullptr, \
            &DDS_EntityQos_memberAdapter<FINALIZE>                                   \
    }

/* A plain member taken from another record (a topic's QoS) into the same policy of this one. */
struct DDS_EntityQosTakenMember {
    size_t sourceOffset;
    size_t targetOffset;
    size_t size;
};

#define DDS_ENTITY_QOS_TAKEN(SOURCE, TARGET, MEMBER) \
    {offsetof(SOURCE, MEMBER), offsetof(TARGET, MEMBER), sizeof(((TARGET *)nullptr)->MEMBER)}

/* Copies each row's member from source into target. */
void DDS_EntityQos_take_membersI(void *target, const void *source, const DDS_EntityQosTakenMember *members,
                                 size_t count);

/* Member comparisons and saves several entity QoS records use the same way. */
struct DDS_PropertyQosPolicy;
struct DDS_TypeSupportQosPolicy;
struct DDS_TransportUnicastQosPolicy;
DDS_Boolean DDS_EntityQos_boolean_equalsI(const DDS_Boolean *left, const DDS_Boolean *right);
/* The property lists equal, without reporting a difference. */
DDS_Boolean DDS_EntityQos_property_equalsI(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right);
/* The plugin data (by identity) and the padding kind equal. */
DDS_Boolean DDS_EntityQos_type_support_equalsI(const DDS_TypeSupportQosPolicy *left,
                                               const DDS_TypeSupportQosPolicy *right);
/* An endpoint's unicast policy as its "unicast" element. */
void DDS_EntityQos_save_unicastI(const DDS_TransportUnicastQosPolicy *self, const DDS_TransportUnicastQosPolicy *base,
                                 QELXMLSaveContext *context);

/* Length of an octet sequence without a cast at every call. */
DDS_Long DDS_EntityQos_octet_lengthI(const DDS_OctetSeq *value);

/*
 * The rule on the octets of a data policy (user, group or topic data): no
 * longer than the participant's limit through getter. A longer one logs
 * "inconsistent QoS policies: <name> and <limitName>" under methodName.
 */
bool DDS_EntityQos_octets_within_limitI(const char *methodName, DDS_UnsignedLong submodule, const DDS_OctetSeq *value,
                                        DDS_DomainParticipant *participant, DDS_DomainParticipantLimitGetter getter,
                                        const char *name, const char *limitName);

struct DDS_PartitionQosPolicy;
struct DDS_PresentationQosPolicy;
/*
 * The rules a publisher's and a subscriber's QoS share: group data within the
 * participant's limit through groupDataLimit (named limitName), partitions
 * within its partition limits, and a known presentation scope. The first
 * that fails is logged under methodName.
 */
bool DDS_EntityQos_group_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                        const DDS_OctetSeq *groupData, DDS_DomainParticipantLimitGetter groupDataLimit,
                                        const char *limitName, const DDS_PartitionQosPolicy *partition,
                                        const DDS_PresentationQosPolicy *presentation,
                                        DDS_DomainParticipant *participant);

#endif
