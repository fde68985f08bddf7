#pragma once

#include "crypto/Cipher.h"
#include "system/Memory.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

// One buffer travelling through a ChunkPipeline.
struct Chunk {
    Chunk(unsigned char* bytes, std::size_t capacity) : Bytes(bytes), Capacity(capacity) {}

    unsigned char* Bytes; // the pipeline's
    std::size_t Capacity;
    std::size_t Length = 0; // bytes in use, from the start
    // Where the producer's pieces end inside Length (a record, a stretch of
    // content), for a consumer that must handle them one by one.
    std::vector<std::size_t> PieceEnds;
};

// A few fixed buffers passed from a producer through the cipher to a consumer,
// so that reading, ciphering and writing overlap while memory stays bounded.
// The cipher has a thread of its own; OFB is one keystream, so it stays a
// single thread and the buffers keep their order. The producer and the consumer
// are the caller's threads.
//
// Any party can stop the flow when it fails: every wait then ends at once and
// returns nullptr, so no thread is left waiting for a party that has given up.
class ChunkPipeline {
public:
    // cipher must outlive the pipeline; only the cipher thread touches it
    // until the pipeline is gone.
    ChunkPipeline(CipherContext& cipher, std::size_t bufferCount, std::size_t bufferSize);
    // Stops the flow, waits for the cipher thread and wipes every buffer.
    ~ChunkPipeline();
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // Producer side. TakeEmpty waits for a free buffer, emptied; nullptr once
    // stopped. Submit passes a filled one on to the cipher, in order.
    // FinishInput tells that nothing more comes.
    [[nodiscard]] Chunk* TakeEmpty();
    void Submit(Chunk* chunk);
    void FinishInput();

    // Consumer side. TakeCiphered waits for the next ciphered buffer; nullptr
    // after the last one or once stopped. Recycle hands a buffer back (the
    // producer may recycle one it did not fill, too).
    [[nodiscard]] Chunk* TakeCiphered();
    void Recycle(Chunk* chunk);

    void Stop();
    [[nodiscard]] bool Stopped() const;
    // True when the cipher itself failed; the flow is then stopped.
    [[nodiscard]] bool CipherFailed() const;

private:
    void CipherLoop();

    CipherContext& cipher_;
    LargeBuffer memory_;
    std::vector<Chunk> chunks_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk*> free_;
    std::deque<Chunk*> toCipher_;
    std::deque<Chunk*> ciphered_;
    bool inputFinished_ = false;
    bool cipherFinished_ = false;
    bool stopped_ = false;
    bool cipherFailed_ = false;
    std::thread cipherThread_;
};

} // namespace corvane
