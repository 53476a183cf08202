/*
 * Forwards each dashboard control to one call, or a short fixed sequence of calls, on the
 * coordinator, its session, the queue store or the reading settings, and maps the pace slider's
 * values to presets and back. The voice choices and the pace write the settings first and only
 * then apply or clear, so the coordinator works from the updated values.
 */
#include "dashboard/PageActions.h"

#include "coordinator/AppCoordinator.h"
#include "settings/QueueStore.h"
#include "settings/ReadingSettings.h"

#include <algorithm>
#include <cmath>

namespace sayloft::PageActions {

void previousSentence(AppCoordinator& coordinator)
{
    coordinator.session().skip(-1);
}

void togglePause(AppCoordinator& coordinator)
{
    coordinator.session().togglePause();
}

void nextSentence(AppCoordinator& coordinator)
{
    coordinator.session().skip(1);
}

void stop(AppCoordinator& coordinator)
{
    coordinator.stop();
}

void clearListened(QueueStore& queue)
{
    queue.clearListened();
}

void removeFromQueue(QueueStore& queue, const std::string& id)
{
    queue.remove(id);
}

void previewSystemVoice(AppCoordinator& coordinator, const std::string& voiceIdentifier)
{
    coordinator.previewVoice(voiceIdentifier);
}

void tryIt(AppCoordinator& coordinator)
{
    coordinator.previewVoice(std::nullopt);
}

void previewRelayVoice(AppCoordinator& coordinator, const QUrl& previewURL, const QString& voiceID)
{
    coordinator.previewElevenVoice(previewURL, voiceID);
}

void hearWord(AppCoordinator& coordinator, const PronunciationRule& rule)
{
    coordinator.say(QString::fromStdU16String(rule.word));
}

void chooseSystemVoice(ReadingSettings& settings, AppCoordinator& coordinator, const std::string& voiceIdentifier)
{
    settings.setVoiceIdentifier(voiceIdentifier);
    settings.setElevenEnabled(false);
    settings.setPremiumEnabled(false);
    // Applied last, after both online voices are switched off, so the coordinator applies the
    // system voice just stored.
    coordinator.applySpeechSettings();
}

void chooseRelayVoice(ReadingSettings& settings, AppCoordinator& coordinator)
{
    settings.setPremiumEnabled(true);
    settings.setElevenEnabled(false);
    coordinator.clearPremiumStatus();
}

void chooseElevenVoice(ReadingSettings& settings, AppCoordinator& coordinator)
{
    settings.setElevenEnabled(true);
    settings.setPremiumEnabled(false);
    coordinator.clearElevenStatus();
}

int pacePosition(PacePreset pace)
{
    const auto found = std::find(kAllPacePresets.begin(), kAllPacePresets.end(), pace);
    // The preset's index in kAllPacePresets, so the slider's positions follow that list's order.
    return found == kAllPacePresets.end() ? 1 : static_cast<int>(found - kAllPacePresets.begin());
}

PacePreset paceAtPosition(double value)
{
    if (std::isnan(value)) {
        return PacePreset::Normal;
    }
    // Rounds, then clamps: 2.6 gives 3, -1.4 gives 0 and 9 gives 5, with kPacePositions at 6.
    const double position = std::clamp(std::round(value), 0.0, static_cast<double>(kPacePositions - 1));
    return kAllPacePresets[static_cast<std::size_t>(position)];
}

void setPaceFromSlider(ReadingSettings& settings, AppCoordinator& coordinator, double value)
{
    settings.setPace(paceAtPosition(value));
    coordinator.applySpeechSettings();
}

} // namespace sayloft::PageActions
