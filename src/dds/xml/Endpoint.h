#ifndef QEL_DDS_XML_ENDPOINT_H
#define QEL_DDS_XML_ENDPOINT_H

#include "dds/xml/Object.h"

/*
 * What a <data_writer> and a <data_reader> hold after the generic object:
 * the writer record is this one under its own name, the reader's adds its
 * filter. One set of operations serves the two.
 */
struct DDS_XMLEndpoint {
    QELXMLObject base;
    DDS_UnsignedLong multiplicity;
    char *topicRef;        /* owned, as written */
    const char *topicName; /* the referred topic's name, owned by that topic */
};

struct DDS_XMLParticipant;

/* What tells the writer from the reader: its group, its messages and what its record adds. */
struct DDS_XMLEndpointKind {
    const char *tag;                 /* its own element, whose end clears the topic name */
    const char *description;         /* of a failed create */
    const char *initializeFunction;  /* the operation its initialize failures are logged under */
    const char *topicCopyFailure;    /* what failed when the topic reference could not be copied */
    const char *parentFunction;      /* the parent lookup: names its warning and its bad-parameter error */
    const char *badParentFormat;     /* the missing-parent warning: operation, object name */
    DDS_Boolean (*isGroup)(DDS_XMLObject *object);
    DDS_XMLParticipant *(*getGroupParticipant)(DDS_XMLObject *group);
    /*
     * What the record adds: set up before the topic is searched (NULL, or what
     * failed), and released. NULL steps: nothing.
     */
    const char *(*initializeMore)(DDS_XMLEndpoint *self);
    void (*finalizeMore)(DDS_XMLEndpoint *self);
};

DDS_Boolean DDS_XMLEndpoint_initialize(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self,
                                       DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char *name, const char *multiplicity, const char *topicRef,
                                       QELXMLContext *context);
/* Initializes a freshly allocated endpoint from its attributes; frees it when that fails (logged under method). */
DDS_XMLObject *DDS_XMLEndpoint_create(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self,
                                      DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                      const char **attributes, QELXMLContext *context, const char *method);
/* The endpoint's own end tag clears the topic name it gave the parse context. */
void DDS_XMLEndpoint_onEndTag(const DDS_XMLEndpointKind *kind, const char *tag, QELXMLContext *context);
void DDS_XMLEndpoint_delete(const DDS_XMLEndpointKind *kind, DDS_XMLEndpoint *self);
DDS_XMLParticipant *DDS_XMLEndpoint_getParentXmlParticipant(const DDS_XMLEndpointKind *kind,
                                                            DDS_XMLEndpoint *self);
/* The topic reference as written; a NULL self is reported under method. */
const char *DDS_XMLEndpoint_getXmlTopicName(DDS_XMLEndpoint *self, const char *method);

#endif
