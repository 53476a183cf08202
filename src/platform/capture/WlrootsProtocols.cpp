/*
 * Describes four protocols (layer shell, xdg output, screen copy and virtual pointer) as
 * libwayland wl_interface tables, so their proxies can be created and marshalled by hand. Each
 * message array lists requests or events in wire order, and a message's index there is the opcode
 * that the header's constants name. Each types array holds one entry per signature argument,
 * naming the interface of object and new-id arguments and null for the rest.
 */
#include "capture/WlrootsProtocols.h"

#include <wayland-client.h>

namespace sayloft::wlroots {
namespace {

// Shared by messages that have no object arguments; its seven nulls cover the longest such
// signature, which has five arguments.
const wl_interface* const kNoTypes[] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

// wl_message's types field is a non-const pointer to pointer, so the const list is cast only to
// fit that field.
constexpr const wl_interface** types(const wl_interface* const* list)
{
    return const_cast<const wl_interface**>(list);
}

// A message's index is its opcode: ack_configure at 6 and destroy at 7 match kAckConfigure and
// kDestroyLayerSurface.
const wl_message kLayerSurfaceRequests[] = {
    { "set_size", "uu", types(kNoTypes) },
    { "set_anchor", "u", types(kNoTypes) },
    { "set_exclusive_zone", "i", types(kNoTypes) },
    { "set_margin", "iiii", types(kNoTypes) },
    { "set_keyboard_interactivity", "u", types(kNoTypes) },
    { "get_popup", "o", types(kNoTypes) },
    { "ack_configure", "u", types(kNoTypes) },
    { "destroy", "", types(kNoTypes) },
};
const wl_message kLayerSurfaceEvents[] = {
    { "configure", "uuu", types(kNoTypes) },
    { "closed", "", types(kNoTypes) },
};
// Traced against "no?ous": the new id gets kLayerSurface, o gets wl_surface, ?o gets a nullable
// wl_output, and u (the layer) and s (the namespace) get null.
const wl_interface* const kGetLayerSurfaceTypes[]
    = { &kLayerSurface, &wl_surface_interface, &wl_output_interface, nullptr, nullptr };
const wl_message kLayerShellRequests[] = { { "get_layer_surface", "no?ous", types(kGetLayerSurfaceTypes) } };

const wl_message kOutputPlaceRequests[] = { { "destroy", "", types(kNoTypes) } };
const wl_message kOutputPlaceEvents[] = {
    { "logical_position", "ii", types(kNoTypes) },
    { "logical_size", "ii", types(kNoTypes) },
    { "done", "", types(kNoTypes) },
};
const wl_interface* const kGetOutputPlaceTypes[] = { &kOutputPlace, &wl_output_interface };
const wl_message kOutputPlacesRequests[] = {
    { "destroy", "", types(kNoTypes) },
    { "get_xdg_output", "no", types(kGetOutputPlaceTypes) },
};

const wl_interface* const kCopyTypes[] = { &wl_buffer_interface };
const wl_message kScreenCopyFrameRequests[] = {
    { "copy", "o", types(kCopyTypes) },
    { "destroy", "", types(kNoTypes) },
};
const wl_message kScreenCopyFrameEvents[] = {
    { "buffer", "uuuu", types(kNoTypes) },
    { "flags", "u", types(kNoTypes) },
    { "ready", "uuu", types(kNoTypes) },
    { "failed", "", types(kNoTypes) },
};
// Traced against "nio": the new frame, then the int overlay_cursor with no interface, then the
// output.
const wl_interface* const kCaptureOutputTypes[] = { &kScreenCopyFrame, nullptr, &wl_output_interface };
const wl_interface* const kCaptureRegionTypes[]
    = { &kScreenCopyFrame, nullptr, &wl_output_interface, nullptr, nullptr, nullptr, nullptr };
const wl_message kScreenCopyRequests[] = {
    { "capture_output", "nio", types(kCaptureOutputTypes) },
    { "capture_output_region", "nioiiii", types(kCaptureRegionTypes) },
    { "destroy", "", types(kNoTypes) },
};

const wl_message kVirtualPointerRequests[] = {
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
// Traced against "?on": a nullable seat comes first, then the new pointer, in the same order as
// the types.
const wl_interface* const kCreateVirtualPointerTypes[] = { &wl_seat_interface, &kVirtualPointer };
const wl_message kVirtualPointersRequests[] = {
    { "create_virtual_pointer", "?on", types(kCreateVirtualPointerTypes) },
    { "destroy", "", types(kNoTypes) },
};

} // namespace

// Method and event counts must equal their arrays' lengths: there are nine requests here, so
// destroy at index 8 stays in range.
const wl_interface kVirtualPointer = { "zwlr_virtual_pointer_v1", 1, 9, kVirtualPointerRequests, 0, nullptr };
const wl_interface kVirtualPointers
    = { "zwlr_virtual_pointer_manager_v1", 1, 2, kVirtualPointersRequests, 0, nullptr };
const wl_interface kLayerSurface = { "zwlr_layer_surface_v1", 1, 8, kLayerSurfaceRequests, 2, kLayerSurfaceEvents };
const wl_interface kLayerShell = { "zwlr_layer_shell_v1", 1, 1, kLayerShellRequests, 0, nullptr };
const wl_interface kOutputPlace = { "zxdg_output_v1", 1, 1, kOutputPlaceRequests, 3, kOutputPlaceEvents };
const wl_interface kOutputPlaces = { "zxdg_output_manager_v1", 1, 2, kOutputPlacesRequests, 0, nullptr };
const wl_interface kScreenCopyFrame
    = { "zwlr_screencopy_frame_v1", 1, 2, kScreenCopyFrameRequests, 4, kScreenCopyFrameEvents };
const wl_interface kScreenCopy = { "zwlr_screencopy_manager_v1", 1, 3, kScreenCopyRequests, 0, nullptr };

} // namespace sayloft::wlroots
