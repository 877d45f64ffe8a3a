/*
 * Reading the element declarations of a compiled-in DTD without expat.
 *
 * expat builds a content model for every element declaration through its
 * scaffolding and hands it over to be copied: for the profile DTD that is
 * most of the time spent reading it. Our own DTDs only hold comments and
 * element and attribute-list declarations, so their element declarations are
 * read here, into models laid out as expat lays them out, and taken out of
 * the text with its comments (their line ends stay); what remains are the
 * attribute lists, read here as well when they are plain. Anything else in
 * the text makes the reader give up, and the caller has expat read it all.
 */

#include <expat.h>
#include <string.h>

#include <algorithm>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* Bounds of one declaration's model; a declaration beyond them is left to expat. */
#define QEL_XML_DTD_READER_NODE_MAX 1024
#define QEL_XML_DTD_READER_DEPTH_MAX 64

namespace {

struct ReaderNode {
    XML_Content_Type type;
    XML_Content_Quant quant;
    const char *name; /* in the text, not terminated; NULL for groups */
    size_t nameLength;
    int32_t firstChild;
    int32_t lastChild;
    int32_t nextSibling;
    uint32_t childCount;
};

/* A model read, waiting to go in the table; sortKey is its name's first bytes, most significant first. */
struct PendingElement {
    uint64_t sortKey;
    uint32_t order; /* of its declaration */
    XML_cp *model;
};

struct Reader {
    const char *at;
    ReaderNode nodes[QEL_XML_DTD_READER_NODE_MAX];
    int32_t nodeCount;
    PendingElement *pending;
    uint32_t pendingCount;
    uint32_t pendingCapacity;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* Characters that end a name in a declaration; the rest (UTF-8 bytes included) pass as expat passes them. */
constexpr const char QEL_XML_DTD_NAME_ENDS[] = " \t\n\r()|,?*+>%\"'<&#";

struct NameEndTable {
    bool ends[256];
    constexpr NameEndTable() : ends()
    {
        ends[0] = true;
        for (const char *c = QEL_XML_DTD_NAME_ENDS; *c != '\0'; ++c) {
            ends[(unsigned char)*c] = true;
        }
    }
};

/* Looked up for every character of every name: a table rather than a chain of comparisons. */
constexpr NameEndTable QEL_XML_DTD_NAME_END_TABLE;

bool endsName(char c)
{
    return QEL_XML_DTD_NAME_END_TABLE.ends[(unsigned char)c];
}

/* Past the blanks at *at; true when there was at least one. */
bool takeBlanks(const char **at)
{
    const char *start = *at;
    while (isBlank(**at)) {
        ++*at;
    }
    return *at != start;
}

/* Where the name starting at at ends (at itself when there is none). */
const char *nameEnd(const char *at)
{
    while (!endsName(*at)) {
        ++at;
    }
    return at;
}

bool startsWith(const char *at, const char *prefix)
{
    return strncmp(at, prefix, strlen(prefix)) == 0;
}

/* A keyword such as EMPTY or #IMPLIED, only when a name could not go on after it. */
bool takeKeyword(const char **at, const char *keyword)
{
    size_t length = strlen(keyword);
    if (strncmp(*at, keyword, length) != 0 || !endsName((*at)[length])) {
        return false;
    }
    *at += length;
    return true;
}

int32_t newNode(Reader *reader, int32_t parent, XML_Content_Type type)
{
    if (reader->nodeCount == QEL_XML_DTD_READER_NODE_MAX) {
        return -1;
    }
    int32_t index = reader->nodeCount++;
    ReaderNode *node = &reader->nodes[index];
    node->type = type;
    node->quant = XML_CQUANT_NONE;
    node->name = nullptr;
    node->nameLength = 0;
    node->firstChild = -1;
    node->lastChild = -1;
    node->nextSibling = -1;
    node->childCount = 0;
    if (parent >= 0) {
        ReaderNode *group = &reader->nodes[parent];
        if (group->lastChild >= 0) {
            reader->nodes[group->lastChild].nextSibling = index;
        } else {
            group->firstChild = index;
        }
        group->lastChild = index;
        ++group->childCount;
    }
    return index;
}

bool takeName(Reader *reader, int32_t node)
{
    const char *start = reader->at;
    reader->at = nameEnd(start);
    if (reader->at == start) {
        return false;
    }
    reader->nodes[node].name = start;
    reader->nodes[node].nameLength = (size_t)(reader->at - start);
    return true;
}

void takeQuantifier(Reader *reader, int32_t node)
{
    XML_Content_Quant quant = XML_CQUANT_NONE;
    switch (*reader->at) {
    case '?':
        quant = XML_CQUANT_OPT;
        break;
    case '*':
        quant = XML_CQUANT_REP;
        break;
    case '+':
        quant = XML_CQUANT_PLUS;
        break;
    default:
        return;
    }
    reader->nodes[node].quant = quant;
    ++reader->at;
}

/* A choice or sequence whose "(" is read; its type follows its separators, a sequence when it has none. */
bool takeGroup(Reader *reader, int32_t group, int depth)
{
    if (depth > QEL_XML_DTD_READER_DEPTH_MAX) {
        return false;
    }
    char separator = '\0';
    for (;;) {
        (void)takeBlanks(&reader->at);
        int32_t child;
        if (*reader->at == '(') {
            ++reader->at;
            child = newNode(reader, group, XML_CTYPE_SEQ);
            if (child < 0 || !takeGroup(reader, child, depth + 1)) {
                return false;
            }
        } else {
            child = newNode(reader, group, XML_CTYPE_NAME);
            if (child < 0 || !takeName(reader, child)) {
                return false;
            }
            takeQuantifier(reader, child);
        }
        (void)takeBlanks(&reader->at);
        char c = *reader->at++;
        if (c == ')') {
            break;
        }
        if ((c != '|' && c != ',') || (separator != '\0' && c != separator)) {
            return false;
        }
        separator = c;
    }
    reader->nodes[group].type = (separator == '|') ? XML_CTYPE_CHOICE : XML_CTYPE_SEQ;
    takeQuantifier(reader, group);
    return true;
}

/* "(#PCDATA ...": names only, each once, and ")*" when there is any. */
bool takeMixed(Reader *reader, int32_t top)
{
    reader->nodes[top].type = XML_CTYPE_MIXED;
    for (;;) {
        (void)takeBlanks(&reader->at);
        char c = *reader->at++;
        if (c == ')') {
            break;
        }
        if (c != '|') {
            return false;
        }
        (void)takeBlanks(&reader->at);
        int32_t child = newNode(reader, top, XML_CTYPE_NAME);
        if (child < 0 || !takeName(reader, child)) {
            return false;
        }
        for (int32_t other = reader->nodes[top].firstChild; other != child; other = reader->nodes[other].nextSibling) {
            const ReaderNode *seen = &reader->nodes[other];
            if (seen->nameLength == reader->nodes[child].nameLength &&
                memcmp(seen->name, reader->nodes[child].name, seen->nameLength) == 0) {
                return false;
            }
        }
    }
    if (*reader->at == '*') {
        ++reader->at;
        reader->nodes[top].quant = XML_CQUANT_REP;
    } else if (reader->nodes[top].childCount > 0) {
        return false;
    }
    return true;
}

/*
 * The model in one block of our heap, as QELXMLDtdContent_copy lays out a
 * copy of expat's: nodes breadth first, every group's children side by side,
 * then their names; the top node named after the element.
 */
XML_cp *makeModel(const Reader *reader, const char *elementName, size_t elementNameLength)
{
    size_t nameBytes = elementNameLength + 1;
    for (int32_t i = 1; i < reader->nodeCount; ++i) {
        if (reader->nodes[i].name != nullptr) {
            nameBytes += reader->nodes[i].nameLength + 1;
        }
    }
    const size_t nodeCount = (size_t)reader->nodeCount;
    XML_cp *nodes = QELXMLDtdContent_allocate(nodeCount, nameBytes);
    if (nodes == nullptr) {
        return nullptr;
    }
    char *names = (char *)(nodes + nodeCount);
    int32_t order[QEL_XML_DTD_READER_NODE_MAX]; /* reader node of each placed node */
    order[0] = 0;
    size_t placed = 1;
    for (size_t i = 0; i < placed; ++i) {
        const ReaderNode *source = &reader->nodes[order[i]];
        XML_cp *node = &nodes[i];
        node->type = source->type;
        node->quant = source->quant;
        node->numchildren = source->childCount;
        node->children = source->childCount > 0 ? &nodes[placed] : nullptr;
        const char *name = (i == 0) ? elementName : source->name;
        size_t nameLength = (i == 0) ? elementNameLength : source->nameLength;
        if (name != nullptr) {
            memcpy(names, name, nameLength);
            names[nameLength] = '\0';
            node->name = names;
            names += nameLength + 1;
        } else {
            node->name = nullptr;
        }
        for (int32_t child = source->firstChild; child >= 0; child = reader->nodes[child].nextSibling) {
            order[placed++] = child;
        }
    }
    return nodes;
}

/* One "<!ELEMENT ...>" whose "<!ELEMENT" is read, its model set aside; false when expat should read it instead. */
bool takeElementDeclaration(Reader *reader)
{
    if (!isBlank(*reader->at)) {
        return false;
    }
    (void)takeBlanks(&reader->at);
    const char *name = reader->at;
    reader->at = nameEnd(name);
    size_t nameLength = (size_t)(reader->at - name);
    if (nameLength == 0 || !isBlank(*reader->at)) {
        return false;
    }
    (void)takeBlanks(&reader->at);
    reader->nodeCount = 0;
    int32_t top = newNode(reader, -1, XML_CTYPE_EMPTY);
    bool read;
    if (takeKeyword(&reader->at, "EMPTY")) {
        read = true;
    } else if (takeKeyword(&reader->at, "ANY")) {
        reader->nodes[top].type = XML_CTYPE_ANY;
        read = true;
    } else if (*reader->at == '(') {
        ++reader->at;
        (void)takeBlanks(&reader->at);
        if (startsWith(reader->at, "#PCDATA")) {
            reader->at += strlen("#PCDATA");
            read = takeMixed(reader, top);
        } else {
            read = takeGroup(reader, top, 0);
        }
    } else {
        read = false;
    }
    (void)takeBlanks(&reader->at);
    if (!read || *reader->at != '>') {
        return false;
    }
    ++reader->at;
    if (reader->pendingCount == reader->pendingCapacity) {
        /* Room for every declaration of our own DTDs at the first step. */
        uint32_t capacity = reader->pendingCapacity == 0 ? 512 : reader->pendingCapacity * 2;
        PendingElement *grown = reader->pending;
        if (reader->pendingCapacity >= (1u << 28) ||
            QELOsapiHeap_reallocateArray(&grown, capacity, PendingElement) == nullptr) {
            return false;
        }
        reader->pending = grown;
        reader->pendingCapacity = capacity;
    }
    XML_cp *model = makeModel(reader, name, nameLength);
    if (model == nullptr) {
        return false;
    }
    uint64_t sortKey = 0;
    for (size_t i = 0; i < sizeof(sortKey); ++i) {
        sortKey = (sortKey << 8) | (i < nameLength ? (uint8_t)name[i] : 0u);
    }
    reader->pending[reader->pendingCount] = {sortKey, reader->pendingCount, model};
    ++reader->pendingCount;
    return true;
}

/* Orders as QELXMLDtdElement_compareName does, then by declaration. */
bool precedes(const PendingElement &left, const PendingElement &right)
{
    if (left.sortKey != right.sortKey) {
        return left.sortKey < right.sortKey;
    }
    int names = strcmp(left.model->name, right.model->name);
    return names != 0 ? names < 0 : left.order < right.order;
}

/*
 * Puts the models read in the table, as many as a declaration-by-declaration
 * reading would have put there: up to the first one the table refuses.
 * Sorted first, they go in at the table's end, with no search; an element
 * declared twice, or a table not empty, has them go in one by one in their
 * order instead, so that the refusal is the same. Every model is taken.
 */
bool addPending(Reader *reader, QELXMLDtdParser *table, bool sorted)
{
    PendingElement *pending = reader->pending;
    const uint32_t count = reader->pendingCount;
    bool inOrder = sorted && QELXMLSkiplist_first(&table->elementTable) == nullptr;
    if (inOrder) {
        std::sort(pending, pending + count, precedes);
        for (uint32_t i = 1; i < count && inOrder; ++i) {
            inOrder = strcmp(pending[i - 1].model->name, pending[i].model->name) != 0;
        }
        if (!inOrder) {
            std::sort(pending, pending + count,
                      [](const PendingElement &left, const PendingElement &right) { return left.order < right.order; });
        }
    }
    uint32_t added = 0;
    bool accepted = true;
    for (; added < count && accepted; ++added) {
        XML_cp *model = pending[added].model;
        if (!inOrder) {
            accepted = QELXMLDtdParser_addElement(table, model->name, model);
            continue;
        }
        QELXMLDtdElement *element = QELXMLDtdElement_new(model);
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "element");
            QELXMLDtdContent_free(model);
            table->error = 1;
            accepted = false;
        } else if (REDASkiplist_addNonExistingNodeAtEndEA(&table->elementTable, element, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "element");
            QELXMLDtdElement_delete(element);
            table->error = 1;
            accepted = false;
        } else {
            QELXMLDtdParser_noteAdded(table, element);
        }
    }
    for (uint32_t i = added; i < count; ++i) {
        QELXMLDtdContent_free(pending[i].model);
    }
    reader->pendingCount = 0;
    return accepted;
}

/* Past the ">" of a declaration whose values may be quoted. */
bool skipDeclaration(Reader *reader)
{
    for (char quote = '\0'; *reader->at != '\0'; ++reader->at) {
        char c = *reader->at;
        if (quote != '\0') {
            quote = (c == quote) ? '\0' : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '%') {
            return false;
        } else if (c == '>') {
            ++reader->at;
            return true;
        }
    }
    return false;
}

/* Appends text[start, end) at out, or only its line ends, so that expat counts the same lines. */
char *keep(char *out, const char *start, const char *end, bool whole)
{
    if (whole) {
        memmove(out, start, (size_t)(end - start));
        return out + (end - start);
    }
    /* Comments run for lines: the line ends are looked for, not every character tested. */
    for (const char *c = start; c < end;) {
        const char *lineFeed = (const char *)memchr(c, '\n', (size_t)(end - c));
        const char *bound = (lineFeed != nullptr) ? lineFeed : end;
        const char *carriageReturn = (const char *)memchr(c, '\r', (size_t)(bound - c));
        const char *lineEnd = (carriageReturn != nullptr) ? carriageReturn : lineFeed;
        if (lineEnd == nullptr) {
            break;
        }
        *out++ = *lineEnd;
        c = lineEnd + 1;
    }
    return out;
}

} // namespace

QELBool QELXMLDtdParser_readElementDeclarations(QELXMLDtdParser *self, char *text)
{
    Reader *reader = nullptr;
    if (QELOsapiHeap_allocateStructure(&reader, Reader) == nullptr) {
        return QEL_FALSE;
    }
    /* What expat is to read is written over the text as it is read: it never runs ahead of the reading. */
    char *out = text;
    reader->at = text;
    bool read = true;
    while (read) {
        const char *start = reader->at;
        (void)takeBlanks(&reader->at);
        out = keep(out, start, reader->at, true);
        start = reader->at;
        if (*start == '\0') {
            break;
        }
        bool attributes = false;
        if (startsWith(start, "<!--")) {
            const char *end = strstr(start + 4, "-->");
            read = end != nullptr;
            reader->at = read ? end + 3 : start;
        } else if (startsWith(start, "<!ELEMENT")) {
            reader->at += strlen("<!ELEMENT");
            read = takeElementDeclaration(reader);
        } else if (startsWith(start, "<!ATTLIST")) {
            read = skipDeclaration(reader);
            attributes = true;
        } else {
            read = false;
        }
        if (read) {
            out = keep(out, start, reader->at, attributes);
        }
    }
    *out = '\0';
    /* The models go in the table together: one by one, each would be searched for its place. */
    if (!addPending(reader, self, read)) {
        read = false;
    }
    if (reader->pending != nullptr) {
        QELOsapiHeap_freeArray(reader->pending);
    }
    QELOsapiHeap_freeStructure(reader);
    return read ? QEL_TRUE : QEL_FALSE;
}

namespace {

/* Longest type (an enumeration with its parentheses) and default value the attribute-list reader takes. */
#define QEL_XML_DTD_READER_TEXT_MAX 1024

/* One attribute definition as expat reports it, in buffers of the reader's own. */
struct AttributeDefinition {
    char name[QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH + 1];
    char type[QEL_XML_DTD_READER_TEXT_MAX];
    char value[QEL_XML_DTD_READER_TEXT_MAX];
    bool hasValue;
    bool required; /* #REQUIRED, or #FIXED with its value */
};

/* A name copied out, terminated; false when there is none or it does not fit. */
bool copyName(const char **at, char *out, size_t capacity)
{
    const char *start = *at;
    *at = nameEnd(start);
    size_t length = (size_t)(*at - start);
    if (length == 0 || length >= capacity) {
        return false;
    }
    memcpy(out, start, length);
    out[length] = '\0';
    return true;
}

/* A keyword type, or an enumeration written as expat writes it: "(a|b)". NOTATION types are left to expat. */
bool takeAttributeType(const char **at, AttributeDefinition *definition)
{
    static const char *const keywords[] = {"CDATA",  "IDREFS",   "IDREF",    "ID",
                                           "ENTITY", "ENTITIES", "NMTOKENS", "NMTOKEN"};
    if (**at != '(') {
        for (const char *keyword : keywords) {
            size_t length = strlen(keyword);
            if (strncmp(*at, keyword, length) == 0 && isBlank((*at)[length])) {
                memcpy(definition->type, keyword, length + 1);
                *at += length;
                return true;
            }
        }
        return false;
    }
    size_t length = 0;
    definition->type[length++] = '(';
    ++*at;
    for (;;) {
        takeBlanks(at);
        const char *start = *at;
        *at = nameEnd(start);
        size_t nameLength = (size_t)(*at - start);
        if (nameLength == 0 || length + nameLength + 2 >= sizeof(definition->type)) {
            return false;
        }
        memcpy(definition->type + length, start, nameLength);
        length += nameLength;
        takeBlanks(at);
        char c = *(*at)++;
        definition->type[length++] = c;
        if (c == ')') {
            break;
        }
        if (c != '|') {
            return false;
        }
    }
    definition->type[length] = '\0';
    return true;
}

/*
 * A quoted default value, when expat would report it as written: no
 * references to expand and no blanks to normalize.
 */
bool takeAttributeValue(const char **at, AttributeDefinition *definition)
{
    char quote = **at;
    if (quote != '"' && quote != '\'') {
        return false;
    }
    const char *start = ++*at;
    while (**at != quote) {
        char c = **at;
        if (c == '\0' || c == '&' || c == '<' || c == '%' || isBlank(c)) {
            return false;
        }
        ++*at;
    }
    size_t length = (size_t)(*at - start);
    if (length >= sizeof(definition->value)) {
        return false;
    }
    memcpy(definition->value, start, length);
    definition->value[length] = '\0';
    definition->hasValue = true;
    ++*at;
    return true;
}

bool takeDefaultDeclaration(const char **at, AttributeDefinition *definition)
{
    definition->hasValue = false;
    definition->required = false;
    if (takeKeyword(at, "#REQUIRED")) {
        definition->required = true;
        return true;
    }
    if (takeKeyword(at, "#IMPLIED")) {
        return true;
    }
    if (takeKeyword(at, "#FIXED")) {
        definition->required = true;
        if (!takeBlanks(at)) {
            return false;
        }
    }
    return takeAttributeValue(at, definition);
}

/*
 * One "<!ATTLIST ...>" whose "<!ATTLIST" is read. Only with record are its
 * attributes put in the table, through the handler expat would call.
 */
bool takeAttributeList(const char **at, QELXMLDtdParser *table, bool record, AttributeDefinition *definition)
{
    char element[QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH + 1];
    if (!takeBlanks(at) || !copyName(at, element, sizeof(element)) ||
        QELXMLDtdParser_findElement(table, element) == nullptr) {
        return false;
    }
    for (;;) {
        bool blank = takeBlanks(at);
        if (**at == '>') {
            ++*at;
            return true;
        }
        if (!blank || !copyName(at, definition->name, sizeof(definition->name)) || !takeBlanks(at) ||
            !takeAttributeType(at, definition) || !takeBlanks(at) || !takeDefaultDeclaration(at, definition)) {
            return false;
        }
        if (record) {
            QELXMLDtdParser_onAttlistDecl(table, element, definition->name, definition->type,
                                          definition->hasValue ? definition->value : nullptr,
                                          definition->required ? 1 : 0);
        }
    }
}

/* Every declaration of the text, read; recorded only with record. */
bool takeAttributeLists(const char *text, QELXMLDtdParser *table, bool record, AttributeDefinition *definition)
{
    const char *at = text;
    for (;;) {
        takeBlanks(&at);
        if (*at == '\0') {
            return true;
        }
        if (!startsWith(at, "<!ATTLIST")) {
            return false;
        }
        at += strlen("<!ATTLIST");
        if (!takeAttributeList(&at, table, record, definition)) {
            return false;
        }
    }
}

} // namespace

QELBool QELXMLDtdParser_readAttributeLists(QELXMLDtdParser *self, const char *text)
{
    AttributeDefinition *definition = nullptr;
    if (QELOsapiHeap_allocateStructure(&definition, AttributeDefinition) == nullptr) {
        return QEL_FALSE;
    }
    /* Read through once before anything is recorded: a text given up on leaves the table as it was. */
    bool read = takeAttributeLists(text, self, false, definition);
    if (read) {
        (void)takeAttributeLists(text, self, true, definition);
    }
    QELOsapiHeap_freeStructure(definition);
    return read ? QEL_TRUE : QEL_FALSE;
}
