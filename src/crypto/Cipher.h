#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One AES-256 OFB keystream. The key and IV come from a pass phrase (InitCipher);
// the stream continues across ApplyCipher calls of any size, so any split of a
// byte sequence gives the same output as one call over all of it.
//
// Move-only; the destructor wipes the key schedule and stream state.
class CipherContext {
public:
    CipherContext() = default;
    ~CipherContext();
    CipherContext(CipherContext&& other) noexcept;
    CipherContext& operator=(CipherContext&& other) noexcept;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;

    // True between a successful InitCipher and the next WipeCipher.
    [[nodiscard]] bool IsDerived() const { return state_ != nullptr; }

private:
    friend bool InitCipher(CipherContext&, std::string_view);
    friend bool ApplyCipher(CipherContext&, const void*, void*, std::size_t);
    friend void WipeCipher(CipherContext&);

    void* state_ = nullptr; // the library's context; its type stays in Cipher.cpp
};

// Derives key = first 32 and IV = next 16 characters of Sha512Hex(passPhrase),
// taken as ASCII bytes. Replaces whatever the context held. False only when the
// crypto library fails, and the context is then wiped.
[[nodiscard]] bool InitCipher(CipherContext& context, std::string_view passPhrase);

// Transforms length bytes from source into destination (they may be the same
// buffer) and advances the keystream. Encrypts and decrypts alike. False on a
// wiped context or a library failure.
[[nodiscard]] bool ApplyCipher(CipherContext& context, const void* source, void* destination, std::size_t length);

// Advances the keystream by length bytes without data, as if that many bytes had
// been transformed.
[[nodiscard]] bool AdvanceCipher(CipherContext& context, std::uint64_t length);

// Overwrites and releases the key schedule and stream state.
void WipeCipher(CipherContext& context);

// Lower-case hex digests of the bytes of text. The flag is false, and the text
// empty, only when the library cannot compute the digest.
[[nodiscard]] std::string Sha512Hex(std::string_view text, bool* ok = nullptr);
[[nodiscard]] std::string Sha256Hex(std::string_view text, bool* ok = nullptr);
[[nodiscard]] std::string Md5Hex(std::string_view text, bool* ok = nullptr);

// Overwrites memory in a way the compiler cannot drop.
void SecureZero(void* data, std::size_t length);

// Overwrites the texts it was given when it goes, so that copies of secrets
// do not outlive the scope that made them.
class ScopedWipe {
public:
    ScopedWipe(std::initializer_list<std::string*> texts) : texts_(texts) {}
    ~ScopedWipe() {
        for (std::string* text : texts_) {
            SecureZero(text->data(), text->size());
        }
    }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    std::vector<std::string*> texts_;
};

// Fills buffer from the cryptographic random generator.
[[nodiscard]] bool RandomBytes(void* buffer, std::size_t length);

} // namespace corvane
