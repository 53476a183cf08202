#pragma once

#include "speech/SpeechSynthesizer.h"

#include <string>
#include <vector>

namespace sayloft::test {

// Passes every call on to a real synthesizer and keeps the texts it was asked to render, so that
// an end-to-end test can check what was spoken. Main thread.
class RecordingSynthesizer final : public SpeechSynthesizer
{
public:
    // `inner` must outlive this.
    explicit RecordingSynthesizer(SpeechSynthesizer& inner);

    // The texts given to render() and renderOnWorker(), in order (UTF-8).
    const std::vector<std::string>& renderedTexts() const { return m_texts; }

    bool isAvailable() const override;
    std::vector<VoiceInfo> voices() const override;
    std::string defaultVoiceId() const override;
    void warmUp() override;
    RenderId render(SynthesisRequest request, QObject* context, ChunkHandler onChunk) override;
    RenderId renderOnWorker(SynthesisRequest request, ChunkHandler onChunk) override;
    void cancel(RenderId id) override;

private:
    SpeechSynthesizer& m_inner;
    std::vector<std::string> m_texts;
};

} // namespace sayloft::test
