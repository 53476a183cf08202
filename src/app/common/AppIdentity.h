#pragma once

#include <string_view>

namespace sayloft {

// The program's own identifier: it names the config domain, the keychain service and the log subsystem.
inline constexpr std::string_view kBundleIdentifier = "com.sayloft.app";

// Log categories, one per area.
namespace LogCategory {
inline constexpr std::string_view kApp = "app";
inline constexpr std::string_view kAccessibility = "ax";
inline constexpr std::string_view kReading = "reading";
inline constexpr std::string_view kOcr = "ocr";
inline constexpr std::string_view kElevenLabs = "elevenlabs";
inline constexpr std::string_view kFeedback = "feedback";
} // namespace LogCategory

// The developer switch that lets excerpts of read text into the log.
inline constexpr std::string_view kDevLogExcerptsKey = "devLogExcerpts";

} // namespace sayloft
