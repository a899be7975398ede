// A byte source that hands out its data in chosen pieces, and can fail partway.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/os/source.hpp"

namespace testing_support {

class piece_source final : public remtools::byte_source {
 public:
  // Pieces cycle through `pieces` (each > 0); after `fail_at` bytes every read fails with
  // `error`.
  piece_source(std::string data, std::vector<std::size_t> pieces, std::size_t fail_at = SIZE_MAX,
               int error = EIO)
      : data_(std::move(data)), pieces_(std::move(pieces)), fail_at_(fail_at), error_(error) {}
  piece_source(std::string data, std::size_t piece, std::size_t fail_at = SIZE_MAX, int error = EIO)
      : piece_source(std::move(data), std::vector<std::size_t>{piece}, fail_at, error) {}

  remtools::read_result read(char* p, std::size_t n) noexcept override {
    if (sent_ >= fail_at_) return {0, error_};
    const std::size_t piece = pieces_[next_++ % pieces_.size()];
    const std::size_t k = std::min({n, piece, data_.size() - sent_, fail_at_ - sent_});
    std::memcpy(p, data_.data() + sent_, k);
    sent_ += k;
    return {k, 0};
  }
  std::size_t sent() const { return sent_; }

 private:
  std::string data_;
  std::vector<std::size_t> pieces_;
  std::size_t fail_at_;
  int error_;
  std::size_t sent_ = 0;
  std::size_t next_ = 0;
};

}  // namespace testing_support
