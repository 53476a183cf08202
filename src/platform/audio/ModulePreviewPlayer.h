#pragma once

#include "audio/PreviewPlayer.h"
#include "module/RuntimeModule.h"

#include <memory>

namespace sayloft {

class Logger;

// Previews played by QtPreviewPlayer from the program's preview module, loaded by the first
// preview, so that Qt Multimedia and its media libraries are loaded only once a preview is asked
// for. When the module cannot be loaded, previews are unavailable: that is logged at the first
// preview and nothing plays. Main thread; owned by the program's services.
class ModulePreviewPlayer final : public PreviewPlayer
{
public:
    // The name of the module's file in the program's module folder, and the function that makes
    // its player: PreviewPlayer* (), owned by the caller, made and used on the main thread.
    static constexpr const char* kModuleName = "sayloft-previews";
    static constexpr const char* kCreateFunction = "sayloftCreatePreviewPlayer";

    ModulePreviewPlayer(std::filesystem::path moduleFolder, Logger& logger);
    ~ModulePreviewPlayer() override;

    void play(const QUrl& url) override;

private:
    RuntimeModule m_module;
    Logger& m_logger;
    bool m_tried = false;
    std::unique_ptr<PreviewPlayer> m_player;
};

} // namespace sayloft
