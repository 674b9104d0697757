#pragma once
// A pseudo-terminal in raw mode whose device is reached through a symbolic
// link, removed again when the object ends. The object keeps a handle on the
// terminal side itself, so the line stays up while no program has it open.

#include "instrument/src/base/UniqueFd.h"

#include <string>

namespace qv7emu {

class TPtyLink {
public:
    // Throws std::runtime_error when the terminal or the link cannot be made;
    // an existing file at link is replaced only when it is a symbolic link.
    explicit TPtyLink(std::string link);
    ~TPtyLink();
    TPtyLink(const TPtyLink&) = delete;
    TPtyLink& operator=(const TPtyLink&) = delete;

    int Master() const { return master_.Get(); }
    const std::string& Link() const { return link_; }
    const std::string& DevicePath() const { return device_; }

private:
    std::string link_;
    std::string device_;
    qv7::TUniqueFd master_;
    qv7::TUniqueFd terminal_;
};

}  // namespace qv7emu
