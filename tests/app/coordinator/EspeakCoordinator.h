#pragma once

#include "Calendar.h"
#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakePreviewPlayer.h"
#include "audio/FakeSystemSounds.h"
#include "capture/FakeWindowSelection.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "coordinator/AccessibilityExtractors.h"
#include "coordinator/AppCoordinator.h"
#include "defaults/FakeDefaults.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "keychain/FakeKeychain.h"
#include "log/FakeLogger.h"
#include "ocr/FakeTextRecognizer.h"
#include "settings/ReadingSettings.h"
#include "speech/EspeakSynthesizer.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <memory>

namespace sayloft::test {

// The coordinator speaking with espeak-ng in real time into an output that plays as fast as it is
// given, over the desktop ports its user brings (real ones or doubles). The stores, the keyring, the
// hot keys, the sounds, recognition and the network are doubles that stay out of the way. For the
// suites and benchmarks that hear a reading or a preview. Main thread.
struct EspeakCoordinator
{
    struct Desktop
    {
        Workspace& workspace;
        WindowCapture& capture;
        AccessibilityBackend& accessibility;
        AccessibilityPermission& permission;
    };

    explicit EspeakCoordinator(Desktop desktop);

    EspeakSynthesizer synth;
    SteadyClock clock;
    FakeAudioOutput output { clock };
    FakeAudioOutput onlineOutput { clock };
    FakePreviewPlayer previewPlayer;
    QTemporaryDir folder;
    FakeDefaults defaults { folder.path().toStdString() };
    FakeKeychain keychain;
    FakeTextRecognizer recognizer;
    FakeWindowSelection selection;
    FakeGlobalHotkeys hotkeys;
    FakeSystemSounds sounds;
    FakeLogger logger;
    LocalCalendar calendar;
    TimerScheduler scheduler;
    QNetworkAccessManager network;
    HttpClient http { network };
    ReadingSettings settings { defaults };
    std::unique_ptr<AccessibilityExtractors> extractors; // on the desktop's accessibility layer
    std::unique_ptr<AppCoordinator> coordinator;
};

} // namespace sayloft::test
