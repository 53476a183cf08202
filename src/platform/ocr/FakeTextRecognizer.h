#pragma once

#include "ocr/TextRecognizer.h"

#include <mutex>
#include <thread>

namespace sayloft {

// Test double: answers every recognition with canned lines (or a scripted error) and records
// each request. Thread-safe, so recognitions on worker threads can be checked afterwards.
class FakeTextRecognizer final : public TextRecognizer
{
public:
    struct Call
    {
        int width = 0;
        int height = 0;
        RecognitionLevel level = RecognitionLevel::Accurate;
        std::vector<std::string> languages;
        bool onMainThread = false; // whether it ran on the thread that made the fake
        TextLayout layout = TextLayout::Page;
        bool operator==(const Call&) const = default;
    };

    FakeTextRecognizer(); // supports "en-US"; answers no lines

    void setLines(std::vector<RecognizedLine> lines);
    void setSupportedLanguages(std::vector<std::string> languages);
    // Every later recognition fails with this text.
    void setError(std::optional<std::string> error);

    std::vector<Call> calls() const;
    // The threads prepare() was called on, in order.
    std::vector<std::thread::id> preparedThreads() const;

    std::vector<std::string> supportedLanguages(RecognitionLevel level) override;
    std::variant<std::vector<RecognizedLine>, std::string> recognize(
        const RgbaImage& image, const RecognitionRequest& request) override;
    void prepare(const RecognitionRequest& request) override;

private:
    mutable std::mutex m_mutex;
    std::thread::id m_mainThread;
    std::vector<RecognizedLine> m_lines;
    std::vector<std::string> m_supported;
    std::optional<std::string> m_error;
    std::vector<Call> m_calls;
    std::vector<std::thread::id> m_prepared;
};

} // namespace sayloft
