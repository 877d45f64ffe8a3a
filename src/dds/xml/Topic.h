#ifndef QEL_DDS_XML_TOPIC_H
#define QEL_DDS_XML_TOPIC_H

#include "dds/xml/Object.h"

/* A <topic>: the registered type it uses and the name it is registered under. */
struct DDS_XMLTopic {
    QELXMLObject base;
    char *registerTypeRef; /* owned */
    char *registeredName;  /* owned, NULL until <registered_name> */
};

DDS_XMLObject *DDS_XMLTopic_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLTopic_initialize(DDS_XMLTopic *self, DDS_XMLExtensionClass *extensionClass,
                                    DDS_XMLObject *parent, const char *name, const char *registerTypeRef,
                                    QELXMLContext *context);
/* Keeps the parse context's user data on the topic name for the QoS elements inside. */
void DDS_XMLTopic_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text, QELXMLContext *context);
void DDS_XMLTopic_delete(DDS_XMLObject *self);
DDS_XMLTopic *DDS_XMLTopic_narrow(DDS_XMLObject *object);
/* The registered name when set, else the object's name. */
const char *DDS_XMLTopic_get_topic_name(DDS_XMLTopic *self);

#endif
