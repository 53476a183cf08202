/*
 * Forwards each preview to a player made by the module's create function, which is looked up on
 * the first play; when no player was made, every play logs the module's error instead.
 */
#include "audio/ModulePreviewPlayer.h"

#include "log/Logger.h"

#include <QUrl>

namespace sayloft {

ModulePreviewPlayer::ModulePreviewPlayer(std::filesystem::path moduleFolder, Logger& logger)
    : m_module(std::move(moduleFolder), kModuleName)
    , m_logger(logger)
{
}

ModulePreviewPlayer::~ModulePreviewPlayer() = default;

void ModulePreviewPlayer::play(const QUrl& url)
{
    if (!m_tried) {
        // Set first, so a failed load is never retried.
        m_tried = true;
        using Create = PreviewPlayer*();
        if (auto* create = m_module.function<Create>(kCreateFunction))
            m_player.reset(create());
    }
    if (m_player)
        m_player->play(url);
    else
        m_logger.error("app", "voice previews: unavailable, " + m_module.error());
}

} // namespace sayloft
