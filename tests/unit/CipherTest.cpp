/*
 * Tests the digest and cipher functions, first against known answers read from a vectors file,
 * then for properties of the stream. Splitting the input over many ApplyCipher calls, zero-length
 * calls and AdvanceCipher must all give the same keystream as one call over the whole. Each
 * context must be derived with InitCipher before use; a never-derived or wiped context refuses
 * work, and a moved context carries on where its source stopped.
 */
#include "crypto/Cipher.h"

#include "TestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace corvane {
namespace {

// One line of the vectors file; what a, b and c hold depends on kind, and the text, phrase, plain
// and cipher fields are hex-encoded.
struct Vector {
    std::string kind, a, b, c; // digest: algo, text, digest; cipher: phrase, plain, cipher
};

// Known answers from tests/data/cipher/make-vectors.sh (hashlib and openssl enc).
std::vector<Vector> LoadVectors() {
    // A missing or unreadable file gives an empty list, which the count checks in the tests turn
    // into a failure.
    std::ifstream in(std::string(CORVANE_TEST_DATA) + "/cipher/vectors.txt");
    std::vector<Vector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits on single spaces; two spaces in a row give an empty field, and any line that does
        // not yield exactly four fields is skipped.
        for (std::size_t space; (space = line.find(' ', start)) != std::string::npos; start = space + 1) {
            fields.push_back(line.substr(start, space - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() == 4) {
            vectors.push_back({fields[0], fields[1], fields[2], fields[3]});
        }
    }
    return vectors;
}

TEST(Digests, MatchIndependentKnownAnswers) {
    int checked = 0;
    for (const Vector& v : LoadVectors()) {
        if (v.kind != "digest") {
            continue;
        }
        const std::string text = test::HexToBytes(v.b);
        bool ok = false;
        // Any algorithm name other than sha512 and sha256 is taken as md5.
        std::string got = v.a == "sha512"   ? Sha512Hex(text, &ok)
                          : v.a == "sha256" ? Sha256Hex(text, &ok)
                                            : Md5Hex(text, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, v.c) << v.a << " of hex '" << v.b << "'";
        ++checked;
    }
    // A fixed count, so a truncated file or a misspelled kind cannot pass by checking fewer
    // vectors.
    ASSERT_EQ(checked, 15) << "vectors.txt is incomplete";
}

TEST(Cipher, MatchesOpensslEncForEveryPassPhrase) {
    int checked = 0;
    for (const Vector& v : LoadVectors()) {
        if (v.kind != "cipher") {
            continue;
        }
        const std::string phrase = test::HexToBytes(v.a);
        std::string data = test::HexToBytes(v.b);
        CipherContext context;
        ASSERT_TRUE(InitCipher(context, phrase));
        // Ciphers in place: input and output may be the same buffer.
        ASSERT_TRUE(ApplyCipher(context, data.data(), data.data(), data.size()));
        EXPECT_EQ(data, test::HexToBytes(v.c)) << "pass phrase hex '" << v.a << "'";

        // A second context from the same phrase gives the plain text back.
        CipherContext again;
        ASSERT_TRUE(InitCipher(again, phrase));
        ASSERT_TRUE(ApplyCipher(again, data.data(), data.data(), data.size()));
        EXPECT_EQ(data, test::HexToBytes(v.b));
        ++checked;
    }
    ASSERT_EQ(checked, 3) << "vectors.txt is incomplete";
}

// i * 131 alone repeats every 256 bytes; adding i / 251 shifts the pattern by one every 251 bytes,
// so the sequence does not repeat at that period.
std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<unsigned char>((i * 131 + i / 251) & 0xff);
    }
    return data;
}

TEST(Cipher, AnySplitGivesTheSameStream) {
    // 3 MiB plus 77 bytes, so no piece size below divides the length and each run ends with a
    // short piece.
    const std::vector<unsigned char> plain = Pattern(3 * 1048576 + 77);
    std::vector<unsigned char> whole = plain;
    CipherContext reference;
    ASSERT_TRUE(InitCipher(reference, "split"));
    ASSERT_TRUE(ApplyCipher(reference, whole.data(), whole.data(), whole.size()));

    // Sizes just below, at and just above 16 bytes, and a whole MiB; each must reproduce the
    // one-call stream.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{1048576}}) {
        // Bytes for piece 1 take long; the first 64 KiB show the same property.
        const std::size_t length = piece == 1 ? 65536 : plain.size();
        std::vector<unsigned char> out(length);
        CipherContext context;
        ASSERT_TRUE(InitCipher(context, "split"));
        for (std::size_t at = 0; at < length; at += piece) {
            // The last call takes the remainder: pieces of 16 over 3145805 bytes end with a
            // 13-byte piece.
            const std::size_t n = std::min(piece, length - at);
            ASSERT_TRUE(ApplyCipher(context, plain.data() + at, out.data() + at, n));
        }
        // Only the first length bytes of whole are compared, the 64 KiB prefix when pieces are of
        // one byte.
        EXPECT_TRUE(std::equal(out.begin(), out.end(), whole.begin())) << "pieces of " << piece;
    }
}

TEST(Cipher, MixedSplitsAndZeroLengthCallsKeepTheStream) {
    const std::vector<unsigned char> plain = Pattern(4096);
    std::vector<unsigned char> whole = plain;
    CipherContext reference;
    ASSERT_TRUE(InitCipher(reference, "mixed"));
    ASSERT_TRUE(ApplyCipher(reference, whole.data(), whole.data(), whole.size()));

    std::vector<unsigned char> out = plain;
    CipherContext context;
    ASSERT_TRUE(InitCipher(context, "mixed"));
    std::size_t at = 0;
    // These sizes sum to 2069, mixing small, zero and large lengths; zero-length calls must leave
    // the stream position where it was.
    for (std::size_t n : {10, 6, 0, 33, 1, 2000, 0, 16, 3}) {
        ASSERT_TRUE(ApplyCipher(context, out.data() + at, out.data() + at, n));
        at += n;
    }
    // The final call covers the remaining 4096 - 2069 = 2027 bytes.
    ASSERT_TRUE(ApplyCipher(context, out.data() + at, out.data() + at, out.size() - at));
    EXPECT_EQ(out, whole);
}

TEST(Cipher, AdvanceSkipsExactlyLikeApplying) {
    const std::vector<unsigned char> plain = Pattern(200000);
    std::vector<unsigned char> whole = plain;
    CipherContext reference;
    ASSERT_TRUE(InitCipher(reference, "skip"));
    ASSERT_TRUE(ApplyCipher(reference, whole.data(), whole.data(), whole.size()));

    CipherContext context;
    ASSERT_TRUE(InitCipher(context, "skip"));
    const std::size_t skipped = 100003; // across several scratch buffers and a partial block
    // AdvanceCipher moves the position without output, so ciphering the rest must match bytes
    // 100003 onward of the one-call result.
    ASSERT_TRUE(AdvanceCipher(context, skipped));
    std::vector<unsigned char> rest(plain.begin() + skipped, plain.end());
    ASSERT_TRUE(ApplyCipher(context, rest.data(), rest.data(), rest.size()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + skipped));
}

TEST(Cipher, DerivationUsesLowerCaseHexAsKeyBytes) {
    // The same key material taken from the upper-case digest gives another
    // stream: the case of the digits is part of the scheme.
    unsigned char a[32] = {}, b[32] = {};
    CipherContext lower, other;
    ASSERT_TRUE(InitCipher(lower, "Case"));
    ASSERT_TRUE(InitCipher(other, "case"));
    ASSERT_TRUE(ApplyCipher(lower, a, a, sizeof a));
    ASSERT_TRUE(ApplyCipher(other, b, b, sizeof b));
    // Ciphering zero bytes yields the keystream itself, so comparing a and b compares the two
    // streams directly.
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

TEST(Cipher, WipedContextRefusesWork) {
    CipherContext context;
    unsigned char byte = 0;
    // A default-constructed context has no derived key, so ApplyCipher fails before any
    // InitCipher.
    EXPECT_FALSE(ApplyCipher(context, &byte, &byte, 1));
    ASSERT_TRUE(InitCipher(context, "x"));
    EXPECT_TRUE(context.IsDerived());
    WipeCipher(context);
    // WipeCipher returns the context to the underived state, and work fails again as before
    // InitCipher.
    EXPECT_FALSE(context.IsDerived());
    EXPECT_FALSE(ApplyCipher(context, &byte, &byte, 1));
}

TEST(Cipher, MovedContextContinuesTheStream) {
    unsigned char expected[40] = {}, got[40] = {};
    CipherContext reference;
    ASSERT_TRUE(InitCipher(reference, "move"));
    ASSERT_TRUE(ApplyCipher(reference, expected, expected, sizeof expected));

    CipherContext first;
    ASSERT_TRUE(InitCipher(first, "move"));
    ASSERT_TRUE(ApplyCipher(first, got, got, 20));
    // Moving carries the stream position over: the source is left underived and the target
    // continues at byte 20.
    CipherContext second = std::move(first);
    EXPECT_FALSE(first.IsDerived());
    ASSERT_TRUE(ApplyCipher(second, got + 20, got + 20, 20));
    // The two 20-byte halves across the move must equal one 40-byte run from a single context.
    EXPECT_EQ(0, std::memcmp(expected, got, sizeof got));
}

} // namespace
} // namespace corvane
