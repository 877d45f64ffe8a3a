#ifndef QEL_DDS_XML_APPLICATIONOBJECTS_H
#define QEL_DDS_XML_APPLICATIONOBJECTS_H

#include "dds/xml/Object.h"

/* Prints a warning line through the debug path when DDS XML warnings are wanted. */
void DDS_XMLObject_printWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));

/*
 * A counted attribute (multiplicity, domain_id) read with the unsigned
 * grammar; an absent one gives the default. False when the text is bad
 * (the converter has reported it and set the error flag).
 */
QELBool DDS_XMLObject_parseCount(DDS_UnsignedLong *value, const char *text, DDS_UnsignedLong absentValue,
                                 QELXMLContext *context);

/*
 * The generic initialize (no base) followed by the counted attribute; when
 * the count is bad the generic object is finalized again.
 */
DDS_Boolean DDS_XMLObject_initializeCounted(DDS_XMLObject *self, DDS_XMLExtensionClass *extensionClass,
                                            DDS_XMLObject *parent, const char *name, DDS_UnsignedLong *count,
                                            const char *countText, QELXMLContext *context);

/* The first child, in document order, whose name equals name exactly. */
DDS_XMLObject *DDS_XMLObject_findChildNamed(DDS_XMLObject *self, const char *name);

/* Allocates a zero-filled record of a DDS XML object, logging a failure. */
#define DDS_XMLObject_allocate(pointer, TYPE) \
    (QELOsapiHeap_allocateStructure((pointer), TYPE) != nullptr || DDS_XMLObject_logAllocationFailure(sizeof(TYPE)))

/*
 * The end of a create handler, given what the record's initialize answered:
 * the object, or NULL after logging "!init" with the object's description
 * under the handler's name and freeing the record (whose generic object is
 * at its start).
 */
DDS_XMLObject *DDS_XMLObject_finishCreate(DDS_XMLObject *self, DDS_Boolean initialized, const char *description,
                                          const char *method);

/* Logs the heap message for a structure of that size; always false. */
QELBool DDS_XMLObject_logAllocationFailure(size_t size);

struct DDS_XMLParticipant;

/* What a writer or reader misses when its topic cannot be resolved; logged by the caller. */
#define DDS_XML_ENDPOINT_TOPIC_RESOLVED nullptr

/*
 * The topic a writer or reader refers to, found from its participant: its
 * name is kept and becomes the parse context's user data, so that the QoS
 * element inside resolves its profile for that topic. On failure, the name
 * of what is missing ("parent XMLParticipant" or "referred XMLTopic").
 */
const char *DDS_XMLEndpoint_resolveTopic(const char **topicName, DDS_XMLParticipant *participant,
                                         const char *topicRef, QELXMLContext *context);

/* Writes ` name="value"` with the value escaped for an attribute. */
void DDS_XMLObject_saveAttribute(QELXMLSaveContext *context, const char *name, const char *value);

#endif
