#ifndef QEL_PRES_PARTICIPANT_PROPERTYQOSPOLICY_H
#define QEL_PRES_PARTICIPANT_PROPERTYQOSPOLICY_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * The presentation form of the property QoS: entries whose names and values
 * all live in one string area the owner supplies, packed in order of addition.
 * Nothing in an entry is allocated separately. The data-tag policy has the
 * same layout and shares every operation.
 */
struct PRESProperty {
    char *name;
    char *value;
    QELBool propagate;
};

struct PRESPropertyQosPolicy {
    uint32_t maximum;       /* entry slots */
    uint32_t length;        /* entries in use */
    PRESProperty *entries;  /* maximum slots */
    int32_t stringCapacity; /* bytes of stringArea */
    int32_t stringUsed;     /* bytes of stringArea in use */
    char *stringArea;
};

#define PRES_PROPERTY_QOS_POLICY_INITIALIZER \
    {                                        \
        0, 0, nullptr, 0, 0, nullptr         \
    }

typedef PRESPropertyQosPolicy PRESDataTagQosPolicy;

/* Kinds of PRESPropertyQosPolicy_addPropertyWithType. */
#define PRES_PROPERTY_KIND_STRING 0
#define PRES_PROPERTY_KIND_INTEGER 1

/*
 * What a writer-history plug-in receives of the writer's properties: names and
 * values point into the property lists they were taken from (never copied),
 * which must outlive the sequence.
 */
struct HUVA_WriterHistory_Attribute {
    const char *name;
    const char *value;
};

struct HUVA_WriterHistory_AttributeSeq {
    int32_t maximum;
    int32_t length;
    HUVA_WriterHistory_Attribute *elements; /* heap array of maximum elements, or null */
};

/* Frees the sequence's array and empties it. */
void HUVA_WriterHistory_AttributeSeq_finalize(HUVA_WriterHistory_AttributeSeq *self);

/* Lookups: exact, case-sensitive names; the first entry of a name wins. */
const char *PRESPropertyQosPolicy_getValue(const PRESPropertyQosPolicy *self, const char *name);
/* The second policy first, then the first. */
const char *PRESPropertyQosPolicy_getValueFromEither(const PRESPropertyQosPolicy *first,
                                                     const PRESPropertyQosPolicy *second, const char *name);
/*
 * The value read with the base its prefix gives ("0x" hexadecimal, leading "0"
 * octal, else decimal); leading blanks skipped, trailing characters ignored.
 * False when the entry is absent or no digit is read; then value is unchanged.
 */
QELBool PRESPropertyQosPolicy_getLongValue(const PRESPropertyQosPolicy *self, int32_t *value, const char *name);
/* The second policy first; when absent there or not a number, the first (which may be null). */
QELBool PRESPropertyQosPolicy_getLongValueFromEither(const PRESPropertyQosPolicy *first,
                                                     const PRESPropertyQosPolicy *second, int32_t *value,
                                                     const char *name);
/* "true"/"yes" (any case) or "1" read 1; "false"/"no" (any case) or "0" read 0; else false, value unchanged. */
QELBool PRESPropertyQosPolicy_getBooleanValue(const PRESPropertyQosPolicy *self, QELBool *value, const char *name);
QELBool PRESPropertyQosPolicy_getBooleanValueFromEither(const PRESPropertyQosPolicy *first,
                                                        const PRESPropertyQosPolicy *second, QELBool *value,
                                                        const char *name);
/* 1 for "true", "yes" (any case) or "1"; 0 for anything else, null included. */
QELBool PRESCommon_parseBooleanTrue(const char *text);
/* With a non-empty current tag: the policy's "dds.domain_participant.domain_tag" (or null); else null. */
const char *PRESPropertyQosPolicy_getDomainTag(const PRESPropertyQosPolicy *self, const char *currentTag);
/*
 * The value of the first entry named prefix + separator + name, or
 * parent-of-prefix + separator + name (the parent ends at the prefix's last
 * dot after position 0); with an empty prefix or a prefix without such a dot,
 * an entry named exactly name also matches.
 */
const char *PRESPropertyQosPolicy_lookupByPrefix(const PRESPropertyQosPolicy *self, const char *prefix,
                                                 const char *name);

/* The first attribute named name, ignoring case, or null. */
HUVA_WriterHistory_Attribute *PRESSequenceProperty_findByName(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                              const char *name);
/*
 * Fills the sequence with the entries of both policies found under the prefix
 * (or its parent), named by the rest of their names; an entry of the second
 * policy replaces the value of an attribute of the same name (ignoring case)
 * taken from the first. Either policy may be null. False on allocation failure.
 */
QELBool PRESSequenceProperty_to_writerHistoryAttributeSeq(HUVA_WriterHistory_AttributeSeq *attributes,
                                                          const PRESPropertyQosPolicy *first,
                                                          const PRESPropertyQosPolicy *second, const char *prefix);

/* Appends one entry; a failed add leaves length unchanged. kind: PRES_PROPERTY_KIND_*. */
QELBool PRESPropertyQosPolicy_addPropertyWithType(const char *name, PRESPropertyQosPolicy *self, const void *value,
                                                  QELBool propagate, int32_t kind);
QELBool PRESPropertyQosPolicy_addIntegerProperty(PRESPropertyQosPolicy *self, const char *name, int32_t value);
QELBool PRESPropertyQosPolicy_addIntegerPropertyWithPropagate(PRESPropertyQosPolicy *self, const char *name,
                                                              int32_t value, QELBool propagate);
QELBool PRESPropertyQosPolicy_addStringProperty(PRESPropertyQosPolicy *self, const char *name, const char *value);

/* Copies within the destination's maximum and string capacity; on failure the destination's length is 0. */
QELBool PRESPropertyQosPolicy_copy(PRESPropertyQosPolicy *destination, const PRESPropertyQosPolicy *source);
/* The copying step without the capacity checks: false at the first entry that does not fit. */
QELBool PRESPropertyQosPolicy_copyEntries(PRESPropertyQosPolicy *destination, const PRESPropertyQosPolicy *source);
/* Length first (the longer is greater), then per entry name and value (byte order); any propagate difference -1. */
int PRESPropertyQosPolicy_compare(const PRESPropertyQosPolicy *left, const PRESPropertyQosPolicy *right);

QELBool PRESDataTagQosPolicy_copy(PRESDataTagQosPolicy *destination, const PRESDataTagQosPolicy *source);
int PRESDataTagQosPolicy_compare(const PRESDataTagQosPolicy *left, const PRESDataTagQosPolicy *right);

#endif
