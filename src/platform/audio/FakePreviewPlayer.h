#pragma once

#include "audio/PreviewPlayer.h"

#include <QUrl>

#include <vector>

namespace sayloft {

// Test double: records every address it is asked to play, in order, and plays nothing (test
// machines have no MP3 decoder). Main thread.
class FakePreviewPlayer final : public PreviewPlayer
{
public:
    void play(const QUrl& url) override { m_played.push_back(url); }

    const std::vector<QUrl>& played() const { return m_played; }

private:
    std::vector<QUrl> m_played;
};

} // namespace sayloft
