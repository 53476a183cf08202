/*
 * Decorates a synthesizer: each call is forwarded to the wrapped one, and both render paths first
 * store the request's text, converted from UTF-16 to UTF-8. A text is therefore recorded even when
 * the inner render later fails or is cancelled.
 */
#include "RecordingSynthesizer.h"

#include <QString>

namespace sayloft::test {

RecordingSynthesizer::RecordingSynthesizer(SpeechSynthesizer& inner)
    : m_inner(inner)
{
    // Relays the inner synthesizer's voice changes to anyone listening to this wrapper.
    connect(&m_inner, &SpeechSynthesizer::voicesChanged, this, &SpeechSynthesizer::voicesChanged);
}

bool RecordingSynthesizer::isAvailable() const
{
    return m_inner.isAvailable();
}

std::vector<VoiceInfo> RecordingSynthesizer::voices() const
{
    return m_inner.voices();
}

std::string RecordingSynthesizer::defaultVoiceId() const
{
    return m_inner.defaultVoiceId();
}

void RecordingSynthesizer::warmUp()
{
    m_inner.warmUp();
}

SpeechSynthesizer::RenderId RecordingSynthesizer::render(
    SynthesisRequest request, QObject* context, ChunkHandler onChunk)
{
    // Recorded before the request is moved into the inner call.
    m_texts.push_back(QString::fromStdU16String(request.text).toStdString());
    return m_inner.render(std::move(request), context, std::move(onChunk));
}

SpeechSynthesizer::RenderId RecordingSynthesizer::renderOnWorker(SynthesisRequest request, ChunkHandler onChunk)
{
    m_texts.push_back(QString::fromStdU16String(request.text).toStdString());
    return m_inner.renderOnWorker(std::move(request), std::move(onChunk));
}

void RecordingSynthesizer::cancel(RenderId id)
{
    m_inner.cancel(id);
}

} // namespace sayloft::test
