#ifndef QEL_DDS_XML_QOS_PROFILEENGINE_H
#define QEL_DDS_XML_QOS_PROFILEENGINE_H

#include "dds/xml/QosProfilePlugin.h"

/*
 * The element classes of the QoS profile engine for the DDS XML parser:
 * the QoS elements, <qos_profile> and <participant_factory_qos>. Install
 * before creating the parsers that should read QoS profile documents.
 */
const DDS_XMLQosProfilePlugin *DDS_XMLQosProfileEngine_get_plugin(void);
void DDS_XMLQosProfileEngine_install(void);

#endif
