#ifndef QEL_DDS_XML_QOSPROFILEPLUGIN_H
#define QEL_DDS_XML_QOSPROFILEPLUGIN_H

#include "dds/xml/ElementHandlers.h"

/*
 * The element classes that the QoS profile engine provides to the DDS XML
 * parser: one handler set for the eight QoS tags (participant_qos,
 * topic_qos, publisher_qos, subscriber_qos, writer_qos, datawriter_qos,
 * reader_qos, datareader_qos), one for <qos_profile> (whose class user data
 * is the DDS XML parser) and one for <participant_factory_qos> (never
 * written back: its save handler is not used). Installed once per process,
 * before the DDS XML parsers that should know these tags are created.
 */
struct DDS_XMLQosProfilePlugin {
    DDS_XMLElementHandlers qosElement;
    DDS_XMLElementHandlers qosProfile;
    DDS_XMLElementHandlers participantFactoryQos;
};

/* NULL removes it. The plug-in is referenced, not copied. */
void DDS_XMLQosProfilePlugin_install(const DDS_XMLQosProfilePlugin *plugin);
const DDS_XMLQosProfilePlugin *DDS_XMLQosProfilePlugin_get(void);

#endif
