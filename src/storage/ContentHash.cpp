/*
 * Wraps an XXH3 64-bit streaming state: created and reset on construction, fed by Update, read by
 * Digest without ending the stream, freed on destruction.
 */
#include "storage/ContentHash.h"

#include <xxhash.h>

namespace corvane {

ContentHash::ContentHash() : state_(XXH3_createState()) {
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

ContentHash::~ContentHash() {
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void ContentHash::Update(const void* data, std::size_t length) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), data, length);
}

void ContentHash::Reset() {
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

std::uint64_t ContentHash::Digest() const {
    return XXH3_64bits_digest(static_cast<XXH3_state_t*>(state_));
}

} // namespace corvane
