/*
 * Wraps OpenSSL for the password cipher, hashing, wiping and random bytes. A CipherContext owns an
 * OpenSSL cipher context through an opaque pointer, and only the friend functions here touch that
 * pointer. InitCipher derives the key and IV from a SHA-512 hex digest. ApplyCipher and
 * AdvanceCipher then move the same keystream forward, and WipeCipher frees the context.
 */
#include "crypto/Cipher.h"

#include <algorithm>
#include <climits>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <utility>

namespace corvane {
namespace {

// Fetched once: an implicit fetch on every InitCipher would cost more than the
// derivation itself, and index records derive a context each.
const EVP_CIPHER* Aes256Ofb() {
    // A function-local static is set up once, even across threads. If the fetch fails it stays
    // null, and every later InitCipher then fails.
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-OFB", nullptr);
    return cipher;
}

EVP_CIPHER_CTX* Native(void* state) {
    return static_cast<EVP_CIPHER_CTX*>(state);
}

// Each digest byte becomes two characters, high nibble first: byte 0x3f gives "3f". SHA-512's 64
// bytes give 128 characters.
std::string DigestHex(const EVP_MD* md, std::string_view text, bool* ok) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool good = md != nullptr && EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) == 1;
    if (ok != nullptr) {
        *ok = good;
    }
    if (!good) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(length * 2, '\0');
    for (unsigned int i = 0; i < length; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    // The raw digest on the stack is cleansed so only the returned text remains.
    OPENSSL_cleanse(digest, sizeof digest);
    return hex;
}

} // namespace

CipherContext::~CipherContext() {
    WipeCipher(*this);
}

// The source is left with null, so its destructor frees nothing.
CipherContext::CipherContext(CipherContext&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

CipherContext& CipherContext::operator=(CipherContext&& other) noexcept {
    // Without this guard, a self-move would free the state and then take back the freed pointer.
    if (this != &other) {
        WipeCipher(*this);
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

bool InitCipher(CipherContext& context, std::string_view passPhrase) {
    // Wiping first means any failure below leaves the context not derived.
    WipeCipher(context);
    bool ok = false;
    std::string hex = Sha512Hex(passPhrase, &ok);
    EVP_CIPHER_CTX* native = ok ? EVP_CIPHER_CTX_new() : nullptr;
    if (native != nullptr) {
        const auto* key = reinterpret_cast<const unsigned char*>(hex.data());
        // The 128-character hex text covers the 48 bytes read here.
        const auto* iv = key + 32;
        if (Aes256Ofb() != nullptr && EVP_EncryptInit_ex2(native, Aes256Ofb(), key, iv, nullptr) == 1) {
            context.state_ = native;
        } else {
            EVP_CIPHER_CTX_free(native);
        }
    }
    // The key text is cleansed whether or not setup worked.
    OPENSSL_cleanse(hex.data(), hex.size());
    return context.IsDerived();
}

bool ApplyCipher(CipherContext& context, const void* source, void* destination, std::size_t length) {
    EVP_CIPHER_CTX* native = Native(context.state_);
    if (native == nullptr) {
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(source);
    auto* out = static_cast<unsigned char*>(destination);
    // The library takes an int length; OFB keeps its place inside a block
    // between calls, so slicing changes nothing.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    while (length > 0) {
        // 2^30 fits in an int. A 3 GiB buffer goes through as three slices.
        const std::size_t slice = std::min(length, kSlice);
        int written = 0;
        if (EVP_EncryptUpdate(native, out, &written, in, static_cast<int>(slice)) != 1 ||
            static_cast<std::size_t>(written) != slice) {
            return false;
        }
        in += slice;
        out += slice;
        length -= slice;
    }
    return true;
}

bool AdvanceCipher(CipherContext& context, std::uint64_t length) {
    static constexpr std::size_t kScratch = 64 * 1024;
    // Zeros are transformed in place and the output is thrown away, since only the keystream
    // position matters.
    unsigned char scratch[kScratch] = {};
    bool ok = true;
    while (ok && length > 0) {
        // Each step is at most 64 KiB, so the cast to size_t cannot lose bits.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(length, kScratch));
        ok = ApplyCipher(context, scratch, scratch, step);
        length -= step;
    }
    OPENSSL_cleanse(scratch, sizeof scratch);
    return ok;
}

void WipeCipher(CipherContext& context) {
    // Freeing the context cleanses the key schedule and the feedback block.
    EVP_CIPHER_CTX_free(Native(context.state_));
    // Freeing a null context is a no-op in OpenSSL, so wiping twice is harmless.
    context.state_ = nullptr;
}

std::string Sha512Hex(std::string_view text, bool* ok) {
    return DigestHex(EVP_sha512(), text, ok);
}

std::string Sha256Hex(std::string_view text, bool* ok) {
    return DigestHex(EVP_sha256(), text, ok);
}

std::string Md5Hex(std::string_view text, bool* ok) {
    return DigestHex(EVP_md5(), text, ok);
}

void SecureZero(void* data, std::size_t length) {
    OPENSSL_cleanse(data, length);
}

bool RandomBytes(void* buffer, std::size_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // RAND_bytes takes an int length, so large requests are split into chunks of at most
        // INT_MAX.
        const std::size_t step = std::min<std::size_t>(length, INT_MAX);
        if (RAND_bytes(out, static_cast<int>(step)) != 1) {
            return false;
        }
        out += step;
        length -= step;
    }
    return true;
}

} // namespace corvane
