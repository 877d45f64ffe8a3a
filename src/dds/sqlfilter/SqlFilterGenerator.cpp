#include "dds/sqlfilter/SqlFilterGeneratorI.h"

#include <string.h>

#include "osapi/Heap.h"

/*
 * Operands and the condition tree. Strings live in the program block's
 * constant pool and are named by their offset, since the block moves when
 * the pool grows.
 */
namespace {

const uint32_t KIND_MASK = DDS_SQLFILTER_SYMBOL_KIND_MASK;

uint32_t poolStart()
{
    return (uint32_t)((sizeof(DDS_SqlFilterProgram) + 7u) & ~7u);
}

int32_t fail(DDS_SqlFilterGenerator *self, int32_t code)
{
    if (self->error == 0) {
        self->error = code;
    }
    return -1;
}

bool isSymbol(const DDS_SqlFilterSymbol *symbol)
{
    return symbol != nullptr && (symbol->kind & (DDS_SQLFILTER_SYMBOL_PARAMETER | DDS_SQLFILTER_SYMBOL_LITERAL)) == 0;
}

void releaseSymbol(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *symbol)
{
    if (isSymbol(symbol)) {
        self->qos.freeSymbol(symbol);
    }
}

bool reallocateBlock(DDS_SqlFilterGenerator *self, uint64_t size)
{
    if (size > 0x7FFFFFFFu) {
        return false;
    }
    unsigned char *block = reinterpret_cast<unsigned char *>(self->program);
    if (QELOsapiHeap_reallocateBufferAligned(&block, size, 8) == nullptr) {
        return false;
    }
    self->program = reinterpret_cast<DDS_SqlFilterProgram *>(block);
    self->program->blockSize = (uint32_t)size;
    return true;
}

/* Room for n more bytes in the constant pool; the offset where they go, or -1. */
int64_t reservePool(DDS_SqlFilterGenerator *self, uint32_t n)
{
    if ((uint64_t)self->poolUsed + n > self->poolCapacity) {
        uint64_t growth = (uint64_t)self->qos.poolGrowth;
        uint64_t capacity = (uint64_t)self->poolCapacity + growth + (growth < n ? n : 0);
        if (!reallocateBlock(self, poolStart() + capacity)) {
            fail(self, DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED);
            return -1;
        }
        self->poolCapacity = (uint32_t)capacity;
    }
    int64_t offset = self->poolUsed;
    self->poolUsed += n;
    return offset;
}

unsigned char *poolAt(DDS_SqlFilterGenerator *self, uint32_t offset)
{
    return reinterpret_cast<unsigned char *>(self->program) + poolStart() + offset;
}

DDS_SqlFilterSymbol *nextScratch(DDS_SqlFilterGenerator *self)
{
    DDS_SqlFilterSymbol *symbol = &self->scratch[self->nextScratch];
    self->nextScratch = (self->nextScratch + 1) % 3;
    memset(symbol, 0, sizeof(*symbol));
    return symbol;
}

int32_t newNode(DDS_SqlFilterGenerator *self)
{
    if (self->nodeCount >= self->nodeCapacity) {
        int32_t capacity = self->nodeCapacity + self->qos.nodeGrowth;
        if (capacity <= self->nodeCapacity ||
            QELOsapiHeap_reallocateArray(&self->nodes, capacity, DDS_SqlFilterNode) == nullptr) {
            return -1;
        }
        self->nodeCapacity = capacity;
    }
    DDS_SqlFilterNode *node = &self->nodes[self->nodeCount];
    memset(node, 0, sizeof(*node));
    node->type = DDS_SQLFILTER_NODE_UNSET;
    node->leftChild = -1;
    node->rightChild = -1;
    return self->nodeCount++;
}

bool inSet(uint32_t kind, const uint32_t *set, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (set[i] == kind) {
            return true;
        }
    }
    return false;
}

const uint32_t SIGNED[] = {DDS_TK_SHORT, DDS_TK_LONG};
const uint32_t UNSIGNED[] = {DDS_TK_USHORT, DDS_TK_ULONG, DDS_TK_OCTET, DDS_TK_ENUM};
const uint32_t TEXT[] = {DDS_TK_CHAR, DDS_TK_STRING, DDS_TK_WCHAR, DDS_TK_WSTRING};
const uint32_t REAL[] = {DDS_TK_FLOAT, DDS_TK_DOUBLE};
const uint32_t WIDE[] = {DDS_TK_LONGLONG, DDS_TK_ULONGLONG};

#define IN(KIND, SET) inSet((KIND), SET, sizeof(SET) / sizeof(SET[0]))

/* One direction of the compatibility table. */
bool compatibleOneWay(uint32_t l, uint32_t r)
{
    return (IN(l, SIGNED) && IN(r, UNSIGNED)) || (IN(l, SIGNED) && IN(r, REAL)) || (IN(l, SIGNED) && IN(r, WIDE)) ||
           (IN(l, UNSIGNED) && r == DDS_TK_ULONGLONG) || (l == DDS_TK_LONGLONG && r == DDS_TK_ULONGLONG) ||
           (l == DDS_TK_FLOAT && r == DDS_TK_DOUBLE) || l == DDS_TK_NULL;
}

bool compatible(uint32_t l, uint32_t r)
{
    return l == r || (IN(l, TEXT) && IN(r, TEXT)) || (IN(l, SIGNED) && IN(r, SIGNED)) ||
           (IN(l, UNSIGNED) && IN(r, UNSIGNED)) || compatibleOneWay(l, r) || compatibleOneWay(r, l);
}

bool isLiteralOrParameter(const DDS_SqlFilterSymbol *symbol)
{
    return (symbol->kind & (DDS_SQLFILTER_SYMBOL_PARAMETER | DDS_SQLFILTER_SYMBOL_LITERAL)) != 0;
}

/* An enum compared with a string literal or parameter: the string becomes the enumerator's ordinal. */
int32_t convertEnumText(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *text, const DDS_SqlFilterSymbol *enumOperand)
{
    if (!isLiteralOrParameter(text) || text->form != DDS_SQLFILTER_FORM_POOL) {
        return DDS_SQLFILTER_ERROR_TYPES;
    }
    const char *first = reinterpret_cast<const char *>(poolAt(self, text->value.offset));
    DDS_SqlFilterSymbol *ordinal = self->qos.enumLookup(first, first + strlen(first), enumOperand);
    if (ordinal == nullptr) {
        return DDS_SQLFILTER_ERROR_EXPRESSION;
    }
    text->kind = DDS_SQLFILTER_SYMBOL_PARAMETER | DDS_TK_LONG;
    text->form = DDS_SQLFILTER_FORM_IMMEDIATE;
    text->value.longInteger = 0;
    text->value.integer = ordinal->value.integer;
    self->qos.freeSymbol(ordinal);
    return 0;
}

bool sameEnumNames(const DDS_SqlFilterSymbol *left, const DDS_SqlFilterSymbol *right)
{
    if (left->typeNode == nullptr || right->typeNode == nullptr) {
        return false;
    }
    const char *a = DDS_TypeCode_name(left->typeNode->typeCode, nullptr);
    const char *b = DDS_TypeCode_name(right->typeNode->typeCode, nullptr);
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

bool isImmediateWideInteger(const DDS_SqlFilterSymbol *symbol)
{
    return (symbol->kind & KIND_MASK) == DDS_TK_LONGLONG && isLiteralOrParameter(symbol) &&
           symbol->form == DDS_SQLFILTER_FORM_IMMEDIATE;
}

/*
 * The kind a 64-bit integer literal or parameter takes against the other
 * operand, as a 32-bit one would compare with it: a real against a real
 * (d > 5000000000 compares by value instead of being refused), and against
 * an unsigned 32-bit member the 32-bit kind when it lies above the signed
 * 32-bit range and fits 32 unsigned bits (the scanner gives 3000000000 the
 * 64-bit kind, and u > 3000000000 compares the unsigned numbers they are;
 * smaller 64-bit ones such as 1L stay incompatible with unsigned members).
 * Any other operand keeps its kind.
 */
uint32_t comparedKind(const DDS_SqlFilterSymbol *symbol, const DDS_SqlFilterSymbol *other)
{
    const uint32_t kind = symbol->kind & KIND_MASK;
    if (!isImmediateWideInteger(symbol)) {
        return kind;
    }
    const uint32_t otherKind = other->kind & KIND_MASK;
    if (IN(otherKind, REAL)) {
        return DDS_TK_DOUBLE;
    }
    const int64_t value = symbol->value.longInteger;
    if (IN(otherKind, UNSIGNED) && value > (int64_t)INT32_MAX && value <= (int64_t)UINT32_MAX) {
        return DDS_TK_LONG;
    }
    return kind;
}

/* The node's copy of an operand given the kind comparedKind chose, its value converted. */
void takeComparedKind(DDS_SqlFilterSymbol *symbol, const DDS_SqlFilterSymbol *other)
{
    const uint32_t kind = comparedKind(symbol, other);
    if (kind == (symbol->kind & KIND_MASK)) {
        return;
    }
    const int64_t value = symbol->value.longInteger;
    symbol->kind = (symbol->kind & ~KIND_MASK) | kind;
    if (kind == DDS_TK_DOUBLE) {
        symbol->value.real = (double)value;
    } else {
        symbol->value.longInteger = 0;
        symbol->value.integer = (int32_t)(uint32_t)value;
    }
}

/* The type rules; 0 or the error code. */
int32_t checkTypes(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right, int32_t op)
{
    uint32_t l = left->kind & KIND_MASK;
    uint32_t r = right->kind & KIND_MASK;
    if (l == DDS_TK_BOOLEAN && r == DDS_TK_BOOLEAN && op != DDS_SQLFILTER_OPERATOR_EQUAL &&
        op != DDS_SQLFILTER_OPERATOR_NOT_EQUAL) {
        return DDS_SQLFILTER_ERROR_EXPRESSION;
    }
    if (l == DDS_TK_ENUM && r == DDS_TK_STRING) {
        return convertEnumText(self, right, left);
    }
    if (l == DDS_TK_STRING && r == DDS_TK_ENUM) {
        return convertEnumText(self, left, right);
    }
    if (l == DDS_TK_ENUM && r == DDS_TK_ENUM) {
        return sameEnumNames(left, right) ? 0 : DDS_SQLFILTER_ERROR_TYPES;
    }
    return compatible(comparedKind(left, right), comparedKind(right, left)) ? 0 : DDS_SQLFILTER_ERROR_TYPES;
}

/* The node's copy of an operand; a path's steps move into the generator's store. */
bool copyOperand(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *copy, const DDS_SqlFilterSymbol *operand)
{
    *copy = *operand;
    copy->kind = operand->kind & KIND_MASK;
    copy->steps = nullptr;
    copy->range = nullptr;
    if (operand->form != DDS_SQLFILTER_FORM_PATH) {
        return true;
    }
    uint32_t needed = (uint32_t)operand->stepCount + 1u;
    if (self->pathStoreCount + needed > self->pathStoreCapacity) {
        uint32_t capacity = (self->pathStoreCapacity + needed) * 2u;
        if (QELOsapiHeap_reallocateArray(&self->pathStore, capacity, DDS_SqlFilterPathStep) == nullptr) {
            return false;
        }
        self->pathStoreCapacity = capacity;
    }
    memcpy(&self->pathStore[self->pathStoreCount], operand->steps, needed * sizeof(DDS_SqlFilterPathStep));
    copy->value.offset = self->pathStoreCount;
    self->pathStoreCount += needed;
    return true;
}

/* Forms and path sizes of a comparison's operand. */
void prepareOperand(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *operand)
{
    if (operand->form != DDS_SQLFILTER_FORM_PATH) {
        return;
    }
    if (operand->stepCount == 0 && operand->steps != nullptr &&
        DDS_SqlFilterPathStep_kind(&operand->steps[0]) == DDS_SQLFILTER_STEP_ADD) {
        uint32_t offset = operand->steps[0].value;
        operand->form = DDS_SQLFILTER_FORM_OFFSET;
        operand->value.offset = offset;
        return;
    }
    self->pathSize += DDS_SqlFilterPath_size(operand->stepCount);
}

void trackProgramFlags(DDS_SqlFilterGenerator *self, const DDS_SqlFilterSymbol *left, const DDS_SqlFilterSymbol *right)
{
    DDS_SqlFilterProgram *program = self->program;
    const DDS_SqlFilterSymbol *operands[2] = {left, right};
    for (const DDS_SqlFilterSymbol *operand : operands) {
        if ((operand->form == DDS_SQLFILTER_FORM_OFFSET || operand->form == DDS_SQLFILTER_FORM_PATH) &&
            operand->keyFlag != 1) {
            program->keyOnly = 0;
        }
    }
    if (left->guidTag == 0 && right->guidTag == 0) {
        program->guidOnly = 0;
    }
    if (program->guidOnly && program->guidTag == 0) {
        program->guidTag = left->guidTag != 0 ? left->guidTag : right->guidTag;
    }
    for (const DDS_SqlFilterSymbol *operand : operands) {
        if (program->guidOnly && operand->guidTag != 0 && operand->guidTag != program->guidTag) {
            program->guidOnly = 0;
        }
    }
}

int32_t addComparisonNode(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right,
                          int32_t op, int pattern)
{
    if (left == nullptr || right == nullptr) {
        return fail(self, DDS_SQLFILTER_ERROR_SYMBOL);
    }
    int32_t code = checkTypes(self, left, right, op);
    if (code != 0) {
        return fail(self, code);
    }
    int32_t index = newNode(self);
    if (index < 0) {
        return fail(self, DDS_SQLFILTER_ERROR_COMPARISON);
    }
    /* Copies take the compared kinds, so that a parameter used again elsewhere keeps its own kind there. */
    DDS_SqlFilterSymbol leftOperand = *left;
    DDS_SqlFilterSymbol rightOperand = *right;
    takeComparedKind(&leftOperand, right);
    takeComparedKind(&rightOperand, left);
    left = &leftOperand;
    right = &rightOperand;
    prepareOperand(self, left);
    prepareOperand(self, right);
    DDS_SqlFilterNode *node = &self->nodes[index];
    uint32_t l = left->kind & KIND_MASK;
    uint32_t r = right->kind & KIND_MASK;
    node->type = DDS_SQLFILTER_NODE_COMPARISON;
    node->op = op;
    node->instruction = ((pattern ? DDS_SQLFILTER_OP_PATTERN : DDS_SQLFILTER_OP_COMPARE) << 28) | ((l & 0x7FFu) << 17) |
                        ((r & 0x7FFu) << 6) | ((left->form & 7u) << 3) | (right->form & 7u);
    trackProgramFlags(self, left, right);
    if (!copyOperand(self, &node->left, left) || !copyOperand(self, &node->right, right)) {
        self->nodeCount--;
        return fail(self, DDS_SQLFILTER_ERROR_COMPARISON);
    }
    self->codeSize += 16u + (l == DDS_SQLFILTER_KIND_OCTET_BLOCK ? 40u : 24u);
    self->root = index;
    return index;
}

bool validNode(const DDS_SqlFilterGenerator *self, int32_t node)
{
    return node >= 0 && node < self->nodeCount;
}

int32_t complement(int32_t op)
{
    switch (op) {
    case DDS_SQLFILTER_OPERATOR_NOT_EQUAL:
        return DDS_SQLFILTER_OPERATOR_EQUAL;
    case DDS_SQLFILTER_OPERATOR_EQUAL:
        return DDS_SQLFILTER_OPERATOR_NOT_EQUAL;
    case DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL:
        return DDS_SQLFILTER_OPERATOR_GREATER;
    case DDS_SQLFILTER_OPERATOR_GREATER:
        return DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL;
    case DDS_SQLFILTER_OPERATOR_LESS:
        return DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL;
    case DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL:
        return DDS_SQLFILTER_OPERATOR_LESS;
    default:
        return op;
    }
}

bool validQos(const DDS_SqlFilterGeneratorQos *qos)
{
    return qos->nodeInitialCount > 7 && qos->nodeGrowth > 0 && qos->labelInitialCount > 1 && qos->labelGrowth > 0 &&
           qos->parameterInitialCount >= 0 && qos->parameterGrowth > 0 && qos->poolInitialSize >= 0 &&
           qos->poolGrowth > 7;
}

} // namespace

int32_t DDS_SqlFilterGenerator_complement(int32_t op)
{
    return complement(op);
}

DDS_SqlFilterGenerator *DDS_SqlFilterGenerator_new(const DDS_SqlFilterGeneratorQos *qos, void *userData, int32_t *error)
{
    int32_t ignored = 0;
    if (error == nullptr) {
        error = &ignored;
    }
    *error = 0;
    if (qos == nullptr) {
        *error = DDS_SQLFILTER_ERROR_QOS;
        return nullptr;
    }
    if (qos->symbolLookup == nullptr || qos->enumLookup == nullptr) {
        *error = DDS_SQLFILTER_ERROR_LOOKUP;
        return nullptr;
    }
    if (qos->freeSymbol == nullptr) {
        *error = DDS_SQLFILTER_ERROR_FREE;
        return nullptr;
    }
    if (!validQos(qos)) {
        *error = DDS_SQLFILTER_ERROR_QOS;
        return nullptr;
    }
    DDS_SqlFilterGenerator *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, DDS_SqlFilterGenerator) == nullptr) {
        *error = DDS_SQLFILTER_ERROR_COMPILER;
        return nullptr;
    }
    self->qos = *qos;
    self->userData = userData;
    self->root = -1;
    self->nextLabel = 2;
    self->parameterMax = -1;
    if (QELOsapiHeap_allocateArray(&self->nodes, qos->nodeInitialCount, DDS_SqlFilterNode) == nullptr) {
        *error = DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED;
    } else if (QELOsapiHeap_allocateArray(&self->labels, qos->labelInitialCount, uint32_t) == nullptr) {
        *error = DDS_SQLFILTER_ERROR_LABEL_EXHAUSTED;
    } else if (qos->parameterInitialCount > 0 &&
               QELOsapiHeap_allocateArray(&self->parameters, qos->parameterInitialCount, DDS_SqlFilterSymbol) ==
                   nullptr) {
        *error = DDS_SQLFILTER_ERROR_PARAM_EXHAUSTED;
    } else if (!reallocateBlock(self, (uint64_t)poolStart() + (uint64_t)qos->poolInitialSize)) {
        *error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
    }
    if (*error != 0) {
        DDS_SqlFilterGenerator_deleteWithProgram(self);
        return nullptr;
    }
    self->nodeCapacity = qos->nodeInitialCount;
    self->labelCapacity = qos->labelInitialCount;
    self->parameterCapacity = qos->parameterInitialCount;
    self->poolCapacity = (uint32_t)qos->poolInitialSize;
    uint32_t blockSize = self->program->blockSize;
    memset(self->program, 0, sizeof(DDS_SqlFilterProgram));
    self->program->blockSize = blockSize;
    self->program->keyOnly = 1;
    self->program->guidOnly = 1;
    self->program->pool = poolStart();
    return self;
}

int32_t DDS_SqlFilterGenerator_delete(DDS_SqlFilterGenerator *self)
{
    if (self == nullptr) {
        return DDS_SQLFILTER_ERROR_COMPILER;
    }
    if (self->nodes != nullptr) {
        QELOsapiHeap_freeArray(self->nodes);
    }
    if (self->labels != nullptr) {
        QELOsapiHeap_freeArray(self->labels);
    }
    if (self->parameters != nullptr) {
        QELOsapiHeap_freeArray(self->parameters);
    }
    if (self->pathStore != nullptr) {
        QELOsapiHeap_freeArray(self->pathStore);
    }
    QELOsapiHeap_freeStructure(self);
    return 0;
}

int32_t DDS_SqlFilterGenerator_deleteWithProgram(DDS_SqlFilterGenerator *self)
{
    if (self == nullptr) {
        return DDS_SQLFILTER_ERROR_COMPILER;
    }
    if (self->program != nullptr) {
        QELOsapiHeap_freeBufferAligned(self->program);
        self->program = nullptr;
    }
    return DDS_SqlFilterGenerator_delete(self);
}

int32_t DDS_SqlFilterGenerator_get_error(const DDS_SqlFilterGenerator *self)
{
    return self == nullptr ? DDS_SQLFILTER_ERROR_COMPILER : self->error;
}

/* ---- Operands ---- */

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeInteger(DDS_SqlFilterGenerator *self, int32_t value)
{
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_LONG;
    symbol->value.integer = value;
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeLongInteger(DDS_SqlFilterGenerator *self, int64_t value)
{
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_LONGLONG;
    symbol->value.longInteger = value;
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeDouble(DDS_SqlFilterGenerator *self, double value)
{
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_DOUBLE;
    symbol->value.real = value;
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeBoolean(DDS_SqlFilterGenerator *self, unsigned char value)
{
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_BOOLEAN;
    symbol->value.integer = value != 0 ? 1 : 0;
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeNull(DDS_SqlFilterGenerator *self)
{
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_NULL;
    return symbol;
}

static int64_t copyToPool(DDS_SqlFilterGenerator *self, const char *first, uint32_t length)
{
    int64_t offset = reservePool(self, length + 1u);
    if (offset < 0) {
        return -1;
    }
    unsigned char *target = poolAt(self, (uint32_t)offset);
    if (length > 0) {
        memcpy(target, first, length);
    }
    target[length] = '\0';
    return offset;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeString(DDS_SqlFilterGenerator *self, const char *first,
                                                       const char *last)
{
    if (first == nullptr || last == nullptr || last < first || last - first > 0x7FFFFFF0) {
        fail(self, DDS_SQLFILTER_ERROR_SYNTAX);
        return nullptr;
    }
    int64_t offset = copyToPool(self, first, (uint32_t)(last - first));
    if (offset < 0) {
        return nullptr;
    }
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_TK_STRING;
    symbol->form = DDS_SQLFILTER_FORM_POOL;
    symbol->value.offset = (uint32_t)offset;
    return symbol;
}

static int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeHex(DDS_SqlFilterGenerator *self, const char *digits)
{
    if (digits == nullptr) {
        fail(self, DDS_SQLFILTER_ERROR_SYNTAX);
        return nullptr;
    }
    uint32_t characters = 0;
    uint32_t digitCount = 0;
    for (const char *c = digits; *c != '\0' && *c != ')'; ++c, ++characters) {
        if (*c == ' ' || *c == '\t') {
            continue;
        }
        if (hexValue(*c) < 0 || characters >= 0x7FFFFFF0u) {
            fail(self, DDS_SQLFILTER_ERROR_SYNTAX);
            return nullptr;
        }
        ++digitCount;
    }
    if (digitCount == 0) {
        fail(self, DDS_SQLFILTER_ERROR_SYNTAX);
        return nullptr;
    }
    int64_t offset = reservePool(self, characters);
    if (offset < 0) {
        return nullptr;
    }
    unsigned char *target = poolAt(self, (uint32_t)offset);
    memset(target, 0, characters);
    uint32_t half = 0;
    for (const char *c = digits; *c != '\0' && *c != ')'; ++c) {
        int value = hexValue(*c);
        if (value < 0) {
            continue;
        }
        if (half % 2 == 0) {
            target[half / 2] = (unsigned char)(value << 4);
        } else {
            target[half / 2] = (unsigned char)(target[half / 2] | value);
        }
        ++half;
    }
    DDS_SqlFilterSymbol *symbol = nextScratch(self);
    symbol->kind = DDS_SQLFILTER_SYMBOL_LITERAL | DDS_SQLFILTER_KIND_OCTET_BLOCK;
    symbol->form = DDS_SQLFILTER_FORM_POOL;
    symbol->value.offset = (uint32_t)offset;
    symbol->length = (digitCount + 1u) / 2u;
    return symbol;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_getParameter(DDS_SqlFilterGenerator *self, int32_t number)
{
    /* An empty parameter leaves its index undefined: using it is an unknown parameter too. */
    if (number < 0 || number > self->parameterMax ||
        (self->parameters[number].kind & DDS_SQLFILTER_SYMBOL_PARAMETER) == 0) {
        fail(self, DDS_SQLFILTER_ERROR_UNKNOWN_PARAM);
        return nullptr;
    }
    DDS_SqlFilterSymbol *parameter = &self->parameters[number];
    parameter->guidTag = 0;
    parameter->range = nullptr;
    return parameter;
}

DDS_SqlFilterSymbol *DDS_SqlFilterGenerator_makeRange(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *low,
                                                      DDS_SqlFilterSymbol *high)
{
    if (low == nullptr || high == nullptr) {
        fail(self, DDS_SQLFILTER_ERROR_SYMBOL);
        return nullptr;
    }
    low->range = high;
    return low;
}

int32_t DDS_SqlFilterGenerator_assertParameter(DDS_SqlFilterGenerator *self, int32_t index)
{
    if (self == nullptr || index < 0) {
        return DDS_SQLFILTER_ERROR_PARAMETER_STRING;
    }
    if (index >= self->parameterCapacity) {
        int64_t capacity = (int64_t)self->parameterCapacity + self->qos.parameterGrowth + 1;
        if (index >= capacity) {
            capacity += index;
        }
        if (capacity > 0x7FFFFFF) {
            fail(self, DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED);
            return DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        }
        if (QELOsapiHeap_reallocateArray(&self->parameters, capacity, DDS_SqlFilterSymbol) == nullptr) {
            fail(self, DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED);
            return DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        }
        memset(&self->parameters[self->parameterCapacity], 0,
               sizeof(DDS_SqlFilterSymbol) * (size_t)(capacity - self->parameterCapacity));
        self->parameterCapacity = (int32_t)capacity;
    }
    if (index > self->parameterMax) {
        self->parameterMax = index;
    }
    memset(&self->parameters[index], 0, sizeof(DDS_SqlFilterSymbol));
    return 0;
}

int32_t DDS_SqlFilterGenerator_setStringParameter(DDS_SqlFilterGenerator *self, uint32_t length, int32_t index,
                                                  const char *text)
{
    int32_t code = DDS_SqlFilterGenerator_assertParameter(self, index);
    if (code != 0) {
        return code;
    }
    int64_t offset = copyToPool(self, text, length);
    if (offset < 0) {
        return self->error;
    }
    DDS_SqlFilterSymbol *parameter = &self->parameters[index];
    parameter->kind = DDS_SQLFILTER_SYMBOL_PARAMETER | DDS_TK_STRING;
    parameter->form = DDS_SQLFILTER_FORM_POOL;
    parameter->value.offset = (uint32_t)offset;
    return 0;
}

int32_t DDS_SqlFilterGenerator_setParameter(DDS_SqlFilterGenerator *self, int32_t index,
                                            const DDS_SqlFilterLiteral *value)
{
    if (value->kind == DDS_SQLFILTER_LITERAL_STRING) {
        return DDS_SqlFilterGenerator_setStringParameter(self, value->length, index, value->text);
    }
    int32_t code = DDS_SqlFilterGenerator_assertParameter(self, index);
    if (code != 0) {
        return code;
    }
    DDS_SqlFilterSymbol *parameter = &self->parameters[index];
    parameter->kind = DDS_SQLFILTER_SYMBOL_PARAMETER | (uint32_t)value->kind;
    parameter->form = DDS_SQLFILTER_FORM_IMMEDIATE;
    switch (value->kind) {
    case DDS_SQLFILTER_LITERAL_LONG:
        parameter->value.integer = value->value.integer;
        break;
    case DDS_SQLFILTER_LITERAL_LONGLONG:
        parameter->value.longInteger = value->value.longInteger;
        break;
    case DDS_SQLFILTER_LITERAL_DOUBLE:
        parameter->value.real = value->value.real;
        break;
    case DDS_SQLFILTER_LITERAL_BOOLEAN:
        parameter->value.integer = value->value.boolean ? 1 : 0;
        break;
    default:
        break;
    }
    return 0;
}

/* ---- Nodes ---- */

int32_t DDS_SqlFilterGenerator_addComparison(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *left,
                                             DDS_SqlFilterSymbol *right, int32_t op, int release, int pattern)
{
    int32_t result = addComparisonNode(self, left, right, op, pattern);
    if (release) {
        releaseSymbol(self, left);
        if (right != left) {
            releaseSymbol(self, right);
        }
    }
    return result;
}

int32_t DDS_SqlFilterGenerator_addBetween(DDS_SqlFilterGenerator *self, DDS_SqlFilterSymbol *symbol,
                                          DDS_SqlFilterSymbol *range)
{
    int32_t result = -1;
    if (symbol == nullptr || range == nullptr || range->range == nullptr) {
        result = fail(self, DDS_SQLFILTER_ERROR_SYMBOL);
    } else {
        DDS_SqlFilterSymbol *high = range->range;
        int32_t low = addComparisonNode(self, symbol, range, DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL, 0);
        int32_t upper = low < 0 ? -1 : addComparisonNode(self, symbol, high, DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL, 0);
        if (low < 0 || upper < 0) {
            result = fail(self, DDS_SQLFILTER_ERROR_COMPARISON);
        } else {
            result = DDS_SqlFilterGenerator_addLogical(self, low, upper, DDS_SQLFILTER_NODE_AND);
        }
        releaseSymbol(self, high);
    }
    releaseSymbol(self, range);
    releaseSymbol(self, symbol);
    return result;
}

int32_t DDS_SqlFilterGenerator_addLogical(DDS_SqlFilterGenerator *self, int32_t left, int32_t right, int32_t type)
{
    if (!validNode(self, left) || !validNode(self, right)) {
        return fail(self, DDS_SQLFILTER_ERROR_NODE);
    }
    int32_t index = newNode(self);
    if (index < 0) {
        return fail(self, DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED);
    }
    DDS_SqlFilterNode *node = &self->nodes[index];
    node->type = type == DDS_SQLFILTER_NODE_OR ? DDS_SQLFILTER_NODE_OR : DDS_SQLFILTER_NODE_AND;
    node->leftChild = left;
    node->rightChild = right;
    self->codeSize += 24u;
    self->root = index;
    return index;
}

int32_t DDS_SqlFilterGenerator_negate(DDS_SqlFilterGenerator *self, int32_t node)
{
    if (!validNode(self, node)) {
        return fail(self, DDS_SQLFILTER_ERROR_NODE);
    }
    /* An explicit stack: deep NOT chains over long conditions must not exhaust the thread's stack. */
    int32_t pending[64];
    int32_t count = 0;
    pending[count++] = node;
    while (count > 0) {
        DDS_SqlFilterNode *current = &self->nodes[pending[--count]];
        if (current->type == DDS_SQLFILTER_NODE_COMPARISON) {
            current->op = complement(current->op);
            continue;
        }
        if (current->type != DDS_SQLFILTER_NODE_AND && current->type != DDS_SQLFILTER_NODE_OR) {
            return fail(self, DDS_SQLFILTER_ERROR_NODE);
        }
        current->type = current->type == DDS_SQLFILTER_NODE_AND ? DDS_SQLFILTER_NODE_OR : DDS_SQLFILTER_NODE_AND;
        if (count + 2 > 64) {
            /* Deeper trees negate their subtrees one after the other. */
            if (DDS_SqlFilterGenerator_negate(self, current->leftChild) < 0) {
                return -1;
            }
            pending[count++] = current->rightChild;
            continue;
        }
        if (!validNode(self, current->leftChild) || !validNode(self, current->rightChild)) {
            return fail(self, DDS_SQLFILTER_ERROR_NODE);
        }
        pending[count++] = current->leftChild;
        pending[count++] = current->rightChild;
    }
    return node;
}

static int32_t actionKindOf(void *, const DDS_SqlFilterSymbol *symbol)
{
    return symbol == nullptr ? -1 : (int32_t)(symbol->kind & KIND_MASK);
}

static DDS_SqlFilterSymbol *actionLookup(void *generator, const char *first, const char *last, int nullComparison)
{
    DDS_SqlFilterGenerator *self = static_cast<DDS_SqlFilterGenerator *>(generator);
    return self->qos.symbolLookup(first, last, self->userData, nullComparison);
}

static void actionRelease(void *generator, DDS_SqlFilterSymbol *symbol)
{
    releaseSymbol(static_cast<DDS_SqlFilterGenerator *>(generator), symbol);
}

#define SELF static_cast<DDS_SqlFilterGenerator *>(generator)
const DDS_SqlFilterParseActions DDS_SqlFilterGenerator_g_parseActions = {
    actionLookup,
    actionRelease,
    actionKindOf,
    [](void *generator, int32_t value) { return DDS_SqlFilterGenerator_makeInteger(SELF, value); },
    [](void *generator, int64_t value) { return DDS_SqlFilterGenerator_makeLongInteger(SELF, value); },
    [](void *generator, double value) { return DDS_SqlFilterGenerator_makeDouble(SELF, value); },
    [](void *generator, unsigned char value) { return DDS_SqlFilterGenerator_makeBoolean(SELF, value); },
    [](void *generator) { return DDS_SqlFilterGenerator_makeNull(SELF); },
    [](void *generator, const char *first, const char *last) {
        return DDS_SqlFilterGenerator_makeString(SELF, first, last);
    },
    [](void *generator, const char *digits) { return DDS_SqlFilterGenerator_makeHex(SELF, digits); },
    [](void *generator, int32_t number) { return DDS_SqlFilterGenerator_getParameter(SELF, number); },
    [](void *generator, DDS_SqlFilterSymbol *low, DDS_SqlFilterSymbol *high) {
        return DDS_SqlFilterGenerator_makeRange(SELF, low, high);
    },
    [](void *generator, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right, int32_t relop, int release,
       int pattern) { return DDS_SqlFilterGenerator_addComparison(SELF, left, right, relop, release, pattern); },
    [](void *generator, DDS_SqlFilterSymbol *symbol, DDS_SqlFilterSymbol *range) {
        return DDS_SqlFilterGenerator_addBetween(SELF, symbol, range);
    },
    [](void *generator, int32_t left, int32_t right, int32_t type) {
        return DDS_SqlFilterGenerator_addLogical(SELF, left, right, type);
    },
    [](void *generator, int32_t node) { return DDS_SqlFilterGenerator_negate(SELF, node); },
    [](void *generator, int32_t index, const DDS_SqlFilterLiteral *value) {
        return DDS_SqlFilterGenerator_setParameter(SELF, index, value);
    },
};
#undef SELF
