/*
 * Wraps a Vulkan command pool as a D3D12 command allocator. Acquire lends the pool's command
 * buffers out one after another, and Reset rewinds the pool so the same buffers are handed out
 * again from the first. Scratch buffers and the TransientPool belong to the lists recorded between
 * two resets. Vulkan objects are passed to the device's scheduler for disposal rather than
 * destroyed at once.
 */
#include "d3d12/CommandAllocator.h"
#include "d3d12/Device.h"

namespace platform::d3d12 {

HRESULT CommandAllocator::Create(Device* device, D3D12_COMMAND_LIST_TYPE type, CommandAllocator** out)
{
    // Only direct, compute and copy lists are accepted, and each gets a pool on the device's queue
    // family.
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT && type != D3D12_COMMAND_LIST_TYPE_COMPUTE &&
        type != D3D12_COMMAND_LIST_TYPE_COPY)
        return E_INVALIDARG;
    CommandAllocator* allocator = new CommandAllocator(device);
    allocator->m_type = type;
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.queueFamilyIndex = device->QueueFamily();
    // On failure m_pool is set to null before Release, so the destructor is handed a null pool to
    // dispose.
    if (vkCreateCommandPool(device->Vk(), &info, nullptr, &allocator->m_pool) != VK_SUCCESS) {
        allocator->m_pool = VK_NULL_HANDLE;
        allocator->Release();
        return E_OUTOFMEMORY;
    }
    *out = allocator;
    return S_OK;
}

CommandAllocator::~CommandAllocator()
{
    // Destroying the pool frees its buffers, which may still be executing.
    DisposeScratch();
    m_device->Scheduler().Dispose(VK_OBJECT_TYPE_COMMAND_POOL, m_pool);
}

void CommandAllocator::DisposeScratch()
{
    for (auto& [buffer, memory] : m_scratch) {
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_BUFFER, buffer);
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_DEVICE_MEMORY, memory);
    }
    m_scratch.clear();
}

// Creates a device-local buffer usable as a copy source and target, bound at offset 0 to its own
// allocation. If either step fails, nothing is kept and a null buffer is returned.
VkBuffer CommandAllocator::Scratch(VkDeviceSize size)
{
    VkDevice vk = m_device->Vk();
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(vk, &info, nullptr, &buffer) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(vk, buffer, &needs);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    int32_t type = m_device->FindMemoryType(needs.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (type < 0 || (alloc.memoryTypeIndex = uint32_t(type), vkAllocateMemory(vk, &alloc, nullptr, &memory)) !=
                        VK_SUCCESS) {
        vkDestroyBuffer(vk, buffer, nullptr);
        return VK_NULL_HANDLE;
    }
    vkBindBufferMemory(vk, buffer, memory, 0);
    // Recorded here so that Reset or destruction disposes it.
    m_scratch.emplace_back(buffer, memory);
    return buffer;
}

HRESULT STDMETHODCALLTYPE CommandAllocator::Reset()
{
    // If the pool cannot be reset, nothing else changes.
    if (vkResetCommandPool(m_device->Vk(), m_pool, 0) != VK_SUCCESS)
        return E_FAIL;
    DisposeScratch();
    m_transients.Reset();
    // From here Acquire hands out the already allocated buffers again, first to last.
    m_used = 0;
    return S_OK;
}

VkCommandBuffer CommandAllocator::Acquire()
{
    // Reuses a buffer already allocated before allocating one more. A failed allocation leaves
    // m_used unchanged.
    if (m_used < m_buffers.size())
        return m_buffers[m_used++];
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = m_pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(m_device->Vk(), &info, &buffer) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    m_buffers.push_back(buffer);
    ++m_used;
    return buffer;
}

void CommandAllocator::OnNameChanged()
{
    m_device->SetDebugName(VK_OBJECT_TYPE_COMMAND_POOL, reinterpret_cast<uint64_t>(m_pool), m_name);
}

} // namespace platform::d3d12
