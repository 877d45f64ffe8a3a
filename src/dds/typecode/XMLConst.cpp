/* <const>: a named value that bounds, dimensions, labels and other constants refer to. */

#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Helper.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

struct ConstKind {
    const char *name;
    int32_t valueKind;
};

const ConstKind NUMERIC_KINDS[] = {
    {"char", DDS_TK_LONGLONG},
    {"char8", DDS_TK_LONGLONG},
    {"int8", DDS_TK_LONGLONG},
    {"short", DDS_TK_LONGLONG},
    {"int16", DDS_TK_LONGLONG},
    {"wchar", DDS_TK_LONGLONG},
    {"char16", DDS_TK_LONGLONG},
    {"char32", DDS_TK_LONGLONG},
    {"long", DDS_TK_LONGLONG},
    {"int32", DDS_TK_LONGLONG},
    {"longLong", DDS_TK_LONGLONG},
    {"int64", DDS_TK_LONGLONG},
    {"boolean", DDS_TK_ULONGLONG},
    {"octet", DDS_TK_ULONGLONG},
    {"byte", DDS_TK_ULONGLONG},
    {"uint8", DDS_TK_ULONGLONG},
    {"unsignedShort", DDS_TK_ULONGLONG},
    {"uint16", DDS_TK_ULONGLONG},
    {"unsignedLong", DDS_TK_ULONGLONG},
    {"uint32", DDS_TK_ULONGLONG},
    {"unsignedLongLong", DDS_TK_ULONGLONG},
    {"uint64", DDS_TK_ULONGLONG},
    {"float", DDS_TK_DOUBLE},
    {"float32", DDS_TK_DOUBLE},
    {"double", DDS_TK_DOUBLE},
    {"float64", DDS_TK_DOUBLE},
};

char *copyText(const char *text)
{
    char *copy = DDS_String_dup(text);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(text));
    }
    return copy;
}

void freeStrings(DDS_XMLConst *self)
{
    DDS_String_free(self->expression);
    DDS_String_free(self->type_name);
    DDS_String_free(self->non_basic_type_name);
    self->expression = nullptr;
    self->type_name = nullptr;
    self->non_basic_type_name = nullptr;
}

/* The value every numeric constant holds until its expression can be evaluated. */
void setPending(DDS_XMLConst *self)
{
    if (self->value.kind == DDS_TK_DOUBLE) {
        self->value.value.doubleValue = 1.0;
    } else {
        self->value.value.longLongValue = 1;
    }
}

} // namespace

int DDS_XMLConst_get_const_value(DDS_ExpressionEvaluator *evaluator, DDS_ExpressionValue *value, const char *identifier,
                                 void *userData)
{
    DDS_XMLConst *self = (DDS_XMLConst *)userData;
    return DDS_XMLConst_lookup_value(&self->base, identifier, value, evaluator->report);
}

int DDS_XMLConst_evaluate_expression(DDS_XMLConst *self, DDS_Boolean report, int line)
{
    DDS_ExpressionValue value;
    value.kind = self->value.kind;
    value.value.longLongValue = 0;
    int result =
        DDS_XMLTypeCode_evaluate_with(DDS_XMLConst_get_const_value, self, &value, self->expression, report, line);
    if (result == DDS_EXPRESSION_RESULT_OK) {
        self->value = value;
        self->is_evaluated = DDS_BOOLEAN_TRUE;
    }
    return result;
}

DDS_Boolean DDS_XMLTypeCode_validateConstTypeSymbol(DDS_XMLSymbol *symbol)
{
    DDS_XMLConst *self = (DDS_XMLConst *)symbol->owner;
    const char *tag = symbol->found != nullptr ? QELXMLObject_getTagName(symbol->found) : nullptr;
    if (tag == nullptr || strcmp(tag, "typedef") != 0) {
        char message[255];
        int written = snprintf(message, sizeof(message), "type '%s' is not typedef", symbol->name);
        DDS_XMLTypeCode_logParseErrorAtLine(
            symbol->line, written >= 0 && (size_t)written < sizeof(message) ? message : "type is not a typedef");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCode *type = ((DDS_XMLTypeCode *)symbol->found)->type_code;
    for (;;) {
        DDS_TCError error = DDS_TC_ERROR_NONE;
        DDS_TypeCode *content = DDS_TypeCode_content_type(type, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "typecode content");
            return DDS_BOOLEAN_FALSE;
        }
        if (content == nullptr) {
            self->is_numeric = DDS_BOOLEAN_FALSE;
            return DDS_BOOLEAN_TRUE;
        }
        DDS_TCKind kind = DDS_TypeCode_kind(content, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "typecode kind");
            return DDS_BOOLEAN_FALSE;
        }
        if (DDS_ExpressionValue_set_kind(&self->value, kind)) {
            self->is_numeric = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_TRUE;
        }
        if (kind == DDS_TK_STRING || kind == DDS_TK_LONGDOUBLE || kind == DDS_TK_WSTRING) {
            self->is_numeric = DDS_BOOLEAN_FALSE;
            return DDS_BOOLEAN_TRUE;
        }
        if (kind != DDS_TK_ALIAS) {
            DDS_XMLTypeCode_logParseErrorAtLine(symbol->line, "unexpected type");
            return DDS_BOOLEAN_FALSE;
        }
        type = content;
    }
}

DDS_Boolean DDS_XMLConst_initialize(DDS_XMLConst *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char *name, const char **attributes, QELXMLContext *context)
{
    memset(self, 0, sizeof(*self));
    if (name == nullptr || !DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML const object");
        return DDS_BOOLEAN_FALSE;
    }
    int line = DDS_XMLContext_get_current_line_number(context);
    DDS_Boolean ok = DDS_BOOLEAN_FALSE;
    do {
        const char *valueText = DDS_XMLHelper_get_attribute_value(attributes, "value");
        if (valueText == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "value");
            break;
        }
        if ((self->expression = copyText(valueText)) == nullptr) {
            break;
        }
        const char *typeText = DDS_XMLHelper_get_attribute_value(attributes, "type");
        if (typeText == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "type");
            break;
        }
        if ((self->type_name = copyText(typeText)) == nullptr) {
            break;
        }
        self->is_numeric = DDS_BOOLEAN_FALSE;
        for (const ConstKind &entry : NUMERIC_KINDS) {
            if (strcmp(entry.name, typeText) == 0) {
                self->is_numeric = DDS_BOOLEAN_TRUE;
                self->value.kind = entry.valueKind;
                break;
            }
        }
        if (strcmp(typeText, "nonBasic") == 0) {
            const char *nonBasic = DDS_XMLHelper_get_attribute_value(attributes, "nonBasicTypeName");
            if (nonBasic == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, line, "nonBasicTypeName");
                break;
            }
            if ((self->non_basic_type_name = copyText(nonBasic)) == nullptr) {
                break;
            }
            DDS_XMLObject *found = DDS_XMLObject_lookup(&self->base, nonBasic);
            if (found == nullptr || (DDS_XMLTypeCode_is_type_object(found) &&
                                     DDS_XMLTypeCode_has_unresolved_symbols((DDS_XMLTypeCode *)found))) {
                if (DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_KIND_CONST_TYPE, &self->base, nonBasic,
                                              DDS_XMLTypeCode_validateConstTypeSymbol,
                                              DDS_XMLTypeCode_reportNotFoundTypeSymbol, context) == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                    break;
                }
                self->is_numeric = DDS_BOOLEAN_FALSE;
            } else {
                DDS_XMLSymbol probe = {};
                probe.owner = &self->base;
                probe.name = (char *)nonBasic;
                probe.line = line;
                probe.found = found;
                if (!DDS_XMLTypeCode_validateConstTypeSymbol(&probe)) {
                    break;
                }
            }
        }
        if (self->is_numeric) {
            int result = DDS_XMLConst_evaluate_expression(self, DDS_BOOLEAN_FALSE, line);
            if (result == DDS_EXPRESSION_RESULT_NOT_DEFINED) {
                if (DDS_XMLTypeCode_addSymbol(DDS_XML_SYMBOL_KIND_EXPRESSION, &self->base, self->expression, nullptr,
                                              nullptr, context) == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "symbol");
                    break;
                }
                setPending(self);
            } else if (result != DDS_EXPRESSION_RESULT_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "error evaluating const expression");
                break;
            }
        }
        ok = DDS_BOOLEAN_TRUE;
    } while (false);
    if (!ok) {
        freeStrings(self);
        QELXMLObject_finalize(&self->base);
    }
    return ok;
}

DDS_XMLObject *DDS_XMLConst_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                                QELXMLContext *context)
{
    DDS_XMLConst *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLConst);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLConst));
        context->error = 1;
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLConst_initialize(
        self, extensionClass, parent, DDS_XMLHelper_get_attribute_value(attributes, "name"), attributes, context);
    if (!initialized) {
        context->error = 1;
    }
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML const object", __func__);
}

void DDS_XMLConst_finalize(DDS_XMLConst *self)
{
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    freeStrings(self);
    QELXMLObject_finalize(&self->base);
}

void DDS_XMLConst_delete(DDS_XMLObject *object)
{
    DDS_XMLConst *self = (DDS_XMLConst *)object;
    DDS_XMLConst_finalize(self);
    QELOsapiHeap_freeStructure(self);
}
