#include "ParserHarness.h"

#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

/*
 * A bounded, repeatable run of mutated documents through the DDS XML parser:
 * whatever the bytes, a parse either builds a tree or fails, and the
 * sanitizers of the test build see no fault either way.
 */
const char *const SEEDS[] = {
    "<dds version=\"6.0.0\">\n"
    "  <qos_library name=\"lib\">\n"
    "    <qos_profile name=\"base\" is_default_qos=\"true\">\n"
    "      <datawriter_qos topic_filter=\"Sq*\"><history><depth>$(QEL_SMOKE_DEPTH)</depth></history></datawriter_qos>\n"
    "    </qos_profile>\n"
    "    <qos_profile name=\"derived\" base_name=\"lib::base\"/>\n"
    "  </qos_library>\n"
    "</dds>\n",
    "<dds>\n<?qel-linenumber 40?>\n"
    "  <domain_library name=\"D\"><domain name=\"d\" domain_id=\"3\">\n"
    "    <register_type name=\"T\" type_ref=\"s\"/><topic name=\"t\" register_type_ref=\"T\"/>\n"
    "  </domain></domain_library>\n"
    "  <domain_participant_library name=\"P\"><domain_participant name=\"p\" domain_ref=\"D::d\">\n"
    "    <publisher name=\"pub\"><data_writer name=\"w\" topic_ref=\"t\"/></publisher>\n"
    "    <subscriber name=\"sub\"><data_reader name=\"r\" topic_ref=\"t\"><filter name=\"f\" kind=\"builtin.sql\">"
    "<expression>x &gt; 1</expression></filter></data_reader></subscriber>\n"
    "  </domain_participant></domain_participant_library>\n"
    "</dds>\n",
    ("<dds><qos_library name=\"a&amp;b\"><qos_profile name=\"p\"><participant_qos/>"
     "<topic_qos name=\"t\"/></qos_profile></qos_library><qos_library name=\"a&amp;b\"/></dds>"),
};

/* Fragments that steer mutations towards the parser's harder paths. */
const char *const TOKENS[] = {
    "<",  ">",     "&",         "&amp;",  "\"",         "$(",     "$(QEL_SMOKE_LOOP)", ")", "<![CDATA[",
    "]]>", "<!--", "-->",       "<?qel-linenumber -5?>",  "<?qel-linenumber END-OF-XML-FRAGMENT?>",
    "<!DOCTYPE dds [<!ENTITY e 'x'>]>", "&e;", "name=\"\"", " base_name=\"::\"", "::", "</dds>", "<dds>",
    "<qos_library name=\"lib\">",        "<include file=\"missing.xml\"/>", "\xff", "\0",
};

struct Random {
    uint64_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)state;
    }
    size_t below(size_t bound) { return bound == 0 ? 0 : next() % bound; }
};

std::string mutate(std::string text, Random *random)
{
    int steps = 1 + (int)random->below(3);
    for (int i = 0; i < steps; ++i) {
        size_t at = random->below(text.size() + 1);
        switch (random->below(5)) {
        case 0: /* flip a byte */
            if (!text.empty()) {
                text[random->below(text.size())] ^= (char)(1u << random->below(8));
            }
            break;
        case 1: /* drop a run */
            text.erase(at, random->below(16));
            break;
        case 2: { /* insert a token; a NUL ends the document there */
            const char *token = TOKENS[random->below(sizeof(TOKENS) / sizeof(TOKENS[0]))];
            text.insert(at, token[0] == '\0' ? std::string(1, '\0') : std::string(token));
            break;
        }
        case 3: { /* repeat a slice */
            size_t length = random->below(64);
            text.insert(at, text.substr(random->below(text.size() + 1), length));
            break;
        }
        default: /* cut the tail */
            text.resize(at);
            break;
        }
    }
    return text;
}

using ParserMutationSmoke = ParserHarness;

TEST_F(ParserMutationSmoke, MutatedDocumentsParseOrFailCleanly)
{
    setenv("QEL_SMOKE_DEPTH", "7", 1);
    setenv("QEL_SMOKE_LOOP", "$(QEL_SMOKE_LOOP)7", 1);
    /* The run starts from documents the parser accepts. */
    for (const char *seed : SEEDS) {
        log_.clear();
        const char *pieces[] = {seed};
        DDS_XMLObject *tree = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        ASSERT_NE(nullptr, tree) << seed << LogCapture::text();
        DDS_XMLParser_freeDOM(parser_, tree);
    }
    /* A longer hunt can be asked for by hand; the default run stays short and fixed. */
    const char *rounds = getenv("QEL_SMOKE_ROUNDS");
    const char *seed = getenv("QEL_SMOKE_SEED");
    const int roundCount = rounds != nullptr ? atoi(rounds) : 600;
    Random random = {seed != nullptr ? strtoull(seed, nullptr, 0) | 1u : 0x9E3779B97F4A7C15ull};
    int built = 0;
    for (int round = 0; round < roundCount; ++round) {
        std::string document = mutate(SEEDS[round % (sizeof(SEEDS) / sizeof(SEEDS[0]))], &random);
        log_.clear();
        const char *pieces[] = {document.c_str()};
        DDS_XMLObject *tree = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, nullptr);
        if (tree != nullptr) {
            ++built;
            DDS_XMLParser_freeDOM(parser_, tree);
        }
    }
    unsetenv("QEL_SMOKE_DEPTH");
    unsetenv("QEL_SMOKE_LOOP");
    /* Some mutations leave a valid document: the run reaches past the validation. */
    EXPECT_GT(built, 0);
}

}  // namespace
