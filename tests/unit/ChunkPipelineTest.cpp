/*
 * Tests ChunkPipeline, which hands fixed-size Chunk buffers from a producer through a cipher to a
 * consumer. The producer takes an empty chunk, fills it and submits it; the consumer takes the
 * ciphered chunk and recycles it; FinishInput or Stop ends the flow, after which the take calls
 * return null. The tests check that bytes come out in order with the keystream running on across
 * chunks, that Stop wakes a blocked producer or consumer, and that a failing cipher stops the flow
 * and is reported.
 */
#include "storage/ChunkPipeline.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

// Capacity of each chunk; no fill below exceeds it.
constexpr std::size_t kBuffer = 4096;

// Deterministic, varied bytes, so a chunk that is reordered, dropped or repeated changes the
// output; the multiply and shift only spread the index over byte values.
std::vector<unsigned char> Sample(std::size_t size) {
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
    }
    return data;
}

TEST(ChunkPipeline, BytesComeOutCipheredInTheirOrder) {
    // Uneven fills, so that the keystream has to run on across buffers.
    const std::vector<std::size_t> fills = {kBuffer, 1, 536, kBuffer, 0, 4000, 17, kBuffer, kBuffer, 3};
    // With the fills listed, total is 4 * 4096 + 1 + 536 + 4000 + 17 + 3 = 20941 bytes.
    std::size_t total = 0;
    for (std::size_t fill : fills) {
        total += fill;
    }
    const std::vector<unsigned char> plain = Sample(total);

    CipherContext cipher;
    ASSERT_TRUE(InitCipher(cipher, "pipeline pass phrase"));
    std::vector<unsigned char> out;
    {
        // Only three chunks for ten fills, so the producer can go on only as the consumer
        // recycles.
        ChunkPipeline pipeline(cipher, 3, kBuffer);
        std::thread producer([&] {
            std::size_t offset = 0;
            for (std::size_t fill : fills) {
                // The zero fill still submits a chunk with Length 0, which must pass through
                // without moving the keystream.
                Chunk* chunk = pipeline.TakeEmpty();
                ASSERT_NE(chunk, nullptr);
                // Every chunk handed out, recycled ones included, is expected to arrive with
                // Length 0.
                EXPECT_EQ(chunk->Length, 0u);
                std::memcpy(chunk->Bytes, plain.data() + offset, fill);
                chunk->Length = fill;
                offset += fill;
                pipeline.Submit(chunk);
            }
            pipeline.FinishInput();
        });
        // Drains until TakeCiphered returns null, which follows FinishInput once all data is out.
        while (Chunk* chunk = pipeline.TakeCiphered()) {
            out.insert(out.end(), chunk->Bytes, chunk->Bytes + chunk->Length);
            pipeline.Recycle(chunk);
        }
        producer.join();
        EXPECT_FALSE(pipeline.CipherFailed());
    }

    // A fresh context from the same phrase ciphers everything in one call; equality shows the
    // chunks kept their order and the keystream continued across the uneven boundaries.
    CipherContext reference;
    ASSERT_TRUE(InitCipher(reference, "pipeline pass phrase"));
    std::vector<unsigned char> expected(total);
    ASSERT_TRUE(ApplyCipher(reference, plain.data(), expected.data(), total));
    EXPECT_EQ(out, expected);
}

TEST(ChunkPipeline, StopWakesAProducerWaitingForABuffer) {
    CipherContext cipher;
    ASSERT_TRUE(InitCipher(cipher, "pipeline pass phrase"));
    // Two chunks only: once the consumer holds one and the other is submitted, TakeEmpty has
    // nothing to give and blocks.
    ChunkPipeline pipeline(cipher, 2, kBuffer);
    std::atomic<int> submitted{0};
    std::atomic<bool> sawStop{false};
    std::thread producer([&] {
        while (Chunk* chunk = pipeline.TakeEmpty()) {
            chunk->Length = kBuffer;
            pipeline.Submit(chunk);
            ++submitted;
        }
        sawStop = true;
    });
    // The consumer keeps the first buffer, as a writer that has just failed
    // would; with the second in flight the producer can only wait.
    Chunk* held = pipeline.TakeCiphered();
    ASSERT_NE(held, nullptr);
    // Waits until both chunks are submitted, so Stop reaches the producer while it is in, or about
    // to enter, TakeEmpty.
    while (submitted < 2) {
        std::this_thread::yield();
    }
    pipeline.Stop();
    producer.join();
    EXPECT_TRUE(sawStop);
    // Exactly two: no third buffer was handed out after Stop.
    EXPECT_EQ(submitted, 2);
    EXPECT_TRUE(pipeline.Stopped());
    // After Stop both take calls return null at once, although the second chunk was submitted and
    // never taken.
    EXPECT_EQ(pipeline.TakeCiphered(), nullptr);
    EXPECT_EQ(pipeline.TakeEmpty(), nullptr);
}

TEST(ChunkPipeline, StopWakesAConsumerWaitingForData) {
    CipherContext cipher;
    ASSERT_TRUE(InitCipher(cipher, "pipeline pass phrase"));
    ChunkPipeline pipeline(cipher, 2, kBuffer);
    std::atomic<bool> waiting{false};
    // A non-null sentinel, so the check below proves TakeCiphered really returned null.
    Chunk* got = reinterpret_cast<Chunk*>(1);
    std::thread consumer([&] {
        waiting = true;
        got = pipeline.TakeCiphered();
    });
    // waiting is set just before the call, so Stop may come before or during the wait; either way
    // the result must be null.
    while (!waiting) {
        std::this_thread::yield();
    }
    // A reader that failed stops the flow without handing anything over.
    pipeline.Stop();
    consumer.join();
    EXPECT_EQ(got, nullptr);
}

TEST(ChunkPipeline, FailingCipherStopsTheFlow) {
    CipherContext wiped; // never derived: every ApplyCipher fails
    ChunkPipeline pipeline(wiped, 2, kBuffer);
    Chunk* chunk = pipeline.TakeEmpty();
    ASSERT_NE(chunk, nullptr);
    chunk->Length = 10;
    pipeline.Submit(chunk);
    // The failed cipher ends the flow: the chunk is not handed over, and the pipeline reports both
    // the failure and the stop.
    EXPECT_EQ(pipeline.TakeCiphered(), nullptr);
    EXPECT_TRUE(pipeline.CipherFailed());
    EXPECT_TRUE(pipeline.Stopped());
}

} // namespace
} // namespace corvane
