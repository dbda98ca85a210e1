// A Vulkan layer that writes one line per vkQueuePresentKHR to the file
// named by CORVADEL_PRESENT_CLOCK:
//
//   <present> <monotonic ns> <process CPU ns>
//
// The CPU time is the whole process's (all threads, user and system), read
// as the present returns. On lavapipe the device's work is CPU work in the
// same process, so this is a figure that a shared machine's load disturbs far
// less than the wall clock. The frame benchmark loads it into the live run
// and into the replay alike, so both are read at the same point of a frame.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

// Size of the device table; CreateDevice leaves a device out when no slot is free or holds its
// key.
#define kMaxDevices 8

typedef struct DeviceLink {
  void* key;  // the loader's dispatch table, shared by a device and its queues
  PFN_vkGetDeviceProcAddr next_gdpa;
  PFN_vkQueuePresentKHR next_present;
} DeviceLink;

// Guards every global below; the calls to the next layer are made after it is released.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static PFN_vkGetInstanceProcAddr g_next_gipa;
static DeviceLink g_devices[kMaxDevices];
// -1 means nothing is logged: the variable is unset or empty, open failed, or a write failed.
static int g_log = -1;
// Counts logged presents only, so the first line reads 1.
static uint64_t g_presents;

// Under the loader's convention, the first pointer-sized word of a dispatchable handle points at
// the dispatch table. A device and its queues share that word, which lets a queue find its
// device's entry.
static void* DispatchKey(const void* handle) { return *(void* const*)handle; }

static DeviceLink* FindDevice(const void* handle) {
  void* key = DispatchKey(handle);
  for (int i = 0; i < kMaxDevices; ++i)
    if (g_devices[i].key == key) return &g_devices[i];
  return NULL;
}

// Seconds and nanoseconds combined into one 64-bit count.
static uint64_t Nanoseconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

// The next layer's present is looked up under the lock but called outside it, and both clocks are
// read only once it returns, so the figures include the present itself. A queue of an unregistered
// device gets VK_ERROR_DEVICE_LOST without reaching the driver.
static VKAPI_ATTR VkResult VKAPI_CALL PresentClock_QueuePresentKHR(VkQueue queue,
                                                                   const VkPresentInfoKHR* info) {
  pthread_mutex_lock(&g_lock);
  DeviceLink* link = FindDevice(queue);
  PFN_vkQueuePresentKHR next = link ? link->next_present : NULL;
  pthread_mutex_unlock(&g_lock);
  if (!next) return VK_ERROR_DEVICE_LOST;
  VkResult result = next(queue, info);

  uint64_t wall = Nanoseconds(CLOCK_MONOTONIC);
  uint64_t cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  pthread_mutex_lock(&g_lock);
  if (g_log >= 0) {
    char line[96];
    int n = snprintf(line, sizeof line, "%llu %llu %llu\n", (unsigned long long)++g_presents,
                     (unsigned long long)wall, (unsigned long long)cpu);
    // One write per line with O_APPEND: a reader never sees half a line.
    if (write(g_log, line, (size_t)n) != n) {
      // After a short or failed write the file is closed and logging stops until a later instance
      // creation opens it again.
      close(g_log);
      g_log = -1;
    }
  }
  pthread_mutex_unlock(&g_lock);
  return result;
}

// Finds the loader's link entry and advances it before calling down, so the next layer sees its
// own link. The log opens only once, after the instance exists, and is kept across later
// instances.
static VKAPI_ATTR VkResult VKAPI_CALL PresentClock_CreateInstance(const VkInstanceCreateInfo* info,
                                                                  const VkAllocationCallbacks* allocator,
                                                                  VkInstance* instance) {
  VkLayerInstanceCreateInfo* chain = (VkLayerInstanceCreateInfo*)info->pNext;
  while (chain && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                    chain->function == VK_LAYER_LINK_INFO))
    chain = (VkLayerInstanceCreateInfo*)chain->pNext;
  if (!chain) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
  PFN_vkCreateInstance next_create = (PFN_vkCreateInstance)next_gipa(NULL, "vkCreateInstance");
  if (!next_create) return VK_ERROR_INITIALIZATION_FAILED;
  VkResult result = next_create(info, allocator, instance);
  if (result != VK_SUCCESS) return result;

  pthread_mutex_lock(&g_lock);
  g_next_gipa = next_gipa;
  const char* path = getenv("CORVADEL_PRESENT_CLOCK");
  if (g_log < 0 && path && *path) g_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pthread_mutex_unlock(&g_lock);
  return VK_SUCCESS;
}

// Same chain walk as for instances. The device takes the first empty slot or the slot already
// holding its dispatch key, and the next present is resolved once here so each present needs no
// further lookup.
static VKAPI_ATTR VkResult VKAPI_CALL PresentClock_CreateDevice(VkPhysicalDevice gpu,
                                                                const VkDeviceCreateInfo* info,
                                                                const VkAllocationCallbacks* allocator,
                                                                VkDevice* device) {
  VkLayerDeviceCreateInfo* chain = (VkLayerDeviceCreateInfo*)info->pNext;
  while (chain && !(chain->sType == VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO &&
                    chain->function == VK_LAYER_LINK_INFO))
    chain = (VkLayerDeviceCreateInfo*)chain->pNext;
  if (!chain) return VK_ERROR_INITIALIZATION_FAILED;
  PFN_vkGetInstanceProcAddr next_gipa = chain->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  PFN_vkGetDeviceProcAddr next_gdpa = chain->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  chain->u.pLayerInfo = chain->u.pLayerInfo->pNext;
  PFN_vkCreateDevice next_create = (PFN_vkCreateDevice)next_gipa(NULL, "vkCreateDevice");
  if (!next_create) return VK_ERROR_INITIALIZATION_FAILED;
  VkResult result = next_create(gpu, info, allocator, device);
  if (result != VK_SUCCESS) return result;

  pthread_mutex_lock(&g_lock);
  for (int i = 0; i < kMaxDevices; ++i) {
    DeviceLink* link = &g_devices[i];
    if (link->key && link->key != DispatchKey(*device)) continue;
    link->key = DispatchKey(*device);
    link->next_gdpa = next_gdpa;
    link->next_present = (PFN_vkQueuePresentKHR)next_gdpa(*device, "vkQueuePresentKHR");
    break;
  }
  pthread_mutex_unlock(&g_lock);
  return VK_SUCCESS;
}

static VKAPI_ATTR void VKAPI_CALL PresentClock_DestroyDevice(VkDevice device,
                                                             const VkAllocationCallbacks* allocator) {
  pthread_mutex_lock(&g_lock);
  DeviceLink* link = FindDevice(device);
  PFN_vkDestroyDevice next =
      link ? (PFN_vkDestroyDevice)link->next_gdpa(device, "vkDestroyDevice") : NULL;
  if (link) memset(link, 0, sizeof *link);
  pthread_mutex_unlock(&g_lock);
  if (next) next(device, allocator);
}

// Declared ahead so that OwnFunction can return it.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PresentClock_GetDeviceProcAddr(VkDevice device, const char* name);

// The device-level functions this layer intercepts; any other name is passed down the chain.
static PFN_vkVoidFunction OwnFunction(const char* name) {
  if (!strcmp(name, "vkQueuePresentKHR")) return (PFN_vkVoidFunction)PresentClock_QueuePresentKHR;
  if (!strcmp(name, "vkDestroyDevice")) return (PFN_vkVoidFunction)PresentClock_DestroyDevice;
  if (!strcmp(name, "vkGetDeviceProcAddr")) return (PFN_vkVoidFunction)PresentClock_GetDeviceProcAddr;
  return NULL;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PresentClock_GetDeviceProcAddr(VkDevice device, const char* name) {
  PFN_vkVoidFunction own = OwnFunction(name);
  if (own) return own;
  pthread_mutex_lock(&g_lock);
  // A null device or one not registered yields NULL for any function the layer does not intercept.
  DeviceLink* link = device ? FindDevice(device) : NULL;
  PFN_vkGetDeviceProcAddr next = link ? link->next_gdpa : NULL;
  pthread_mutex_unlock(&g_lock);
  return next ? next(device, name) : NULL;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL PresentClock_GetInstanceProcAddr(VkInstance instance,
                                                                          const char* name) {
  // Device functions are answered here too, since an application may fetch them through the
  // instance.
  if (!strcmp(name, "vkCreateInstance")) return (PFN_vkVoidFunction)PresentClock_CreateInstance;
  if (!strcmp(name, "vkCreateDevice")) return (PFN_vkVoidFunction)PresentClock_CreateDevice;
  if (!strcmp(name, "vkGetInstanceProcAddr")) return (PFN_vkVoidFunction)PresentClock_GetInstanceProcAddr;
  PFN_vkVoidFunction own = OwnFunction(name);
  if (own) return own;
  pthread_mutex_lock(&g_lock);
  PFN_vkGetInstanceProcAddr next = g_next_gipa;
  pthread_mutex_unlock(&g_lock);
  return next ? next(instance, name) : NULL;
}
