/*
 * Carries a container body through a ChunkPipeline in both directions. In the writer, the caller
 * packs records and content into chunks and marks where each piece ends. Full chunks go to the
 * pipeline's cipher stage, and a writer thread writes the ciphered chunks piece by piece, follows
 * each piece on the trail and feeds the mac. In the reader, a thread reads the file chunk by
 * chunk, feeds the mac and drops read pages from the cache before it submits each chunk. The
 * caller then slices the deciphered chunks into records and content.
 */
#include "storage/ContainerStream.h"

#include "storage/CoreEngine.h"
#include "storage/IntegrityRecord.h"
#include "storage/WriteProof.h"
#include "system/File.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {
namespace {

// 32 * 1048576 = 33554432 bytes; with full 1048576-byte chunks, the cache is dropped once every 32
// chunks.
constexpr std::int64_t kDropBehind = 32 * 1048576;

} // namespace

ContainerStreamWriter::ContainerStreamWriter(File& file, CipherContext& body, WriteTrail& trail, ContainerMac* mac)
    : file_(file), trail_(trail), mac_(mac), pipeline_(body, kPipelineBuffers, kChunkSize) {
    // The thread starts only after every member is initialised, because WriterLoop uses pipeline_,
    // file_ and trail_ through this.
    writer_ = std::thread([this] { WriterLoop(); });
}

ContainerStreamWriter::~ContainerStreamWriter() {
    // After Finish the thread is already joined and nothing happens here; otherwise the pipeline
    // is stopped so that WriterLoop, waiting in TakeCiphered, can return before the join.
    if (writer_.joinable()) {
        pipeline_.Stop();
        writer_.join();
    }
}

// A chunk is submitted only when it is exactly full, so a later call can keep filling a partly
// used one. TakeEmpty returning nullptr, as after a failed write stopped the pipeline, is how a
// failure reaches the caller.
bool ContainerStreamWriter::EnsureRoom() {
    if (current_ != nullptr && current_->Length == current_->Capacity) {
        pipeline_.Submit(std::exchange(current_, nullptr));
    }
    if (current_ == nullptr) {
        current_ = pipeline_.TakeEmpty();
    }
    return current_ != nullptr;
}

void ContainerStreamWriter::EndPiece() {
    // Each end marks one separate WriteAll in WriterLoop, so a record or a content stretch is
    // never merged with its neighbours into one write.
    current_->PieceEnds.push_back(current_->Length);
}

bool ContainerStreamWriter::WriteRecord(const EntryRecord& record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    // A record can straddle two chunks: with 176 bytes free, 176 go in and end a piece, the full
    // chunk is submitted, and the other 360 start the next chunk.
    for (std::size_t done = 0; done < sizeof record;) {
        if (!EnsureRoom()) {
            return false;
        }
        const std::size_t step = std::min(sizeof record - done, current_->Capacity - current_->Length);
        std::memcpy(current_->Bytes + current_->Length, bytes + done, step);
        current_->Length += step;
        EndPiece();
        done += step;
    }
    return true;
}

std::int64_t ContainerStreamWriter::ReadContentFrom(File& source, std::uint64_t length) {
    if (length == 0) {
        return 0;
    }
    if (!EnsureRoom()) {
        return -1;
    }
    // At most what fits in the current chunk: for length 5000000 and an empty chunk, step is
    // 1048576, and the caller calls again for the rest.
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, current_->Capacity - current_->Length));
    const std::int64_t got = source.Read(current_->Bytes + current_->Length, step);
    if (got < 0) {
        return -1;
    }
    // A short read leaves Length unchanged, so the partial bytes lie past the chunk's end and are
    // never written.
    if (static_cast<std::size_t>(got) != step) {
        return 0;
    }
    current_->Length += step;
    EndPiece();
    return got;
}

bool ContainerStreamWriter::Finish() {
    // A partly filled chunk still goes to the cipher; an empty one goes straight back to the
    // pipeline. FinishInput must come before the join, or the writer would wait for more chunks.
    if (current_ != nullptr) {
        if (current_->Length > 0) {
            pipeline_.Submit(std::exchange(current_, nullptr));
        } else {
            pipeline_.Recycle(std::exchange(current_, nullptr));
        }
    }
    pipeline_.FinishInput();
    writer_.join();
    return !writeFailed_ && !pipeline_.CipherFailed();
}

void ContainerStreamWriter::WriterLoop() {
    // A failed write returns without recycling the chunk and leaves the mac unfed for it. The mac
    // gets a chunk only after every piece of it was written.
    while (Chunk* chunk = pipeline_.TakeCiphered()) {
        std::size_t start = 0;
        for (const std::size_t end : chunk->PieceEnds) {
            if (!file_.WriteAll(chunk->Bytes + start, end - start)) {
                writeError_ = file_.LastError();
                writeFailed_ = true;
                pipeline_.Stop();
                return;
            }
            trail_.Written(chunk->Bytes + start, end - start);
            start = end;
        }
        if (mac_ != nullptr) {
            mac_->Feed(chunk->Bytes, chunk->Length);
        }
        pipeline_.Recycle(chunk);
    }
}

ContainerStreamReader::ContainerStreamReader(File& file, CipherContext& body, ContainerMac* mac)
    : file_(file), mac_(mac), pipeline_(body, kPipelineBuffers, kChunkSize), read_(file.Position()), dropped_(read_) {
    reader_ = std::thread([this] { ReaderLoop(); });
}

ContainerStreamReader::~ContainerStreamReader() {
    // The reader may still be mid-file; the stop lets it leave TakeEmpty. After ReadToEnd the
    // thread is already joined.
    pipeline_.Stop();
    if (reader_.joinable()) {
        reader_.join();
    }
}

void ContainerStreamReader::ReaderLoop() {
    while (Chunk* chunk = pipeline_.TakeEmpty()) {
        const std::int64_t got = file_.Read(chunk->Bytes, chunk->Capacity);
        // got 0 is the end of the file and not a failure; only a negative count sets readFailed_.
        if (got <= 0) {
            readFailed_ = got < 0;
            pipeline_.Recycle(chunk);
            break;
        }
        chunk->Length = static_cast<std::size_t>(got);
        // Read once: what lies behind goes from the cache, so that it does not
        // crowd out what the restore writes, nor cost time when the container
        // is deleted.
        read_ += got;
        if (read_ - dropped_ >= kDropBehind) {
            file_.DropCache(dropped_, read_ - dropped_);
            dropped_ = read_;
        }
        if (mac_ != nullptr) {
            mac_->Feed(chunk->Bytes, chunk->Length);
        }
        pipeline_.Submit(chunk);
        if (chunk->Length < chunk->Capacity) {
            break; // Read fills the buffer unless the file ends
        }
    }
    // Every way out of the loop reaches this, so the consumer's TakeCiphered eventually returns
    // nullptr.
    pipeline_.FinishInput();
}

bool ContainerStreamReader::Fill() {
    // Loops because a chunk may be used up exactly; it recycles the used chunk before it takes the
    // next.
    while (current_ == nullptr || offset_ == current_->Length) {
        if (current_ != nullptr) {
            pipeline_.Recycle(std::exchange(current_, nullptr));
        }
        current_ = pipeline_.TakeCiphered();
        offset_ = 0;
        if (current_ == nullptr) {
            return false;
        }
    }
    return true;
}

BodyReadResult ContainerStreamReader::EndResult(bool atBoundary) const {
    // A failed read or cipher outranks an ordinary end, so a short body caused by an error is
    // never reported as End.
    if (readFailed_ || pipeline_.CipherFailed()) {
        return BodyReadResult::Failed;
    }
    return atBoundary ? BodyReadResult::End : BodyReadResult::Truncated;
}

BodyReadResult ContainerStreamReader::ReadRecord(EntryRecord& record) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (std::size_t done = 0; done < sizeof record;) {
        if (!Fill()) {
            // done == 0 means the body ended between records (End); any byte already copied makes
            // it Truncated.
            return EndResult(done == 0);
        }
        const std::size_t step = std::min(sizeof record - done, current_->Length - offset_);
        std::memcpy(bytes + done, current_->Bytes + offset_, step);
        offset_ += step;
        done += step;
    }
    return BodyReadResult::Ok;
}

BodyReadResult ContainerStreamReader::NextContent(std::uint64_t length, const unsigned char*& data, std::size_t& size) {
    data = nullptr;
    size = 0;
    // A zero length never touches the pipeline, so an empty file at the body's end still reads as
    // Ok.
    if (length == 0) {
        return BodyReadResult::Ok;
    }
    // An end inside content is always Truncated, since the caller asked for bytes.
    if (!Fill()) {
        return EndResult(false);
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(length, current_->Length - offset_));
    data = current_->Bytes + offset_;
    offset_ += size;
    return BodyReadResult::Ok;
}

BodyReadResult ContainerStreamReader::SkipContent(std::uint64_t length) {
    while (length > 0) {
        const unsigned char* data = nullptr;
        std::size_t size = 0;
        if (const BodyReadResult result = NextContent(length, data, size); result != BodyReadResult::Ok) {
            return result;
        }
        length -= size;
    }
    return BodyReadResult::Ok;
}

BodyReadResult ContainerStreamReader::ReadToEnd(std::uint64_t& trailing) {
    trailing = 0;
    while (Fill()) {
        trailing += current_->Length - offset_;
        offset_ = current_->Length;
    }
    // The reader has handed over its last buffer: it fed the mac everything.
    reader_.join();
    return readFailed_ || pipeline_.CipherFailed() ? BodyReadResult::Failed : BodyReadResult::Ok;
}

} // namespace corvane
