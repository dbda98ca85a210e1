// Base of every object created by the device: keeps the device alive and
// answers GetDevice.
#pragma once
#include "d3d12/ComObject.h"

namespace platform::d3d12 {

class Device;
void AddDeviceRef(Device* device);
void ReleaseDeviceRef(Device* device);
HRESULT QueryDevice(Device* device, REFIID riid, void** out);

template <class Interface, class... Chain>
class DeviceChild : public D3D12Object<Interface, Chain...> {
public:
    explicit DeviceChild(Device* device) : m_device(device) { AddDeviceRef(device); }
    ~DeviceChild() override { ReleaseDeviceRef(m_device); }

    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** out) override { return QueryDevice(m_device, riid, out); }
    Device* GetParentDevice() const { return m_device; }

protected:
    Device* m_device;
};

} // namespace platform::d3d12
