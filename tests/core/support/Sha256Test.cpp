#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vxo {
namespace {

struct Vector {
    std::string input;
    const char* digest;
};

std::vector<Vector> knownVectors() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Lengths around the padding boundary (55, 56, 64 bytes).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
}

// Every known vector through both engines, fed at once and in uneven pieces.
TEST(Sha256, KnownVectorsBothEnginesAnyPieces) {
    for (const Sha256::Engine engine : {Sha256::Engine::Best, Sha256::Engine::Portable}) {
        for (const Vector& v : knownVectors()) {
            Sha256 whole(engine);
            whole.update(v.input);
            EXPECT_EQ(Sha256::hex(whole.finish()), v.digest) << v.input.size();

            Sha256 pieces(engine);
            std::string_view rest = v.input;
            for (std::size_t n = 1; !rest.empty(); n = n * 3 % 197 + 1) {
                const std::size_t take = std::min(n, rest.size());
                pieces.update(rest.substr(0, take));
                rest.remove_prefix(take);
            }
            EXPECT_EQ(Sha256::hex(pieces.finish()), v.digest) << v.input.size();
        }
    }
}

// The hashing thread gives the same digests, for inputs below, at and across its chunk size
// fed in pieces of any size, and over more chunks than it queues at once.
TEST(Sha256, ThreadMatchesTheDirectHash) {
    std::vector<std::string> inputs;
    for (const Vector& v : knownVectors())
        inputs.push_back(v.input);
    for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{23} << 20}) {
        std::string big(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            big[i] = static_cast<char>(i * 131 >> 7);
        inputs.push_back(std::move(big));
    }
    for (const std::string& input : inputs) {
        Sha256 direct;
        direct.update(input);
        Sha256Thread threaded;
        std::string_view rest = input;
        for (std::size_t n = 1; !rest.empty(); n = n * 7 % 400'009 + 1) {
            const std::size_t take = std::min(n, rest.size());
            threaded.update(rest.substr(0, take));
            rest.remove_prefix(take);
        }
        EXPECT_EQ(Sha256::hex(threaded.finish()), Sha256::hex(direct.finish())) << input.size();
    }
    Sha256Thread dropped; // ended without finish: the thread must stop by itself
    dropped.update(std::string(3 << 20, 'x'));
}

TEST(Sha256, SumLinesRoundTripAndRejectGarbage) {
    const std::string h = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case {
        std::string name;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Show.vxoIdata", h + "  Show.vxoIdata\n"},
        {"my show.vxoIdata", h + "  my show.vxoIdata\n"},
        {"a\\b.vxoIdata", "\\" + h + "  a\\\\b.vxoIdata\n"},
        {"a\nb.vxoIdata", "\\" + h + "  a\\nb.vxoIdata\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256sumLine(h, c.name), c.line);
        const auto back = parseSha256sumLine(c.line);
        ASSERT_TRUE(back) << c.line;
        EXPECT_EQ(back->fileName, c.name);
        EXPECT_EQ(back->hexDigest, h);
    }
    for (const std::string& bad : {std::string(""), h, h + " x", h.substr(1) + "  x", "z" + h.substr(1) + "  x",
                                  "\\" + h + "  a\\qb"})
        EXPECT_FALSE(parseSha256sumLine(bad)) << bad;
    EXPECT_TRUE(parseSha256sumLine(h + " *binary.vxoIdata"));
}

} // namespace
} // namespace vxo
