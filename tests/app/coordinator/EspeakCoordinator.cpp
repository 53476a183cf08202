/*
 * Builds the test coordinator on top of the desktop ports it is given. The espeak synthesizer and
 * the coordinator's preferred-language port share one function that returns a single English tag.
 * The fake output is set to play as fast as it is given. The accessibility extractors are built on
 * the desktop's accessibility backend before the coordinator, whose selection and cursor extractor
 * ports come from them.
 */
#include "EspeakCoordinator.h"

#include <string>
#include <vector>

namespace sayloft::test {

namespace {

// Passed both to the synthesizer and as the coordinator's preferred languages, so both see the
// same one-entry list.
std::vector<std::string> english()
{
    return { "en-US" };
}

} // namespace

EspeakCoordinator::EspeakCoordinator(Desktop desktop)
    : synth(english)
{
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    // Has to exist before the coordinator is built, because its selection and cursor extractors
    // are dereferenced into the coordinator's ports below.
    extractors = std::make_unique<AccessibilityExtractors>(desktop.accessibility, logger, clock, defaults);
    coordinator = std::make_unique<AppCoordinator>(settings,
        CoordinatorPorts { .defaults = defaults,
            .keychain = keychain,
            .workspace = desktop.workspace,
            .capture = desktop.capture,
            .selection = selection,
            .recognizer = recognizer,
            .selectionExtractor = extractors->selection(),
            .cursorExtractor = extractors->cursor(),
            .accessibilityPermission = desktop.permission,
            .hotkeys = hotkeys,
            .synthesizer = synth,
            .audio = output,
            .onlineAudio = onlineOutput,
            .previewPlayer = previewPlayer,
            .sounds = sounds,
            .logger = logger,
            .clock = clock,
            .calendar = calendar,
            .currentDate = [] { return 800000000.0; },
            .scheduler = scheduler,
            .http = http,
            .service = {},
            .preferredLanguages = english });
}

} // namespace sayloft::test
