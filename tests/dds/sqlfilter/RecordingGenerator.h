#ifndef QEL_TESTS_DDS_SQLFILTER_RECORDINGGENERATOR_H
#define QEL_TESTS_DDS_SQLFILTER_RECORDINGGENERATOR_H

#include <cstdio>
#include <string>
#include <vector>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "support/ModuleLogCapture.h"

using SqlFilterLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/*
 * Stands in for the code generator: every operand and node becomes text, so
 * a test reads what the parser asked for. Fields are symbols that must be
 * released; "missing" fails the lookup, names starting with "s" are strings.
 */
struct DDS_SqlFilterSymbol {
    std::string text;
    int32_t kind;
    bool field;
};

class RecordingGenerator {
public:
    RecordingGenerator()
    {
        context_.actions = &actions();
        context_.generator = this;
    }
    ~RecordingGenerator()
    {
        for (DDS_SqlFilterSymbol *symbol : owned_) {
            delete symbol;
        }
    }
    const DDS_SqlFilterParseContext *context() const { return &context_; }

    int32_t parameterCount = 0;
    std::vector<std::string> nodes;
    std::vector<std::string> parameters;
    int32_t liveFields = 0;
    int32_t root = -1;

    std::string tree() const { return root < 0 ? std::string() : nodes[root]; }

private:
    static RecordingGenerator *self(void *generator) { return static_cast<RecordingGenerator *>(generator); }

    DDS_SqlFilterSymbol *literal(const std::string &text, int32_t kind)
    {
        owned_.push_back(new DDS_SqlFilterSymbol{text, kind, false});
        return owned_.back();
    }
    int32_t node(const std::string &text)
    {
        nodes.push_back(text);
        root = (int32_t)nodes.size() - 1;
        return root;
    }
    static std::string number(const char *format, double value)
    {
        char text[64];
        snprintf(text, sizeof(text), format, value);
        return text;
    }

    static const DDS_SqlFilterParseActions &actions()
    {
        static const DDS_SqlFilterParseActions table = {
            [](void *g, const char *first, const char *last, int nullComparison) -> DDS_SqlFilterSymbol * {
                std::string name(first, last);
                if (name == "missing") {
                    return nullptr;
                }
                ++self(g)->liveFields;
                return new DDS_SqlFilterSymbol{name + (nullComparison ? "?" : ""), name[0] == 's' ? 13 : 2, true};
            },
            [](void *g, DDS_SqlFilterSymbol *symbol) {
                --self(g)->liveFields;
                delete symbol;
            },
            [](void *, const DDS_SqlFilterSymbol *symbol) { return symbol->kind; },
            [](void *g, int32_t value) { return self(g)->literal("i" + std::to_string(value), 2); },
            [](void *g, int64_t value) { return self(g)->literal("ll" + std::to_string(value), 17); },
            [](void *g, double value) { return self(g)->literal(number("d%g", value), 6); },
            [](void *g, unsigned char value) { return self(g)->literal(value ? "TRUE" : "FALSE", 7); },
            [](void *g) { return self(g)->literal("NULL", 0); },
            [](void *g, const char *first, const char *last) {
                return self(g)->literal("'" + std::string(first, last) + "'", 13);
            },
            [](void *g, const char *digits) {
                std::string text;
                while (*digits != ')') {
                    text += *digits++;
                }
                return self(g)->literal("hex(" + text + ")", 1033);
            },
            [](void *g, int32_t number) -> DDS_SqlFilterSymbol * {
                if (number >= self(g)->parameterCount) {
                    return nullptr;
                }
                return self(g)->literal("%" + std::to_string(number), 2);
            },
            [](void *g, DDS_SqlFilterSymbol *low, DDS_SqlFilterSymbol *high) {
                return self(g)->literal(low->text + ".." + high->text, low->kind);
            },
            [](void *g, DDS_SqlFilterSymbol *left, DDS_SqlFilterSymbol *right, int32_t relop, int release,
               int pattern) {
                static const char *const names[] = {"?", "<>", "<=", "<", ">=", ">", "="};
                std::string text = "(" + left->text + (pattern ? " ~" : " ") + names[relop] + " " + right->text + ")";
                for (DDS_SqlFilterSymbol *symbol : {left, right}) {
                    if (release && symbol->field) {
                        --self(g)->liveFields;
                        delete symbol;
                    }
                }
                return self(g)->node(text);
            },
            [](void *g, DDS_SqlFilterSymbol *symbol, DDS_SqlFilterSymbol *range) {
                std::string text = "(" + symbol->text + " in " + range->text + ")";
                --self(g)->liveFields;
                delete symbol;
                return self(g)->node(text);
            },
            [](void *g, int32_t left, int32_t right, int32_t type) {
                RecordingGenerator *r = self(g);
                return r->node("(" + r->nodes[left] + (type == DDS_SQLFILTER_LOGICAL_AND ? " AND " : " OR ") +
                               r->nodes[right] + ")");
            },
            [](void *g, int32_t node) {
                RecordingGenerator *r = self(g);
                r->nodes[node] = "!" + r->nodes[node];
                r->root = node;
                return node;
            },
            [](void *g, int32_t index, const DDS_SqlFilterLiteral *value) -> int32_t {
                RecordingGenerator *r = self(g);
                std::string text;
                switch (value->kind) {
                case DDS_SQLFILTER_LITERAL_LONG:
                    text = "long " + std::to_string(value->value.integer);
                    break;
                case DDS_SQLFILTER_LITERAL_LONGLONG:
                    text = "longlong " + std::to_string(value->value.longInteger);
                    break;
                case DDS_SQLFILTER_LITERAL_DOUBLE:
                    text = number("double %g", value->value.real);
                    break;
                case DDS_SQLFILTER_LITERAL_BOOLEAN:
                    text = "boolean " + std::to_string(value->value.boolean);
                    break;
                case DDS_SQLFILTER_LITERAL_NULL:
                    text = "null";
                    break;
                case DDS_SQLFILTER_LITERAL_STRING:
                    text = "string " + std::string(value->text, value->length);
                    break;
                }
                if ((int32_t)r->parameters.size() <= index) {
                    r->parameters.resize(index + 1);
                }
                r->parameters[index] = text;
                return 0;
            },
        };
        return table;
    }

    DDS_SqlFilterParseContext context_;
    std::vector<DDS_SqlFilterSymbol *> owned_;
};

#endif
