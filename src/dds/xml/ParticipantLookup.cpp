/* Resolving a participant's domain and the topics its writers and readers refer to. */

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Domain.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Topic.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Bases of a participant are participants: the initializer refuses any other. */
static DDS_XMLParticipant *DDS_XMLParticipant_getBaseParticipant(DDS_XMLParticipant *self)
{
    return (DDS_XMLParticipant *)QELXMLObject_getBase(&self->base);
}

DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(DDS_XMLParticipant *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    const char *referredDomain = nullptr;
    for (DDS_XMLParticipant *participant = self; participant != nullptr;
         participant = DDS_XMLParticipant_getBaseParticipant(participant)) {
        if (participant->domainRef == nullptr) {
            continue;
        }
        referredDomain = participant->domainRef;
        if (QELXMLObject_getRoot(&participant->base) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "Root object");
            return nullptr;
        }
        DDS_XMLObject *found = QELXMLObject_lookup(&participant->base, participant->domainRef);
        if (found != nullptr) {
            return DDS_XMLDomain_narrow(found);
        }
    }
    if (referredDomain != nullptr) {
        DDS_XMLObject_printWarning("%s:XML Domain \"%s\" not found referred by XML Participant \"%s\"\n",
                                   "DDS_XMLParticipant_get_xml_domain", referredDomain,
                                   QELXMLObject_getName(&self->base));
    }
    return nullptr;
}

DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(DDS_XMLParticipant *self, const char *topicName)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (topicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "xml_topic_name");
        return nullptr;
    }
    DDS_XMLParticipant *last = self;
    for (DDS_XMLParticipant *participant = self; participant != nullptr;
         participant = DDS_XMLParticipant_getBaseParticipant(participant)) {
        DDS_XMLObject *child = DDS_XMLObject_findChildNamed(&participant->base, topicName);
        if (child != nullptr) {
            return DDS_XMLTopic_narrow(child);
        }
        last = participant;
    }
    DDS_XMLDomain *domain = DDS_XMLParticipant_get_xml_domain(last);
    if (domain == nullptr) {
        DDS_XMLObject_printWarning("%s:XML Topic \"%s\" not found in XML Participant \"%s\"\n",
                                   "DDS_XMLParticipant_get_xml_topic", topicName,
                                   QELXMLObject_getName(&self->base));
        return nullptr;
    }
    return DDS_XMLDomain_getXmlTopic(domain, topicName);
}
