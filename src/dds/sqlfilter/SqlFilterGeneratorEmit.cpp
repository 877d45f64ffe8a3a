#include <string.h>

#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterGeneratorI.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * Writing the program: the condition tree becomes short-circuit branches to
 * numbered labels, resolved into forward distances once the code is written.
 * The block was sized beforehand, so nothing moves while words are written;
 * every write is still bounded by the block.
 */
int32_t DDS_SqlFilterGenerator_complement(int32_t op);

namespace {

const uint32_t BRANCH_TARGET_MASK = 0x01FFFFFFu;

struct Emitter {
    DDS_SqlFilterGenerator *self;
    unsigned char *block;
    uint32_t blockSize;
    uint32_t code;  /* byte offset of the code */
    uint32_t paths; /* byte offset of the path area */
    bool overflow;
};

uint32_t codeOffset(const Emitter &e, uint32_t word)
{
    return e.code + word * 4u;
}

void putWord(Emitter &e, uint32_t value)
{
    uint32_t at = codeOffset(e, e.self->codeCursor);
    if (at + 4u > e.paths || at + 4u > e.blockSize) {
        e.overflow = true;
        return;
    }
    memcpy(e.block + at, &value, 4);
    e.self->codeCursor++;
}

bool defineLabel(Emitter &e, int32_t label)
{
    DDS_SqlFilterGenerator *self = e.self;
    if (label >= self->labelCapacity) {
        int64_t capacity = (int64_t)self->labelCapacity + self->qos.labelGrowth + 1;
        if (label >= capacity) {
            capacity += label;
        }
        if (capacity > 0x7FFFFFF || QELOsapiHeap_reallocateArray(&self->labels, capacity, uint32_t) == nullptr) {
            if (self->error == 0) {
                self->error = DDS_SQLFILTER_ERROR_LABEL_EXHAUSTED;
            }
            return false;
        }
        self->labelCapacity = (int32_t)capacity;
    }
    self->labels[label] = self->codeCursor;
    return true;
}

int32_t takeLabel(Emitter &e)
{
    int32_t label = e.self->nextLabel++;
    return label;
}

void putBranch(Emitter &e, uint32_t opClass, int32_t condition, int32_t label)
{
    putWord(e, (opClass << 28) | (((uint32_t)condition & 7u) << 25) | ((uint32_t)label & BRANCH_TARGET_MASK));
}

void putPath(Emitter &e, const DDS_SqlFilterSymbol &operand)
{
    DDS_SqlFilterGenerator *self = e.self;
    uint32_t size = DDS_SqlFilterPath_size(operand.stepCount);
    uint32_t at = e.paths + self->pathCursor;
    if ((uint64_t)at + size > e.blockSize) {
        e.overflow = true;
        return;
    }
    DDS_SqlFilterPath *path = reinterpret_cast<DDS_SqlFilterPath *>(e.block + at);
    path->count = operand.stepCount;
    memcpy(path->steps, &self->pathStore[operand.value.offset],
           sizeof(DDS_SqlFilterPathStep) * ((size_t)operand.stepCount + 1u));
    putWord(e, self->pathCursor);
    self->pathCursor += size;
}

void putOperand(Emitter &e, const DDS_SqlFilterSymbol &operand)
{
    uint32_t kind = operand.kind & DDS_SQLFILTER_SYMBOL_KIND_MASK;
    switch (operand.form) {
    case DDS_SQLFILTER_FORM_IMMEDIATE:
        if (kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE) {
            if (codeOffset(e, e.self->codeCursor) % 8u != 0) {
                putWord(e, 0);
            }
            uint32_t words[2];
            memcpy(words, &operand.value.real, 8);
            putWord(e, words[0]);
            putWord(e, words[1]);
        } else if (kind == DDS_TK_LONGLONG || kind == DDS_TK_ULONGLONG) {
            uint64_t value = (uint64_t)operand.value.longInteger;
            putWord(e, (uint32_t)value);
            putWord(e, (uint32_t)(value >> 32));
        } else {
            putWord(e, (uint32_t)operand.value.integer);
        }
        return;
    case DDS_SQLFILTER_FORM_POOL:
        putWord(e, e.self->program->pool + operand.value.offset);
        break;
    case DDS_SQLFILTER_FORM_PATH:
        putPath(e, operand);
        break;
    default:
        putWord(e, operand.value.offset);
        break;
    }
    if (kind == DDS_SQLFILTER_KIND_OCTET_BLOCK) {
        putWord(e, operand.length);
    }
}

bool isComparison(const DDS_SqlFilterGenerator *self, int32_t node)
{
    return self->nodes[node].type == DDS_SQLFILTER_NODE_COMPARISON;
}

bool writeNode(Emitter &e, int32_t index, int32_t falseLabel, int32_t trueLabel, int depth)
{
    DDS_SqlFilterGenerator *self = e.self;
    if (depth > 10000 || index < 0 || index >= self->nodeCount) {
        return false;
    }
    int32_t next = takeLabel(e);
    const DDS_SqlFilterNode &node = self->nodes[index];
    if (node.type == DDS_SQLFILTER_NODE_COMPARISON) {
        putWord(e, node.instruction);
        putOperand(e, node.left);
        putOperand(e, node.right);
        return true;
    }
    int32_t left = node.leftChild;
    int32_t right = node.rightChild;
    if (node.type == DDS_SQLFILTER_NODE_OR) {
        if (!writeNode(e, left, next, trueLabel, depth + 1)) {
            return false;
        }
        if (isComparison(self, left)) {
            putBranch(e, DDS_SQLFILTER_OP_BRANCH, self->nodes[left].op, trueLabel);
        }
        if (!defineLabel(e, next) || !writeNode(e, right, falseLabel, trueLabel, depth + 1)) {
            return false;
        }
        if (isComparison(self, right)) {
            putBranch(e, DDS_SQLFILTER_OP_BRANCH, self->nodes[right].op, trueLabel);
            putBranch(e, DDS_SQLFILTER_OP_BRANCH, 0, falseLabel);
        }
        return true;
    }
    if (!writeNode(e, left, falseLabel, next, depth + 1)) {
        return false;
    }
    if (isComparison(self, left)) {
        putBranch(e, DDS_SQLFILTER_OP_BRANCH_NO_VALUE, DDS_SqlFilterGenerator_complement(self->nodes[left].op),
                  falseLabel);
    }
    if (!defineLabel(e, next) || !writeNode(e, right, falseLabel, trueLabel, depth + 1)) {
        return false;
    }
    if (isComparison(self, right)) {
        putBranch(e, DDS_SQLFILTER_OP_BRANCH_NO_VALUE, DDS_SqlFilterGenerator_complement(self->nodes[right].op),
                  falseLabel);
        putBranch(e, DDS_SQLFILTER_OP_BRANCH, 0, trueLabel);
    }
    return true;
}

uint32_t readWord(const Emitter &e, uint32_t word)
{
    uint32_t value = 0;
    memcpy(&value, e.block + codeOffset(e, word), 4);
    return value;
}

/* Branch label numbers to forward distances in words. */
bool resolveLabels(Emitter &e)
{
    DDS_SqlFilterGenerator *self = e.self;
    uint32_t end = self->labels[0];
    uint32_t word = 0;
    while (word < end) {
        uint32_t instruction = readWord(e, word);
        uint32_t opClass = instruction >> 28;
        if (opClass == DDS_SQLFILTER_OP_RETURN) {
            ++word;
        } else if (opClass == DDS_SQLFILTER_OP_BRANCH || opClass == DDS_SQLFILTER_OP_BRANCH_NO_VALUE) {
            uint32_t label = instruction & BRANCH_TARGET_MASK;
            if ((int64_t)label >= self->nextLabel || self->labels[label] < word) {
                break;
            }
            uint32_t distance = self->labels[label] - word;
            uint32_t resolved = (instruction & ~BRANCH_TARGET_MASK) | (distance & BRANCH_TARGET_MASK);
            memcpy(e.block + codeOffset(e, word), &resolved, 4);
            ++word;
        } else if (opClass == DDS_SQLFILTER_OP_COMPARE || opClass == DDS_SQLFILTER_OP_PATTERN) {
            uint32_t leftKind = (instruction >> 17) & 0x7FFu;
            uint32_t rightKind = (instruction >> 6) & 0x7FFu;
            uint32_t leftForm = (instruction >> 3) & 7u;
            uint32_t rightForm = instruction & 7u;
            ++word;
            word += DDS_SqlFilterGenerator_operandWords(leftKind, leftForm, (e.code / 4u) + word);
            word += DDS_SqlFilterGenerator_operandWords(rightKind, rightForm, (e.code / 4u) + word);
        } else {
            break;
        }
    }
    if (word != end) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_SqlFilterGenerator_resolve_labels",
                      DDS_SQLFILTER_COMPILE_LOG_ILLEGAL_OPERATION);
        if (self->error == 0) {
            self->error = DDS_SQLFILTER_ERROR_EXPRESSION;
        }
        return false;
    }
    return true;
}

} // namespace

uint32_t DDS_SqlFilterGenerator_operandWords(uint32_t kind, uint32_t form, uint32_t wordPosition)
{
    if (form == DDS_SQLFILTER_FORM_IMMEDIATE) {
        if (kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE) {
            return wordPosition % 2u != 0 ? 3u : 2u;
        }
        if (kind == DDS_TK_LONGLONG || kind == DDS_TK_ULONGLONG) {
            return 2u;
        }
        return 1u;
    }
    if ((form == DDS_SQLFILTER_FORM_POOL || form == DDS_SQLFILTER_FORM_PATH) &&
        kind == DDS_SQLFILTER_KIND_OCTET_BLOCK) {
        return 2u;
    }
    return 1u;
}

DDS_SqlFilterProgram *DDS_SqlFilterGenerator_generate(DDS_SqlFilterGenerator *self)
{
    if (self == nullptr || self->program == nullptr) {
        return nullptr;
    }
    self->codeSize += 16u;
    DDS_SqlFilterProgram *program = self->program;
    uint64_t code = ((uint64_t)program->pool + self->poolUsed + 3u) & ~(uint64_t)3u;
    /* Path records hold label-table addresses: the area starts on an 8-byte boundary. */
    uint64_t paths = (code + self->codeSize + 7u) & ~(uint64_t)7u;
    uint64_t needed = paths + self->pathSize + 16u;
    if (needed > 0x7FFFFFFFu) {
        self->error = self->error == 0 ? DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED : self->error;
        return nullptr;
    }
    if (program->blockSize < needed) {
        unsigned char *block = reinterpret_cast<unsigned char *>(program);
        if (QELOsapiHeap_reallocateBufferAligned(&block, needed + 8u, 8) == nullptr) {
            self->error = self->error == 0 ? DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED : self->error;
            return nullptr;
        }
        program = reinterpret_cast<DDS_SqlFilterProgram *>(block);
        program->blockSize = (uint32_t)needed + 8u;
        self->program = program;
    }
    program->code = (uint32_t)code;
    program->paths = (uint32_t)paths;
    Emitter e = {self, reinterpret_cast<unsigned char *>(program), program->blockSize, (uint32_t)code, (uint32_t)paths,
                 false};
    self->codeCursor = 0;
    self->pathCursor = 0;
    bool ok = true;
    if (self->root < 0) {
        putWord(e, (DDS_SQLFILTER_OP_RETURN << 28) | 1u);
        self->labels[0] = self->codeCursor;
        return e.overflow ? nullptr : program;
    }
    if (isComparison(self, self->root)) {
        ok = writeNode(e, self->root, 0, 1, 0);
        putBranch(e, DDS_SQLFILTER_OP_BRANCH, self->nodes[self->root].op, 1);
    } else {
        ok = writeNode(e, self->root, 0, 1, 0);
    }
    ok = ok && defineLabel(e, 0);
    putWord(e, DDS_SQLFILTER_OP_RETURN << 28);
    ok = ok && defineLabel(e, 1);
    putWord(e, (DDS_SQLFILTER_OP_RETURN << 28) | 1u);
    if (!ok || e.overflow) {
        if (self->error == 0) {
            self->error = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
        }
        return nullptr;
    }
    if (!resolveLabels(e)) {
        return nullptr;
    }
    return program;
}
