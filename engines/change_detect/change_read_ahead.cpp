/*
 * Computes check values on pool workers and hands them out by DOS path. Files are queued first,
 * then the pool is started, and only then can answers be taken. The index ties each path to its
 * position in the pool, so both must grow together. When no answer is to be had, the caller is
 * told so and gets no value.
 */
#include "change_read_ahead.h"

#include <algorithm>

#include "control_file_check_value.h"

namespace {

CheckValueReadAhead* gCurrent = nullptr;

// Pieces as fileCheckValue reads them: the value's 1000-byte blocks fall
// at the same places of the file.
constexpr std::size_t kPiece = 32 * kCheckValueBlock;

bool checkValueAhead(const ReadAheadReader& reader, ReadAheadAnswer& answer) {
  CheckValueState state;
  checkValueStart(state);
  std::vector<std::uint8_t> piece(kPiece);
  const std::uint64_t size = reader.size();
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    std::size_t done = 0;
    // A read may return less than asked; filling the piece first keeps the blocks at their places.
    while (done < want) {
      const std::int64_t got = reader.read(piece.data() + done, want - done, at + done);
      if (got <= 0) return false;  // an error, or the file shorter than it was
      done += static_cast<std::size_t>(got);
    }
    // Only the file's last block may be short: 2500 bytes give blocks of 1000, 1000 and 500.
    for (std::size_t block = 0; block < want; block += kCheckValueBlock)
      checkValueAddBlock(state, piece.data() + block, std::min(kCheckValueBlock, want - block));
    at += want;
  }
  const CheckValue value = checkValueResult(state);
  answer.first = value.sumA;
  answer.second = value.sumB;
  return true;
}

}  // namespace

CheckValueReadAhead::CheckValueReadAhead() : workers_(readAheadWorkers()) { gCurrent = this; }

CheckValueReadAhead::~CheckValueReadAhead() {
  pool_.stop();
  // A newer object may have taken the place since, and then keeps it.
  if (gCurrent == this) gCurrent = nullptr;
}

void CheckValueReadAhead::add(const char* dosPath, std::uint64_t size) {
  if (workers_ < 2 || size < kReadAheadSmallestFile) return;
  auto [it, added] = index_.try_emplace(dosPath, pool_.size());
  if (!added) return;
  std::string host;
  if (!dosReadAheadPath(dosPath, host)) host.clear();
  // Added even with an empty host path: the index already holds this position, and skipping it
  // would give the next file the same one.
  pool_.add(std::move(host), size);
}

void CheckValueReadAhead::start() { pool_.start(&checkValueAhead, workers_); }

bool CheckValueReadAhead::take(const char* dosPath, CheckValue& value, std::uint64_t& size) {
  if (!pool_.running()) return false;
  const auto it = index_.find(dosPath);
  if (it == index_.end()) return false;
  const ReadAheadAnswer* answer = pool_.take(it->second);
  if (answer == nullptr) return false;
  value.sumA = static_cast<std::uint16_t>(answer->first);
  value.sumB = static_cast<std::uint16_t>(answer->second);
  size = answer->size;
  return true;
}

CheckValueReadAhead* changeReadAhead() { return gCurrent; }
