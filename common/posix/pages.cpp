#include "common/unix/beyond_posix.hpp"

namespace remtools::unix_side {

void drop_pages(void*, std::size_t) noexcept {}

}  // namespace remtools::unix_side
