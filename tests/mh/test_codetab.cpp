// Code tables: the decode tables against a linear search over the writing
// tables, and the writing tables against each other.
#include "mh/codetab.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// The entry a decode table must hold for a 13-bit window, found by trying
// every code word of the colour in turn.
unsigned searchentry(unsigned w, int colour) {
    // A window matches when its top len bits equal the code word, which sits left-aligned in 16
    // bits. White run 2 is 0111, so the 512 windows with w >> 9 == 7 all yield (4 << 12) | 2 =
    // 0x4002: length in the top four bits, run in the low twelve.
    auto prefixes = [w](codeent c) {
        return (w >> (13 - c.len)) == (unsigned(c.code) >> (16 - c.len));
    };
    for (unsigned r = 0; r < 64; r++)
        if (prefixes(termcodes[r][colour])) return (unsigned(termcodes[r][colour].len) << 12) | r;
    for (unsigned r = 0; r < 40; r++)
        if (prefixes(makeupcodes[r][colour]))
            return (unsigned(makeupcodes[r][colour].len) << 12) | (64 * (r + 1));
    // The three marker values lie above 2560, the longest make-up run, so they can't be mistaken
    // for a run. The window's top twelve bits decide: 000000000001 gives 4094, all zeros 4093,
    // anything else that matched no code 4095.
    if (w >> 1 == 1) return (12u << 12) | 4094;
    if (w >> 1 == 0) return (12u << 12) | 4093;
    return (12u << 12) | 4095;
}

} // namespace

TEST(CodeTables, DecodeTablesMatchPrefixSearch) {
    for (int colour = 0; colour < 2; colour++) {
        const uint16_t *t = colour ? blackrundec : whiterundec;
        for (unsigned w = 0; w < 8192; w++)
            ASSERT_EQ(t[w], searchentry(w, colour)) << "colour " << colour << " window " << w;
    }
}

TEST(CodeTables, CodeWordsArePrefixFreeAndWellFormed) {
    for (int colour = 0; colour < 2; colour++) {
        std::vector<codeent> all;
        for (auto &row : termcodes)
            all.push_back(row[colour]);
        for (auto &row : makeupcodes)
            all.push_back(row[colour]);
        // The EOL code joins each colour's list, so no run code may be a prefix of it either.
        all.push_back(eolcode);
        for (size_t i = 0; i < all.size(); i++) {
            const codeent a = all[i];
            ASSERT_GE(a.len, 2);
            ASSERT_LE(a.len, 13);
            ASSERT_EQ(a.code & (0xFFFFu >> a.len), 0u) << "bits below the code word";
            for (size_t j = 0; j < all.size(); j++) {
                const codeent b = all[j];
                // A shorter b is skipped because that pair is tested when the two swap places;
                // equal lengths are compared, which catches duplicates.
                if (i == j || b.len < a.len) continue;
                EXPECT_NE(unsigned(b.code) >> (16 - a.len), unsigned(a.code) >> (16 - a.len))
                    << "code " << i << " prefixes code " << j << " (colour " << colour << ")";
            }
        }
    }
}

TEST(CodeTables, ExtendedMakeupCodesSharedByBothColours) {
    // Index r stands for run 64 * (r + 1), so sharing starts at 1792.
    for (int r = 27; r < 40; r++) {
        EXPECT_EQ(makeupcodes[r][0].len, makeupcodes[r][1].len);
        EXPECT_EQ(makeupcodes[r][0].code, makeupcodes[r][1].code);
    }
    for (int r = 0; r < 27; r++)
        EXPECT_NE(makeupcodes[r][0].code, makeupcodes[r][1].code);
}
