/*
 * Gives the compositor's default seat a pointer device through the wlroots virtual pointer
 * protocol. The constructor connects, binds the manager from a registry roundtrip, and requests a
 * device. A second roundtrip makes sure the device exists before a test moves the cursor. The
 * destructor destroys the device before the manager and flushes both requests before
 * disconnecting.
 */
#include "VirtualPointer.h"

#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

#include <cstdint>
#include <string_view>

namespace sayloft::test {
namespace {

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& manager = *static_cast<wl_proxy**>(data);
            // Only the first manager advertised is bound, at version 1.
            if (std::string_view(interface) == wlroots::kVirtualPointers.name && !manager)
                manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wlroots::kVirtualPointers, 1));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

} // namespace

VirtualPointer::VirtualPointer()
    : m_display(wl_display_connect(nullptr))
{
    if (!m_display)
        return;
    wl_registry* registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(registry, &kRegistryListener, &m_manager);
    // The roundtrip delivers the globals, so m_manager is set here if the compositor offers the
    // manager.
    wl_display_roundtrip(m_display);
    // The bound manager outlives the registry proxy.
    wl_registry_destroy(registry);
    if (!m_manager)
        return;
    // No seat named: the compositor's default one.
    m_pointer = static_cast<wl_proxy*>(wl_proxy_marshal_flags(
        m_manager, wlroots::kCreateVirtualPointer, &wlroots::kVirtualPointer, wl_proxy_get_version(m_manager), 0, nullptr, nullptr));
    wl_display_roundtrip(m_display);
}

VirtualPointer::~VirtualPointer()
{
    if (!m_display)
        return;
    if (m_pointer)
        wl_proxy_marshal_flags(m_pointer, wlroots::kDestroyVirtualPointer, nullptr, wl_proxy_get_version(m_pointer), WL_MARSHAL_FLAG_DESTROY);
    if (m_manager)
        wl_proxy_marshal_flags(m_manager, wlroots::kDestroyVirtualPointers, nullptr, wl_proxy_get_version(m_manager), WL_MARSHAL_FLAG_DESTROY);
    // The roundtrip sends the destroy requests before the connection closes.
    wl_display_roundtrip(m_display);
    wl_display_disconnect(m_display);
}

} // namespace sayloft::test
