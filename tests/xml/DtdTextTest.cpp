#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "xml/Dtd.h"

namespace dtd_text_test {

/*
 * The document types are embedded from QosProfile.dtd and Types.dtd at build
 * time. Their joined text must stay the one the validation was built and
 * tested against, byte for byte: a change to a .dtd file shows here first.
 */

namespace {

std::string joined(const char *const *pieces, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

unsigned long crcOf(const std::string &text)
{
    return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size()));
}

struct EmbeddedDtd {
    const char *name;
    const char *const *pieces;
    int count;
    int declaredCount;
    size_t length;
    unsigned long crc;
};

TEST(DtdText, EachDocumentTypeIsEmbeddedUnchangedInWholePieces)
{
    const EmbeddedDtd dtds[] = {
        {"profile", QELXMLDtd_g_qosProfilePieces, QELXMLDtd_g_qosProfilePieceCount, QELXMLDtd_QOS_PROFILE_PIECE_COUNT,
         55056u, 0x1cd48309ul},
        {"types", QELXMLDtd_g_typesPieces, QELXMLDtd_g_typesPieceCount, QELXMLDtd_TYPES_PIECE_COUNT, 6939u,
         0x54150103ul},
    };
    for (const EmbeddedDtd &dtd : dtds) {
        SCOPED_TRACE(dtd.name);
        ASSERT_EQ(dtd.declaredCount, dtd.count);
        for (int i = 0; i + 1 < dtd.count; ++i) {
            EXPECT_EQ(1024u, std::string(dtd.pieces[i]).size()) << "piece " << i;
        }
        const std::string text = joined(dtd.pieces, dtd.count);
        EXPECT_EQ(dtd.length, text.size());
        EXPECT_EQ(dtd.crc, crcOf(text));
    }
}

/* The type definitions are written once: the profile document type ends with the whole types one. */
TEST(DtdText, TheProfileDocumentTypeEndsWithTheTypesDocumentType)
{
    const std::string profile = joined(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_g_qosProfilePieceCount);
    const std::string types = joined(QELXMLDtd_g_typesPieces, QELXMLDtd_g_typesPieceCount);
    ASSERT_GT(profile.size(), types.size());
    EXPECT_EQ(types, profile.substr(profile.size() - types.size()));
    EXPECT_EQ(0u, types.find("<!ELEMENT types "));
}

} // namespace

} // namespace dtd_text_test
