/*
 * Wraps OpenSSL's HKDF and GMAC behind small types. DeriveKey turns a secret into a 32-byte MAC
 * key. A Gmac is started with Init, fed with any number of Update calls and ended with Final. A
 * failure at any step is kept in failed_, so the caller needs to check only Init and Final.
 */
#include "crypto/Mac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace corvane {
namespace {

// Fetched once, like the cipher: a fetch costs more than a small record's code.
EVP_MAC* GmacAlgorithm() {
    // Cached like the cipher. A failed fetch stays null, and every Init then fails.
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "GMAC", nullptr);
    return mac;
}

EVP_MAC_CTX* Native(void* state) {
    return static_cast<EVP_MAC_CTX*>(state);
}

} // namespace

bool DeriveKey(std::string_view secret, std::string_view salt, std::string_view info, MacKey& key) {
    // The HKDF algorithm is fetched on each call.
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = kdf != nullptr ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference, so the fetched handle can be released now.
    EVP_KDF_free(kdf);
    if (context == nullptr) {
        OPENSSL_cleanse(key.data(), key.size());
        return false;
    }
    // A writable array, because the parameter builder takes a non-const char pointer.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    // An empty secret is refused before any derivation.
    const bool ok = !secret.empty() && EVP_KDF_derive(context, key.data(), key.size(), params) == 1;
    EVP_KDF_CTX_free(context);
    if (!ok) {
        OPENSSL_cleanse(key.data(), key.size());
    }
    return ok;
}

Gmac::~Gmac() {
    EVP_MAC_CTX_free(Native(state_));
}

bool Gmac::Init(const MacKey& key, const MacIv& iv) {
    // Init throws away any earlier state, so one Gmac can be started again under a new key and IV.
    EVP_MAC_CTX_free(Native(state_));
    state_ = GmacAlgorithm() != nullptr ? EVP_MAC_CTX_new(GmacAlgorithm()) : nullptr;
    char cipher[] = "AES-256-GCM";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_IV, const_cast<unsigned char*>(iv.data()), iv.size()),
        OSSL_PARAM_construct_end(),
    };
    // failed_ is reset here and nowhere else, so it records this run only.
    failed_ = state_ == nullptr || EVP_MAC_init(Native(state_), key.data(), key.size(), params) != 1;
    return !failed_;
}

void Gmac::Update(const void* data, std::size_t length) {
    // Zero-length updates are skipped and cannot set failed_.
    if (!failed_ && length > 0) {
        failed_ =
            state_ == nullptr || EVP_MAC_update(Native(state_), static_cast<const unsigned char*>(data), length) != 1;
    }
}

bool Gmac::Final(MacValue& value) {
    std::size_t length = 0;
    // The code must fill all 16 bytes of value, or the result is a failure.
    failed_ = failed_ || state_ == nullptr || EVP_MAC_final(Native(state_), value.data(), &length, value.size()) != 1 ||
              length != value.size();
    return !failed_;
}

bool SameMac(const MacValue& a, const MacValue& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace corvane
