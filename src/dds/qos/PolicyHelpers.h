#ifndef QEL_DDS_QOS_POLICYHELPERS_H
#define QEL_DDS_QOS_POLICYHELPERS_H

#include <stddef.h>
#include <stdint.h>

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/*
 * Shared machinery of the policy value types: ordered consistency rules and
 * the element writers of policy fields, both driven by constant tables of
 * rows naming fields by their offset in the policy record.
 */

/* Number of rows of a constant table. */
#define DDS_QOS_COUNT_OF(ARRAY) (sizeof(ARRAY) / sizeof((ARRAY)[0]))

/* Count and size fields are 32-bit; durations DDS_Duration_t; booleans one octet. */
enum DDS_QosRuleKind : int32_t {
    DDS_QOS_RULE_RANGE,           /* low <= first <= high */
    DDS_QOS_RULE_ORDER,           /* first <= second */
    DDS_QOS_RULE_LESS,            /* first < second */
    DDS_QOS_RULE_NOT_ZERO,        /* first != 0 */
    DDS_QOS_RULE_DURATION_RANGE,  /* lowDuration <= first <= highDuration */
    DDS_QOS_RULE_DURATION_ORDER,  /* first <= second */
};

/* Rule flags. */
#define DDS_QOS_RULE_ALLOW_UNLIMITED 0x01u        /* -1 passes a range */
#define DDS_QOS_RULE_WHEN_SECOND_LIMITED 0x02u    /* tested only when second >= 0 */
#define DDS_QOS_RULE_WHEN_FIRST_LIMITED 0x04u     /* tested only when first >= 0 */
#define DDS_QOS_RULE_WHEN_FIRST_NOT_UNLIMITED 0x08u /* tested only when first != -1 */
#define DDS_QOS_RULE_FIRST_NONNEGATIVE 0x10u      /* an order that also needs first >= 0 */
#define DDS_QOS_RULE_ALLOW_INFINITE 0x20u         /* an infinite duration passes */
#define DDS_QOS_RULE_ALLOW_AUTO 0x40u             /* the automatic duration passes */
#define DDS_QOS_RULE_WHEN_GUARD_SET 0x80u         /* tested only when the boolean at guard is set */
#define DDS_QOS_RULE_ALLOW_AUTO_COUNT 0x100u      /* -2 passes a range */

/* One rule; a failing rule logs one name (otherName null) or the pair in the order given. */
struct DDS_QosRule {
    DDS_QosRuleKind kind;
    size_t first;
    size_t second;
    size_t guard;
    int32_t low;
    int32_t high;
    DDS_Duration_t lowDuration;
    DDS_Duration_t highDuration;
    uint32_t flags;
    const char *name;
    const char *otherName;
};

#define DDS_QOS_RULE_NO_FIELD ((size_t)-1)

#define DDS_QOS_RANGE(T, FIELD, LOW, HIGH, FLAGS, NAME)                                                  \
    {DDS_QOS_RULE_RANGE, offsetof(T, FIELD), DDS_QOS_RULE_NO_FIELD, DDS_QOS_RULE_NO_FIELD, (LOW), (HIGH), \
     DDS_DURATION_ZERO, DDS_DURATION_ZERO, (FLAGS), (NAME), nullptr}
#define DDS_QOS_ORDER(T, FIRST, SECOND, FLAGS, NAME, OTHER)                                               \
    {DDS_QOS_RULE_ORDER, offsetof(T, FIRST), offsetof(T, SECOND), DDS_QOS_RULE_NO_FIELD, 0, 0,           \
     DDS_DURATION_ZERO, DDS_DURATION_ZERO, (FLAGS), (NAME), (OTHER)}
#define DDS_QOS_LESS(T, FIRST, SECOND, FLAGS, NAME, OTHER)                                                \
    {DDS_QOS_RULE_LESS, offsetof(T, FIRST), offsetof(T, SECOND), DDS_QOS_RULE_NO_FIELD, 0, 0,            \
     DDS_DURATION_ZERO, DDS_DURATION_ZERO, (FLAGS), (NAME), (OTHER)}
#define DDS_QOS_NOT_ZERO(T, FIELD, NAME)                                                                   \
    {DDS_QOS_RULE_NOT_ZERO, offsetof(T, FIELD), DDS_QOS_RULE_NO_FIELD, DDS_QOS_RULE_NO_FIELD, 0, 0,      \
     DDS_DURATION_ZERO, DDS_DURATION_ZERO, 0u, (NAME), nullptr}
#define DDS_QOS_DURATION_RANGE(T, FIELD, LOW, HIGH, FLAGS, NAME)                                           \
    {DDS_QOS_RULE_DURATION_RANGE, offsetof(T, FIELD), DDS_QOS_RULE_NO_FIELD, DDS_QOS_RULE_NO_FIELD, 0, 0, \
     LOW, HIGH, (FLAGS), (NAME), nullptr}
#define DDS_QOS_DURATION_ORDER(T, FIRST, SECOND, FLAGS, GUARD, NAME, OTHER)                                \
    {DDS_QOS_RULE_DURATION_ORDER, offsetof(T, FIRST), offsetof(T, SECOND), (GUARD), 0, 0,                 \
     DDS_DURATION_ZERO, DDS_DURATION_ZERO, (FLAGS), (NAME), (OTHER)}

/* Bounds that recur: one year, one day, the smallest positive duration. */
#define DDS_QOS_DURATION_ONE_YEAR {31536000, 0u}
#define DDS_QOS_DURATION_ONE_DAY {86400, 0u}
#define DDS_QOS_DURATION_ONE_NANOSECOND {0, 1u}

/* Tests the rules in order; the first failing one is logged under methodName and gives false. */
QELBool DDS_QosRules_checkI(const char *methodName, const void *value, const DDS_QosRule *rules, size_t count);

/* "inconsistent QoS policy: %s\n" and "inconsistent QoS policies: %s and %s\n" under methodName. */
void DDS_QosPolicy_logInconsistentI(const char *methodName, const char *name);
void DDS_QosPolicy_logInconsistentPairI(const char *methodName, const char *name, const char *otherName);

/*
 * The arguments of a policy copy: false, after "ERROR: Bad parameter: %s\n"
 * naming "self" or the source (as sourceName) under methodName, when either
 * is null.
 */
QELBool DDS_QosPolicy_copy_arguments_validI(const char *methodName, const void *self, const void *source,
                                            const char *sourceName);

/* True for an infinite duration: either word 0x7FFFFFFF. */
DDS_Boolean DDS_Duration_is_infiniteI(const DDS_Duration_t *duration);
/* Copies both words. */
void DDS_Duration_copy(DDS_Duration_t *self, const DDS_Duration_t *source);
/* Both words equal, no special values. */
DDS_Boolean DDS_Duration_equalsI(const DDS_Duration_t *left, const DDS_Duration_t *right);

/* An element holding <sec> and <nanosec>, the infinite words by their names. */
void DDS_Duration_save(const char *name, const DDS_Duration_t *duration, QELXMLSaveContext *context);

/* Enumerator value and the name its XML form uses. */
struct DDS_QosEnumName {
    DDS_Long value;
    const char *name;
};

/* The name of a value, or null. */
const char *DDS_QosEnumName_lookup(const DDS_QosEnumName *names, size_t count, DDS_Long value);

enum DDS_QosFieldShape : int32_t {
    DDS_QOS_FIELD_INT,        /* "%d" */
    DDS_QOS_FIELD_UNSIGNED,   /* "%u" */
    DDS_QOS_FIELD_LENGTH,     /* -1 as LENGTH_UNLIMITED, else "%d" */
    DDS_QOS_FIELD_NAMED_LENGTH, /* a value of the names table by its name, else as a length */
    DDS_QOS_FIELD_BOOLEAN,    /* true or false */
    DDS_QOS_FIELD_DURATION,   /* DDS_Duration_save */
    DDS_QOS_FIELD_ENUM,       /* its name; a value without one stops the save */
    DDS_QOS_FIELD_ALLOCATION, /* DDS_AllocationSettings_t_save */
};

/* Field flags. */
#define DDS_QOS_FIELD_WHEN_DIFFERENT 0x1u /* written only without a base or when it differs from it */
#define DDS_QOS_FIELD_WHEN_FINITE 0x2u    /* a duration written only when finite or unlike the base's */
#define DDS_QOS_FIELD_NOT_WRITTEN 0x4u    /* compared only: no element carries it */
#define DDS_QOS_FIELD_BY_PARENT 0x8u      /* a duration read only inside an element of its own name */

/*
 * One field of a policy: its element name, where it lies in the policy
 * record and how wide it is, its value grammar (the shape) and, for
 * enumerations, the names of its values. Parsing, saving, equality and
 * printing all read the same row.
 */
struct DDS_QosField {
    DDS_QosFieldShape shape;
    const char *name;
    size_t offset;
    const DDS_QosEnumName *names;
    size_t nameCount;
    uint32_t flags;
    size_t size;
};

#define DDS_QOS_FIELD_SIZE(T, FIELD) sizeof(((T *)nullptr)->FIELD)
#define DDS_QOS_FIELD(SHAPE, T, FIELD, FLAGS) \
    {(SHAPE), #FIELD, offsetof(T, FIELD), nullptr, 0u, (FLAGS), DDS_QOS_FIELD_SIZE(T, FIELD)}
#define DDS_QOS_ENUM_FIELD(T, FIELD, NAMES, FLAGS)                                                         \
    {DDS_QOS_FIELD_ENUM, #FIELD, offsetof(T, FIELD), (NAMES), sizeof(NAMES) / sizeof((NAMES)[0]), (FLAGS), \
     DDS_QOS_FIELD_SIZE(T, FIELD)}
#define DDS_QOS_NAMED_LENGTH_FIELD(T, FIELD, NAMES, FLAGS)                                             \
    {DDS_QOS_FIELD_NAMED_LENGTH, #FIELD, offsetof(T, FIELD), (NAMES), sizeof(NAMES) / sizeof((NAMES)[0]), \
     (FLAGS), DDS_QOS_FIELD_SIZE(T, FIELD)}

/*
 * A policy as one row: the element that carries it, its id and its fields.
 * The XML QoS handlers read their element from it and the policy saves and
 * compares from it.
 */
struct DDS_QosPolicyRow {
    const char *tag;
    int32_t id;
    const DDS_QosField *fields;
    size_t fieldCount;
};

#define DDS_QOS_POLICY_ROW(TAG, ID, FIELDS) {(TAG), (ID), (FIELDS), sizeof(FIELDS) / sizeof((FIELDS)[0])}

/*
 * Writes the fields in order at the current level (base may be null). An
 * enumeration value without a name logs "found inconsistent entity %s, field
 * %s\n" with entityName and the field, sets the context's error flag and
 * stops: the result is then false.
 */
QELBool DDS_QosFields_saveI(const char *entityName, const void *value, const void *base, const DDS_QosField *fields,
                            size_t count, QELXMLSaveContext *context);

/*
 * A whole policy element: nothing while the context's error flag is set;
 * else opens elementName, writes the fields and closes it (left open when a
 * field stopped the save).
 */
void DDS_QosPolicy_saveElementI(const char *elementName, const void *value, const void *base,
                                const DDS_QosField *fields, size_t count, QELXMLSaveContext *context);

/* Index of the first field whose words differ between two values, or -1 when every field is equal. */
int DDS_QosFields_firstDifferenceI(const void *left, const void *right, const DDS_QosField *fields, size_t count);

/* Policy equality by its fields: every field equal; a null value equals only another null one. */
DDS_Boolean DDS_QosFields_equalI(const void *left, const void *right, const DDS_QosField *fields, size_t count);

/* Logs "found inconsistent entity %s, field %s\n" and sets the context's error flag. */
void DDS_QosPolicy_logInconsistentEntityI(const char *methodName, const char *entityName, const char *fieldName,
                                          QELXMLSaveContext *context);

#endif
