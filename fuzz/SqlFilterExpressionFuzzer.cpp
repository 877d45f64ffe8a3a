/*
 * The SQL filter language: the scanner and the parser on an expression, or
 * the parameter scan on a list of parameters. An even first byte makes the
 * rest one expression (NUL bytes included); an odd one cuts the rest at NUL
 * bytes into parameters. A stand-in generator records nothing but checks
 * that every looked-up field is handed back and every text span is sound.
 */

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "dds/sqlfilter/SqlFilterParametersI.h"

struct DDS_SqlFilterSymbol {
    int32_t kind;
    bool field;
};

namespace {

const size_t MAX_PARAMETERS = 16;

struct StandIn {
    std::vector<DDS_SqlFilterSymbol *> literals;
    int32_t liveFields = 0;
    int32_t nodes = 0;
};

StandIn *standIn(void *generator)
{
    return static_cast<StandIn *>(generator);
}

DDS_SqlFilterSymbol *literal(void *generator, int32_t kind)
{
    standIn(generator)->literals.push_back(new DDS_SqlFilterSymbol{kind, false});
    return standIn(generator)->literals.back();
}

void releaseField(void *generator, DDS_SqlFilterSymbol *symbol)
{
    if (symbol != nullptr && symbol->field) {
        --standIn(generator)->liveFields;
        delete symbol;
    }
}

void checkSpan(const char *first, const char *last)
{
    if (first == nullptr || last == nullptr || last < first) {
        __builtin_trap();
    }
    /* Touch every byte: the sanitizer catches a span outside the scanner's copy. */
    volatile char sink = 0;
    for (const char *c = first; c < last; ++c) {
        sink = static_cast<char>(sink ^ *c);
    }
}

const DDS_SqlFilterParseActions ACTIONS = {
    [](void *g, const char *first, const char *last, int) -> DDS_SqlFilterSymbol * {
        checkSpan(first, last);
        if (last - first == 1 && *first == 'Z') {
            return nullptr; /* a failing lookup */
        }
        ++standIn(g)->liveFields;
        return new DDS_SqlFilterSymbol{*first == 's' ? 13 : 2, true};
    },
    releaseField,
    [](void *, const DDS_SqlFilterSymbol *symbol) { return symbol->kind; },
    [](void *g, int32_t) { return literal(g, 2); },
    [](void *g, int64_t) { return literal(g, 17); },
    [](void *g, double) { return literal(g, 6); },
    [](void *g, unsigned char) { return literal(g, 7); },
    [](void *g) { return literal(g, 0); },
    [](void *g, const char *first, const char *last) {
        checkSpan(first, last);
        return literal(g, 13);
    },
    [](void *g, const char *digits) {
        while (*digits != ')' && *digits != '\0') {
            ++digits;
        }
        return literal(g, 1033);
    },
    [](void *g, int32_t number) { return number < 3 ? literal(g, 2) : nullptr; },
    [](void *g, DDS_SqlFilterSymbol *low, DDS_SqlFilterSymbol *high) {
        return low != nullptr && high != nullptr ? literal(g, low->kind) : nullptr;
    },
    [](void *g, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right, int32_t relop, int, int) -> int32_t {
        releaseField(g, left);
        releaseField(g, right);
        if (relop < 1 || relop > 6) {
            __builtin_trap();
        }
        return standIn(g)->nodes++;
    },
    [](void *g, DDS_SqlFilterSymbol *symbol, DDS_SqlFilterSymbol *) -> int32_t {
        releaseField(g, symbol);
        return standIn(g)->nodes++;
    },
    [](void *g, int32_t left, int32_t right, int32_t) -> int32_t {
        if (left < 0 || right < 0 || left >= standIn(g)->nodes || right >= standIn(g)->nodes) {
            __builtin_trap();
        }
        return standIn(g)->nodes++;
    },
    [](void *g, int32_t node) -> int32_t { return node < standIn(g)->nodes ? node : -1; },
    [](void *, int32_t, const DDS_SqlFilterLiteral *value) -> int32_t {
        if (value->kind == DDS_SQLFILTER_LITERAL_STRING) {
            checkSpan(value->text, value->text + value->length);
        }
        return 0;
    },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    StandIn generator;
    DDS_SqlFilterParseContext context = {&ACTIONS, &generator};
    if ((data[0] & 1) == 0) {
        DDS_SqlFilterGrammar_parse(&context, reinterpret_cast<const char *>(data + 1), size - 1);
    } else {
        std::vector<std::string> pieces = FuzzSupport_split(data + 1, size - 1, '\0', MAX_PARAMETERS);
        std::vector<const char *> values;
        for (const std::string &piece : pieces) {
            values.push_back(piece.c_str());
        }
        int32_t failed = -1;
        DDS_SqlFilterParameters_scan(&context, static_cast<int32_t>(values.size()), values.data(), &failed);
    }
    if (generator.liveFields != 0) {
        __builtin_trap();
    }
    for (DDS_SqlFilterSymbol *symbol : generator.literals) {
        delete symbol;
    }
    return 0;
}
