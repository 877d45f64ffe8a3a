#ifndef QEL_DDS_XML_DDS_H
#define QEL_DDS_XML_DDS_H

#include "dds/xml/Object.h"

/*
 * The object of the <dds> root element. It remembers, without owning them,
 * the objects last marked is_default_qos="true" and
 * is_default_participant_factory_profile="true"; the QoS profile engine
 * sets them when it initializes a marked element.
 */
struct DDS_XMLDds {
    QELXMLObject base;
    DDS_XMLObject *defaultQosProfile;
    DDS_XMLObject *defaultParticipantFactoryProfile;
};

/* Create handler of <dds>. */
DDS_XMLObject *DDS_XMLDds_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                              const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLDds_initialize(DDS_XMLDds *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char *name);
/* Save handler of <dds>. */
void DDS_XMLDds_save(DDS_XMLObject *self, QELXMLSaveContext *context);

DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(DDS_XMLDds *self);
DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(DDS_XMLDds *self);

/* The object as a <dds> root, known by its class; NULL for any other object. */
DDS_XMLDds *DDS_XMLDds_narrow(DDS_XMLObject *object);
/*
 * Drops the default references of the root of the object's tree that name
 * the object. Every class whose objects can be marked as a default calls it
 * before releasing one, so that no root keeps a released object: a refused
 * duplicate, an unwound failed document or a freed tree alike.
 */
void DDS_XMLDds_forget_default(DDS_XMLObject *object);

#endif
