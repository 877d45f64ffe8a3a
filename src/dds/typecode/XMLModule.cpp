/* <module>: a naming scope that hands its member-id, binding and representation settings down. */

#include <string.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_UnsignedLong DDS_XMLModule_parseAnnotationFlags(DDS_XMLModule *module, const char **attributes,
                                                    QELXMLContext *context)
{
    DDS_UnsignedLong flags = 0;
    const char *extensibility = DDS_XMLHelper_get_attribute_value(attributes, "extensibility");
    if (extensibility != nullptr) {
        if (strcmp(extensibility, "mutable") == 0) {
            flags |= DDS_XML_ANNOTATION_FLAG_MUTABLE;
        } else if (strcmp(extensibility, "final") == 0) {
            flags |= DDS_XML_ANNOTATION_FLAG_FINAL;
        } else if (strcmp(extensibility, "extensible") != 0 && strcmp(extensibility, "appendable") != 0) {
            DDS_XMLTypeCode_logParseError(
                context, "extensibility value not valid (expected 'final', 'extensible', 'appendable', or 'mutable')");
            context->error = 1;
            return 0;
        }
    }
    const char *transferMode = DDS_XMLHelper_get_attribute_value(attributes, "transferMode");
    if (transferMode == nullptr) {
        flags |= module != nullptr ? (module->annotation_flags & DDS_XML_ANNOTATION_FLAG_SHMEM_REF) : 0;
    } else if (strcmp(transferMode, "shmem_ref") == 0) {
        flags |= DDS_XML_ANNOTATION_FLAG_SHMEM_REF;
    } else if (strcmp(transferMode, "inband") != 0) {
        DDS_XMLTypeCode_logParseError(context, "transferMode value not valid (expected 'inband' or 'shmem_ref')");
        context->error = 1;
        return flags;
    }
    const char *languageBinding = DDS_XMLHelper_get_attribute_value(attributes, "languageBinding");
    if (languageBinding == nullptr) {
        flags |= module != nullptr ? (module->annotation_flags & DDS_XML_ANNOTATION_FLAG_FLAT_DATA) : 0;
    } else if (strcmp(languageBinding, "flat_data") == 0) {
        flags |= DDS_XML_ANNOTATION_FLAG_FLAT_DATA;
    } else if (strcmp(languageBinding, "plain") != 0) {
        DDS_XMLTypeCode_logParseError(context, "languageBinding value not valid (expected 'plain' or 'flat_data')");
        context->error = 1;
        return flags;
    }
    return flags;
}

DDS_UnsignedLong DDS_XMLModule_parseDataRepresentationMask(DDS_XMLModule *module, DDS_Boolean flatData,
                                                           const char **attributes, QELXMLContext *context)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, "allowed_data_representation");
    if (text == nullptr) {
        if (flatData) {
            return 4;
        }
        return module != nullptr ? module->allowed_data_representation : 5;
    }
    DDS_UnsignedLong mask = DDS_XMLParser_is_valid_representation_mask(text);
    if (mask == 0) {
        DDS_XMLTypeCode_logParseError(context, "Invalid allowed_data_representation");
        return 0;
    }
    if (flatData && mask != 4) {
        DDS_XMLTypeCode_logParseError(
            context, "language_binding set to flat_data requires allowed_data_representation set to xcdr2");
        return 0;
    }
    return mask;
}

DDS_Boolean DDS_XMLModule_initialize(DDS_XMLModule *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    memset(self, 0, sizeof(*self));
    const char *name = DDS_XMLHelper_get_attribute_value(attributes, "name");
    if (name == nullptr || !DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML module object");
        return DDS_BOOLEAN_FALSE;
    }
    if (parent != nullptr && QELXMLObject_getTagName(parent) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "parent's tag name");
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLModule *enclosing = DDS_XMLTypeCode_enclosingModule(parent);
    if (!DDS_XMLTypeCode_readAutoid(&self->autoid_kind, attributes, enclosing, context)) {
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    self->annotation_flags = DDS_XMLModule_parseAnnotationFlags(enclosing, attributes, context);
    if (context->error) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "flags");
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    self->allowed_data_representation = DDS_XMLModule_parseDataRepresentationMask(
        enclosing, (self->annotation_flags & DDS_XML_ANNOTATION_FLAG_FLAT_DATA) != 0, attributes, context);
    if (self->allowed_data_representation == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "allowed_data_representation");
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLModule_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                 QELXMLContext *context)
{
    DDS_XMLModule *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLModule);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLModule));
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLModule_initialize(self, extensionClass, parent, attributes, context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML module object", __func__);
}
