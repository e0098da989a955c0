#pragma once
// The one failure the picture layer raises itself: a picture or a draw larger than a
// conversion may hold. It is an allocation failure, so every caller's out-of-memory path takes it.

#include <new>

namespace velmora {

class PictureTooLarge : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Out of system resources"; }
};

} // namespace velmora
