#ifndef QEL_DDS_XML_QOS_NESTEDELEMENTHANDLERS_H
#define QEL_DDS_XML_QOS_NESTEDELEMENTHANDLERS_H

#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/ThreadSettings.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosI.h"
#include "xml/Context.h"

/*
 * Parsers of structures that several policy elements hold (thread
 * settings, publish modes, name/value pairs, the builtin transports), and
 * the small helpers the list-building handlers share.
 */

/* One child of a thread-settings element; defaults gives the stack size that THREAD_STACK_SIZE_DEFAULT stands for. */
void DDS_XMLQos_onEndThreadSettingsElement(DDS_XMLQos *self, DDS_ThreadSettings_t *settings,
                                           const DDS_ThreadSettings_t *defaults, const char *tag, const char *text,
                                           QELXMLContext *context);
/* Whether the tag is one of the children of a thread-settings element. */
DDS_Boolean DDS_XMLQos_isThreadSettingsTag(const char *tag);

/* The children of a publish-mode element, into the given policy (a writer's or a builtin writer's). */
void DDS_XMLQos_onEndPublishModeSettings(DDS_XMLQos *self, DDS_PublishModeQosPolicy *policy, const char *tag,
                                         const char *text, QELXMLContext *context);

/* A publication priority: its UNDEFINED and AUTOMATIC names, else the signed grammar. */
DDS_Boolean DDS_XMLQos_parsePublicationPriority(const char *text, DDS_Long *value);

/* The shared-memory reference settings of a writer's transfer_mode; false after a reported error. */
DDS_Boolean DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
    DDS_XMLQos *self, DDS_DataWriterShmemRefTransferModeSettings *settings, const char *tag, const char *text,
    const char *elementName, QELXMLContext *context);
void DDS_XMLQos_onEndDataWriterTransferModeElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                   QELXMLContext *context);

/*
 * The name and value children of property and data-tag elements. 1 when
 * the tag was taken or is neither; 0 after logging why (the caller fails
 * the parse).
 */
int DDS_XMLQos_parseNameOrValue(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context);
/* Lets a name kept on the heap go; the element's own buffer holds the next one. */
void DDS_XMLQos_releasePendingName(DDS_XMLQos *self);

/* End tags inside the shmem, udpv4 and udpv6 children of transport_builtin. */
void DDS_XMLQos_onEndShmemTransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context);
void DDS_XMLQos_onEndUdpv4TransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context);
void DDS_XMLQos_onEndUdpv6TransportBuiltin(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context);

/*
 * Flags the list-building handlers keep in the element's listIndex while
 * one policy element is read; the list's first emptying clears them all.
 */
#define DDS_XML_QOS_SETTING_OPEN 0x1          /* a setting was appended for the element being read */
#define DDS_XML_QOS_INNER_LIST_RESET 0x2      /* the open setting's transports were emptied */
#define DDS_XML_QOS_SECOND_INNER_LIST_RESET 0x4 /* the open setting's encapsulations were emptied */
#define DDS_XML_QOS_INNER_SETTING_OPEN 0x8    /* a multicast setting is open inside the channel */
#define DDS_XML_QOS_GROUP_OPEN 0x10           /* an endpoint group is open */

inline DDS_Boolean DDS_XMLQos_hasScratchFlag(const DDS_XMLQos *self, int32_t flag)
{
    /* A flag is never set outside a reading. */
    return self->reading != nullptr && (self->reading->listIndex & flag) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

inline void DDS_XMLQos_setScratchFlag(DDS_XMLQos *self, int32_t flag, DDS_Boolean on)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    if (reading != nullptr) {
        reading->listIndex = on ? (reading->listIndex | flag) : (reading->listIndex & ~flag);
    }
}

/* The field code of the element open at that depth inside the policy (1 is the policy element), or 0. */
inline int32_t DDS_XMLQos_codeAt(const DDS_XMLQos *self, int32_t depth)
{
    return (depth >= 2 && depth <= self->depth && depth <= DDS_XML_QOS_MAX_DEPTH) ? self->elementCodes[depth] : 0;
}

inline DDS_Boolean DDS_XMLQos_isDurationTag(const char *tag)
{
    return DDS_XMLQos_tagIs(tag, "sec") || DDS_XMLQos_tagIs(tag, "nanosec");
}

/*
 * sec or nanosec of the duration the enclosing element picked: converted
 * first, then stored and recorded; a NULL duration (no such field under
 * that parent) is "field does not exist in qos policy" and stores nothing.
 */
void DDS_XMLQos_setPickedDurationHalf(DDS_XMLQos *self, DDS_Duration_t *duration, const char *tag, const char *text,
                                      QELXMLContext *context, const char *method);

/* A copy of the text replaces the string; "duplicate string" on failure. Nothing is recorded. */
DDS_Boolean DDS_XMLQos_replaceString(char **field, const char *text, QELXMLContext *context, const char *method);

/* Signed or unsigned grammar into a field without recording it ("integer expected" on failure, field gets 0). */
DDS_Boolean DDS_XMLQos_parseLongInto(DDS_Long *field, const char *text, QELXMLContext *context, const char *method);
DDS_Boolean DDS_XMLQos_parseUnsignedLongInto(DDS_UnsignedLong *field, const char *text, QELXMLContext *context,
                                             const char *method);

/*
 * Empties a list (maximum 0, then length 0) and grows one by a slot, with
 * the internal-error reports of the list handlers. SEQ is a sequence type
 * with the operations of dds/infrastructure/Sequence.h.
 */
template <typename SEQ>
struct DDS_XMLQosListOps {
    DDS_Boolean (*setMaximum)(SEQ *self, DDS_Long maximum);
    DDS_Boolean (*setLength)(SEQ *self, DDS_Long length);
    DDS_Long (*getLength)(SEQ *self);
    DDS_Boolean (*ensureLength)(SEQ *self, DDS_Long length, DDS_Long maximum);
};

#define DDS_XML_QOS_LIST_OPS(SEQ) {SEQ##_set_maximum, SEQ##_set_length, SEQ##_get_length, SEQ##_ensure_length}

template <typename SEQ>
DDS_Boolean DDS_XMLQos_emptyList(const DDS_XMLQosListOps<SEQ> &ops, SEQ *list, QELXMLContext *context,
                                 const char *method)
{
    if (!ops.setMaximum(list, 0)) {
        DDS_XMLQos_reportInternalError(method, context, "failed to set sequence maximum");
        return DDS_BOOLEAN_FALSE;
    }
    if (!ops.setLength(list, 0)) {
        DDS_XMLQos_reportInternalError(method, context, "failed to set sequence length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* The index of the new last slot, or -1 after reporting. */
template <typename SEQ>
DDS_Long DDS_XMLQos_appendSlot(const DDS_XMLQosListOps<SEQ> &ops, SEQ *list, QELXMLContext *context,
                               const char *method)
{
    DDS_Long length = ops.getLength(list);
    if (!ops.ensureLength(list, length + 1, length + 1)) {
        DDS_XMLQos_reportInternalError(method, context, "failed to ensure sequence length");
        return -1;
    }
    return length;
}

/* Appends a copy of the text to a string list. */
DDS_Boolean DDS_XMLQos_appendString(DDS_StringSeq *list, const char *text, QELXMLContext *context,
                                    const char *method);

#endif
