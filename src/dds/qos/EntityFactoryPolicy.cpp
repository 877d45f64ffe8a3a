#include "dds/qos/EntityFactoryPolicy.h"

DDS_Boolean DDS_EntityFactoryQosPolicy_equals(const DDS_EntityFactoryQosPolicy *left,
                                              const DDS_EntityFactoryQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return left->autoenable_created_entities == right->autoenable_created_entities ? DDS_BOOLEAN_TRUE
                                                                                    : DDS_BOOLEAN_FALSE;
}

void DDS_EntityFactoryQosPolicy_save(const DDS_EntityFactoryQosPolicy *self, const DDS_EntityFactoryQosPolicy *,
                                     QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("entity_factory", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_boolean("autoenable_created_entities", self->autoenable_created_entities, context);
    DDS_XMLHelper_save_tag("entity_factory", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
