#include "VirtualPointer.h"

#include <wayland-client.h>

#include <cstdint>
#include <string_view>

namespace sayloft::test {
namespace {

// The virtual pointer protocol's messages as they go over the wire: Debian ships no description of
// it to generate them from. Only creating and destroying the device is ever sent.
const wl_interface* const kNoTypes[] = { nullptr, nullptr, nullptr, nullptr, nullptr };

constexpr const wl_interface** types(const wl_interface* const* list)
{
    return const_cast<const wl_interface**>(list);
}

const wl_message kPointerRequests[] = {
    { "motion", "uff", types(kNoTypes) },
    { "motion_absolute", "uuuuu", types(kNoTypes) },
    { "button", "uuu", types(kNoTypes) },
    { "axis", "uuf", types(kNoTypes) },
    { "frame", "", types(kNoTypes) },
    { "axis_source", "u", types(kNoTypes) },
    { "axis_stop", "uu", types(kNoTypes) },
    { "axis_discrete", "uufi", types(kNoTypes) },
    { "destroy", "", types(kNoTypes) },
};
const wl_interface kPointer = { "zwlr_virtual_pointer_v1", 1, 9, kPointerRequests, 0, nullptr };
const wl_interface* const kCreateTypes[] = { &wl_seat_interface, &kPointer };
const wl_message kManagerRequests[] = {
    { "create_virtual_pointer", "?on", types(kCreateTypes) },
    { "destroy", "", types(kNoTypes) },
};
const wl_interface kManager = { "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr };

constexpr std::uint32_t kCreate = 0;
constexpr std::uint32_t kDestroyManager = 1;
constexpr std::uint32_t kDestroyPointer = 8;

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& manager = *static_cast<wl_proxy**>(data);
            if (std::string_view(interface) == kManager.name && !manager)
                manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManager, 1));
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
    wl_display_roundtrip(m_display);
    wl_registry_destroy(registry);
    if (!m_manager)
        return;
    // No seat named: the compositor's default one.
    m_pointer = static_cast<wl_proxy*>(wl_proxy_marshal_flags(
        m_manager, kCreate, &kPointer, wl_proxy_get_version(m_manager), 0, nullptr, nullptr));
    wl_display_roundtrip(m_display);
}

VirtualPointer::~VirtualPointer()
{
    if (!m_display)
        return;
    if (m_pointer)
        wl_proxy_marshal_flags(m_pointer, kDestroyPointer, nullptr, wl_proxy_get_version(m_pointer), WL_MARSHAL_FLAG_DESTROY);
    if (m_manager)
        wl_proxy_marshal_flags(m_manager, kDestroyManager, nullptr, wl_proxy_get_version(m_manager), WL_MARSHAL_FLAG_DESTROY);
    wl_display_roundtrip(m_display);
    wl_display_disconnect(m_display);
}

} // namespace sayloft::test
