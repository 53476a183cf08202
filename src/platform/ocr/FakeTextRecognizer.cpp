#include "ocr/FakeTextRecognizer.h"

namespace sayloft {

FakeTextRecognizer::FakeTextRecognizer()
    : m_mainThread(std::this_thread::get_id())
    , m_supported { "en-US" }
{
}

void FakeTextRecognizer::setLines(std::vector<RecognizedLine> lines)
{
    std::lock_guard lock(m_mutex);
    m_lines = std::move(lines);
}

void FakeTextRecognizer::setSupportedLanguages(std::vector<std::string> languages)
{
    std::lock_guard lock(m_mutex);
    m_supported = std::move(languages);
}

void FakeTextRecognizer::setError(std::optional<std::string> error)
{
    std::lock_guard lock(m_mutex);
    m_error = std::move(error);
}

std::vector<FakeTextRecognizer::Call> FakeTextRecognizer::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> FakeTextRecognizer::supportedLanguages(RecognitionLevel)
{
    std::lock_guard lock(m_mutex);
    return m_supported;
}

std::variant<std::vector<RecognizedLine>, std::string> FakeTextRecognizer::recognize(
    const RgbaImage& image, const RecognitionRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({ image.width, image.height, request.level, request.languages,
        std::this_thread::get_id() == m_mainThread, request.layout });
    if (m_error)
        return *m_error;
    return m_lines;
}

void FakeTextRecognizer::prepare(const RecognitionRequest&)
{
    std::lock_guard lock(m_mutex);
    m_prepared.push_back(std::this_thread::get_id());
}

std::vector<std::thread::id> FakeTextRecognizer::preparedThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_prepared;
}

} // namespace sayloft
