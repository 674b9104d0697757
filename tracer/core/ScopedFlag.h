#pragma once
// Re-entrance guard: sets a flag for a scope and gives it back its value on
// every way out, exceptions included, so a command that throws never leaves
// its handlers switched off.

namespace gx514 {

class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~TScopedFlag() { flag_ = before_; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& flag_;
    const bool before_;
};

}  // namespace gx514
