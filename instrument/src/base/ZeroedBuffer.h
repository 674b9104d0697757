#pragma once
// A zero-filled array of a trivial type taken from calloc. A large one comes
// as fresh pages that the system fills when they are first touched, so
// megabytes of sample buffers cost the instrument's start nothing until a
// record is written into them.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace qv7 {

template <typename T>
class TZeroedBuffer {
    static_assert(std::is_trivial_v<T>, "an element of zero bytes must be a valid value");

public:
    TZeroedBuffer() = default;
    explicit TZeroedBuffer(std::size_t size) : data_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size)
    {
        if (size != 0 && !data_)
            throw std::bad_alloc();
    }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }

private:
    struct TFree {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, TFree> data_;
    std::size_t size_ = 0;
};

}  // namespace qv7
