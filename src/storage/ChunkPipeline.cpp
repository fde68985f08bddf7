/*
 * Moves buffers through three queues guarded by one mutex: free_ to the producer, toCipher_ to the
 * cipher thread, ciphered_ to the consumer, and back to free_. Each side waits on its own
 * predicate over one condition variable, so every change wakes all waiters. stopped_ satisfies
 * every predicate, which ends all waits at once.
 */
#include "storage/ChunkPipeline.h"

namespace corvane {

ChunkPipeline::ChunkPipeline(CipherContext& cipher, std::size_t bufferCount, std::size_t bufferSize)
    : cipher_(cipher), memory_(MakeLargeBuffer(bufferCount * bufferSize)) {
    // Reserving first keeps the vector from reallocating, so the Chunk pointers kept in the queues
    // stay valid. Slot i sits at offset i * bufferSize in one allocation: four 1 MiB buffers start
    // at 0, 1, 2 and 3 MiB.
    chunks_.reserve(bufferCount);
    for (std::size_t i = 0; i < bufferCount; ++i) {
        chunks_.emplace_back(memory_.get() + i * bufferSize, bufferSize);
        free_.push_back(&chunks_.back());
    }
    // The thread starts only after every buffer is queued as free.
    cipherThread_ = std::thread([this] { CipherLoop(); });
}

ChunkPipeline::~ChunkPipeline() {
    Stop();
    cipherThread_.join();
    // The buffers held plain file contents.
    for (const Chunk& chunk : chunks_) {
        SecureZero(chunk.Bytes, chunk.Capacity);
    }
}

Chunk* ChunkPipeline::TakeEmpty() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
    if (stopped_) {
        return nullptr;
    }
    Chunk* chunk = free_.front();
    free_.pop_front();
    // The reset happens here, so a recycled buffer never brings its earlier length or pieces back
    // to the producer.
    chunk->Length = 0;
    chunk->PieceEnds.clear();
    return chunk;
}

void ChunkPipeline::Submit(Chunk* chunk) {
    {
        std::lock_guard lock(mutex_);
        toCipher_.push_back(chunk);
    }
    changed_.notify_all();
}

void ChunkPipeline::FinishInput() {
    {
        std::lock_guard lock(mutex_);
        inputFinished_ = true;
    }
    changed_.notify_all();
}

Chunk* ChunkPipeline::TakeCiphered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || !ciphered_.empty() || cipherFinished_; });
    // Once the cipher has finished, the buffers still queued are handed out first. nullptr comes
    // only when ciphered_ is empty.
    if (stopped_ || ciphered_.empty()) {
        return nullptr;
    }
    Chunk* chunk = ciphered_.front();
    ciphered_.pop_front();
    return chunk;
}

void ChunkPipeline::Recycle(Chunk* chunk) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(chunk);
    }
    changed_.notify_all();
}

void ChunkPipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool ChunkPipeline::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool ChunkPipeline::CipherFailed() const {
    std::lock_guard lock(mutex_);
    return cipherFailed_;
}

void ChunkPipeline::CipherLoop() {
    for (;;) {
        Chunk* chunk = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || !toCipher_.empty() || inputFinished_; });
            if (stopped_) {
                return;
            }
            // Input has finished and nothing is left, so cipherFinished_ lets TakeCiphered return
            // nullptr after the last buffer.
            if (toCipher_.empty()) {
                cipherFinished_ = true;
                lock.unlock();
                changed_.notify_all();
                return;
            }
            chunk = toCipher_.front();
            toCipher_.pop_front();
        }
        // Ciphering runs in place outside the lock, so the producer and the consumer keep moving
        // meanwhile.
        const bool ok = ApplyCipher(cipher_, chunk->Bytes, chunk->Bytes, chunk->Length);
        {
            std::lock_guard lock(mutex_);
            if (ok) {
                ciphered_.push_back(chunk);
            } else {
                // A cipher failure stops the flow for every party, and the chunk goes back to
                // free_ rather than being lost.
                cipherFailed_ = true;
                stopped_ = true;
                free_.push_back(chunk);
            }
        }
        changed_.notify_all();
        if (!ok) {
            return;
        }
    }
}

} // namespace corvane
