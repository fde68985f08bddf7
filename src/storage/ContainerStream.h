#pragma once

#include "storage/ChunkPipeline.h"
#include "storage/ContainerFormat.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace corvane {

class ContainerMac;
class File;
class WriteTrail;

// Writes a container body as ContainerBodyWriter does, byte for byte, but with
// reading, ciphering and writing on three threads: the caller packs records
// and file contents into the pipeline's buffers, the cipher thread encrypts
// them, and a writer thread writes them in order and follows every write on
// the trail. Each record and each stretch of content is still one write of its
// own, so a failing write meets the same place.
//
// Once a write has failed, calls fail from the next buffer on, and Finish
// fails; the container is then the caller's to remove.
class ContainerStreamWriter {
public:
    // file stands where the body starts; trail has followed everything before
    // it. Neither is touched by the caller until Finish or the destructor. With
    // a mac, every byte written goes into it too, on the writer thread.
    ContainerStreamWriter(File& file, CipherContext& body, WriteTrail& trail, ContainerMac* mac = nullptr);
    ~ContainerStreamWriter();
    ContainerStreamWriter(const ContainerStreamWriter&) = delete;
    ContainerStreamWriter& operator=(const ContainerStreamWriter&) = delete;

    [[nodiscard]] bool WriteRecord(const EntryRecord& record);
    // Reads the next at most length bytes of a file's content from source into
    // the body: as many as fit in the current buffer. Returns the count, 0 when
    // source ended before length, -1 when source or the writing failed.
    [[nodiscard]] std::int64_t ReadContentFrom(File& source, std::uint64_t length);
    // Hands over what is left and waits for the writer. True when every byte
    // reached the file.
    [[nodiscard]] bool Finish();
    // The error number of the write that failed, once one has; 0 otherwise.
    [[nodiscard]] int WriteError() const { return writeError_; }

private:
    [[nodiscard]] bool EnsureRoom();
    void EndPiece();
    void WriterLoop();

    File& file_;
    WriteTrail& trail_;
    ContainerMac* mac_;
    ChunkPipeline pipeline_;
    Chunk* current_ = nullptr;
    std::atomic<bool> writeFailed_{false};
    std::atomic<int> writeError_{0};
    std::thread writer_;
};

// Reads a container body as ContainerBodyReader does, with the reading and the
// deciphering on threads of their own ahead of the caller.
class ContainerStreamReader {
public:
    // Reads file from its position to its end; file is not the caller's until
    // the reader is gone. With a mac, every byte read goes into it as read,
    // before it is deciphered.
    ContainerStreamReader(File& file, CipherContext& body, ContainerMac* mac = nullptr);
    ~ContainerStreamReader();
    ContainerStreamReader(const ContainerStreamReader&) = delete;
    ContainerStreamReader& operator=(const ContainerStreamReader&) = delete;

    [[nodiscard]] BodyReadResult ReadRecord(EntryRecord& record);
    // The next at most length bytes of content, deciphered, in place in the
    // reader's buffer: valid until the next call.
    [[nodiscard]] BodyReadResult NextContent(std::uint64_t length, const unsigned char*& data, std::size_t& size);
    [[nodiscard]] BodyReadResult SkipContent(std::uint64_t length);
    // Reads on to the end of the file, so that the mac has every byte, and
    // counts what was left over in trailing. Ok, or Failed when a read or the
    // cipher failed.
    [[nodiscard]] BodyReadResult ReadToEnd(std::uint64_t& trailing);

private:
    // Makes the current buffer hold unread bytes; false at the end of the body.
    [[nodiscard]] bool Fill();
    [[nodiscard]] BodyReadResult EndResult(bool atBoundary) const;
    void ReaderLoop();

    File& file_;
    ContainerMac* mac_;
    ChunkPipeline pipeline_;
    Chunk* current_ = nullptr;
    std::size_t offset_ = 0;
    std::atomic<bool> readFailed_{false};
    std::int64_t read_ = 0;    // the file's position
    std::int64_t dropped_ = 0; // what lies before it is dropped from the cache
    std::thread reader_;
};

} // namespace corvane
