#pragma once
// The device enumerator interface. The records and their format belong to the
// implementing class; Next hands out a freshly allocated array of them, which
// the caller owns.

#include <cstdint>
#include <memory>
#include <vector>

namespace qv7 {

using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

class IEnumDevice {
public:
    virtual ~IEnumDevice() = default;
    virtual HRESULT Next(std::uint32_t count, std::vector<std::uint8_t>& records, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(std::shared_ptr<IEnumDevice>& enumerator) = 0;
};

}  // namespace qv7
