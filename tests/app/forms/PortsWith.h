#pragma once

#include "coordinator/CoordinatorPorts.h"

namespace sayloft::test {

// `ports` with the hot-key layer, the accessibility permission and the keychain replaced where one
// is given, so that a suite can put a real or a hanging service among the doubles.
inline CoordinatorPorts portsWith(const CoordinatorPorts& p, GlobalHotkeys* hotkeys,
    AccessibilityPermission* permission = nullptr, Keychain* keychain = nullptr)
{
    return CoordinatorPorts { .defaults = p.defaults,
        .keychain = keychain ? *keychain : p.keychain,
        .workspace = p.workspace,
        .capture = p.capture,
        .selection = p.selection,
        .recognizer = p.recognizer,
        .selectionExtractor = p.selectionExtractor,
        .cursorExtractor = p.cursorExtractor,
        .accessibilityPermission = permission ? *permission : p.accessibilityPermission,
        .hotkeys = hotkeys ? *hotkeys : p.hotkeys,
        .synthesizer = p.synthesizer,
        .audio = p.audio,
        .onlineAudio = p.onlineAudio,
        .previewPlayer = p.previewPlayer,
        .sounds = p.sounds,
        .logger = p.logger,
        .clock = p.clock,
        .calendar = p.calendar,
        .currentDate = p.currentDate,
        .scheduler = p.scheduler,
        .http = p.http,
        .service = p.service,
        .preferredLanguages = p.preferredLanguages,
        .onCall = p.onCall,
        .session = p.session,
        .desktop = p.desktop };
}

} // namespace sayloft::test
