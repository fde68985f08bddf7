#include "store/ConfigDatabase.h"

#include "store/Installation.h"
#include "store/ProgramPaths.h"
#include "system/Directory.h"
#include "system/LocalTime.h"

#include <array>

namespace corvane {
namespace {

// Long enough for any other process's single operation on config.db.
constexpr int kLockTimeoutMs = 30'000;

using RecordBytes = std::array<unsigned char, kIndexRecordSize>;

// Records are encrypted each from keystream byte 0, so one fresh context per
// record.
bool TransformRecord(RecordBytes& bytes) {
    const std::string& passPhrase = CurrentInstallation().IndexPassPhrase;
    CipherContext context;
    return IsValidPassPhrase(passPhrase) && InitCipher(context, passPhrase) &&
           ApplyCipher(context, bytes.data(), bytes.data(), bytes.size());
}

std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0) {
        --quotient;
    }
    return quotient;
}

} // namespace

TConfigDatabase::TConfigDatabase() : fileName_(ConfigDatabasePath()) {}

TConfigDatabase::~TConfigDatabase() {
    Close();
}

bool TConfigDatabase::Open(Access access) {
    Close();
    const bool forWriting = access == Access::Write;
    if (!file_.Open(fileName_, forWriting ? File::Mode::ReadWrite : File::Mode::Read)) {
        return false;
    }
    if (!file_.LockWithin(forWriting, kLockTimeoutMs)) {
        (void)file_.Close();
        return false;
    }
    opened_ = true;
    writable_ = forWriting;
    return true;
}

bool TConfigDatabase::Close() {
    if (!opened_) {
        return false;
    }
    // Closing the descriptor releases the lock.
    (void)file_.Close();
    opened_ = false;
    writable_ = false;
    return true;
}

std::int64_t TConfigDatabase::RecordCount() const {
    if (!opened_) {
        return -1;
    }
    const std::int64_t size = file_.Size();
    if (size < kIndexOffset) {
        return size < 0 ? -1 : 0;
    }
    return (size - kIndexOffset) / static_cast<std::int64_t>(kIndexRecordSize);
}

bool TConfigDatabase::AppendRecord(const IndexRecord& record) {
    if (!opened_ || !writable_) {
        return false;
    }
    // Without a complete settings record there is nothing to append to; writing
    // at 2404 would turn a short, refused settings file into a readable one full
    // of zeros.
    const std::int64_t size = file_.Size();
    if (size < kIndexOffset) {
        return false;
    }
    const std::int64_t offset = IndexRecordOffset(RecordCount() + 1);
    RecordBytes bytes;
    std::memcpy(bytes.data(), &record, bytes.size());
    bool ok = TransformRecord(bytes);
    // A partial record left by an interrupted write would shift every later
    // record off its place; it is cut first.
    ok = ok && (size == offset || file_.Truncate(offset)) && file_.Seek(offset) &&
         file_.WriteAll(bytes.data(), bytes.size()) && file_.Sync();
    SecureZero(bytes.data(), bytes.size());
    return ok;
}

bool TConfigDatabase::ReadRecord(std::int64_t number, IndexRecord& record) {
    if (!opened_ || number < 1 || number > RecordCount()) {
        return false;
    }
    RecordBytes bytes;
    bool ok =
        file_.Seek(IndexRecordOffset(number)) && file_.ReadExact(bytes.data(), bytes.size()) && TransformRecord(bytes);
    if (ok) {
        std::memcpy(&record, bytes.data(), bytes.size());
    }
    SecureZero(bytes.data(), bytes.size());
    return ok;
}

bool TConfigDatabase::DeleteRecord(std::int64_t number) {
    const std::int64_t count = RecordCount();
    if (!opened_ || !writable_ || number < 1 || number > count) {
        return false;
    }
    // Still encrypted, each record moves as it is. A failure stops the move
    // before the cut, so at worst one record stands in two places.
    RecordBytes bytes;
    bool ok = true;
    for (std::int64_t k = number; ok && k < count; ++k) {
        ok = file_.Seek(IndexRecordOffset(k + 1)) && file_.ReadExact(bytes.data(), bytes.size()) &&
             file_.Seek(IndexRecordOffset(k)) && file_.WriteAll(bytes.data(), bytes.size());
    }
    ok = ok && file_.Truncate(IndexRecordOffset(count)) && file_.Sync();
    SecureZero(bytes.data(), bytes.size());
    return ok;
}

std::string IndexDateText(std::int64_t modifiedNs, const std::string& localeName) {
    std::int64_t seconds = FloorDivide(modifiedNs, 1'000'000'000);
    seconds -= seconds - FloorDivide(seconds, 2) * 2;
    LocalDateTimeText text;
    if (!FormatLocalDateTime(seconds, localeName, text)) {
        return {};
    }
    return text.Midnight ? text.Date : text.Date + " " + text.Time;
}

bool FileIndexDateText(const std::string& path, std::string& text) {
    DirectoryItem item;
    if (!StatItem(path, item)) {
        return false;
    }
    text = IndexDateText(item.ModifiedNs);
    return !text.empty();
}

} // namespace corvane
