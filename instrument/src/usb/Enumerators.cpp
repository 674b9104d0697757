/*
 * Keeps the cursor shared by the enumerators: index_ starts at -1, before the first device, and
 * Skip, Reset, SetIndex and Clone move or copy it within count_. The hardware enumerator fills
 * devices_ from its lister in its constructor and again on each Reset, so a reset both rewinds the
 * cursor and walks the present devices anew.
 */
#include "usb/Enumerators.h"

namespace qv7 {

void TCustomEnumDevice::SetIndex(int index)
{
    // An index outside -1 to count_ - 1 is ignored, and the cursor stays where it was.
    if (index >= -1 && index < count_)
        index_ = index;
}

HRESULT TCustomEnumDevice::Skip(std::uint32_t count)
{
    // Widened so that a large count cannot wrap. With index_ 1 and count_ 3, Skip(1) lands on 2
    // and returns S_OK, while Skip(5) stops at 2 and returns S_FALSE.
    const long long next = static_cast<long long>(index_) + count;
    if (next < count_) {
        index_ = static_cast<int>(next);
        return S_OK;
    }
    index_ = count_ - 1;
    return S_FALSE;
}

HRESULT TCustomEnumDevice::Reset()
{
    index_ = -1;
    return S_OK;
}

HRESULT TCustomEnumDevice::Clone(std::shared_ptr<IEnumDevice>& enumerator)
{
    enumerator.reset();
    std::shared_ptr<TCustomEnumDevice> copy = CreateSame();
    if (!copy)
        return E_OUTOFMEMORY;
    // If the copy lists fewer devices than this index, SetIndex ignores the index and the copy
    // keeps its own position.
    copy->SetIndex(index_);
    enumerator = std::move(copy);
    return S_OK;
}

TCustomHWEnumDevice::TCustomHWEnumDevice(const TGuid& guid, std::shared_ptr<IDeviceLister> lister)
    : TCustomGUIDEnumDevice(guid), lister_(std::move(lister))
{
    Refresh();
}

TCustomHWEnumDevice::~TCustomHWEnumDevice()
{
    Clear();
}

HRESULT TCustomHWEnumDevice::Reset()
{
    TCustomEnumDevice::Reset();
    Refresh();
    return S_OK;
}

void TCustomHWEnumDevice::Clear()
{
    devices_.clear();
}

void TCustomHWEnumDevice::Refresh()
{
    Clear();
    // count_ is zeroed first so that it never describes a list that has just been cleared.
    count_ = 0;
    if (lister_)
        devices_ = lister_->PresentDevices(guid_);
    count_ = static_cast<int>(devices_.size());
}

}  // namespace qv7
