#pragma once

#include "ocr/TextRecognizer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace sayloft {

// Text recognition with Tesseract 5 (LSTM) on raw RGBA pixels. Loads Tesseract on the first call
// that needs it. Keeps one engine per calling thread, made on that thread's first call and reused;
// call it from a fixed set of worker threads (a pool whose threads do not expire), never from the
// GUI thread. Engines end with this object. No call starts a thread: Tesseract's parallel regions
// run on the calling thread.
class TesseractRecognizer final : public TextRecognizer
{
public:
    // `dataPath`: the folder that holds the *.traineddata files; empty uses Tesseract's own
    // (TESSDATA_PREFIX or its built-in folder).
    explicit TesseractRecognizer(std::string dataPath = {});
    ~TesseractRecognizer() override;

    std::vector<std::string> supportedLanguages(RecognitionLevel level) override;
    std::variant<std::vector<RecognizedLine>, std::string> recognize(
        const RgbaImage& image, const RecognitionRequest& request) override;
    // Loads Tesseract and makes this thread's engine with the request's languages.
    void prepare(const RecognitionRequest& request) override;

    // Tesseract's own language codes ("eng", "fra") of the installed language data.
    std::vector<std::string> installedLanguages();

    // A language Tesseract can recognise: the identifier supportedLanguages() lists for it and the
    // code that names its data ("de-DE", "deu").
    struct Language
    {
        std::string identifier;
        std::string code;
        bool operator==(const Language&) const = default;
    };
    // The language that reads text in `tag` (BCP 47): the same identifier, else the first with the
    // same language subtag ("de-AT" is read as "de-DE"); nothing when Tesseract has none.
    static std::optional<Language> languageFor(std::string_view tag);

    // The functions of the loaded Tesseract library; known to the source file alone.
    struct Library;

private:
    struct Engine;
    // This thread's engine, with Tesseract loaded; why Tesseract cannot be loaded otherwise.
    std::variant<Engine*, std::string> engineForThisThread();
    // Tesseract's languages for a request ("eng+fra"); nothing when no language data is installed.
    std::optional<std::string> languagesFor(const RecognitionRequest& request);

    std::string m_dataPath;
    std::mutex m_mutex;
    std::unique_ptr<Library> m_library; // loaded on first use, then kept
    std::map<std::thread::id, std::unique_ptr<Engine>> m_engines;
    std::optional<std::vector<std::string>> m_installed;
};

} // namespace sayloft
